// The switch between scriptpack's fast paths and the plain reference they must equal.
//
// Built with SCRIPTPACK_FAST_PATHS=0 (the scriptpack_reference program, or every build with the
// CMake option SCRIPTPACK_FAST_PATHS off), the compiler reads every token byte by byte through
// in_get: no run is taken from the buffer at once, nothing is read ahead, no recording is made
// (so pass 2 reads the files again) and no definition is taken from its records. Every output
// byte, console byte and exit status must be the same either way; the end-to-end cases run
// against both programs and tests/scriptpack_differential.py compares them on generated scripts.
#pragma once

#ifndef SCRIPTPACK_FAST_PATHS
#define SCRIPTPACK_FAST_PATHS 1
#endif

constexpr bool kFastPaths = SCRIPTPACK_FAST_PATHS != 0;
