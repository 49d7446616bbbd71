// The textbake command line: reads the options, runs the build and prints the outcome.
#pragma once

#include "textbake_state.h"

// Returns the exit status: 0 only when a table was built and nothing was reported.
int run_driver(BakeState& state, int argc, char** argv);
