// Fault reports: a prefix naming file, line and pass, then the message of the code.
#pragma once

#include <cstdint>

#include "scriptpack_state.h"

// Every report names the code it makes, and the call says whether the run goes on after it:
// report_error returns, for the codes that let the run go on (is_fatal false), and the caller
// then goes on with what it has; report_fatal never returns, for every other code, so that no
// caller can go on after one. The text is for codes whose message shows a text ("%s") and may be
// absent; the value for those that show a 16-bit value ("%x").
void report_error(CompilerState& st, ErrorCode code, const char* text = nullptr);
void report_error(CompilerState& st, ErrorCode code, uint16_t value);
[[noreturn]] void report_fatal(CompilerState& st, ErrorCode code, const char* text = nullptr);
[[noreturn]] void report_fatal(CompilerState& st, ErrorCode code, uint16_t value);
[[noreturn]] void out_of_memory(CompilerState& st);
// Ends the run with status 1, first writing out what the output files hold so far.
[[noreturn]] void fatal_exit(CompilerState& st);
// The codes after which the run ends: the one table of them, which the calls follow.
bool is_fatal(ErrorCode code);

// Console texts outside the code table.
extern const char kTextStringBug[];
extern const char kTextIfEndif[];
extern const char kTextElse[];
extern const char kTextEndifTooMany[];
extern const char kTextPassesDisagree[];
extern const char kTextBranchesDisagree[];
extern const char kTextSizeOver[];
extern const char kTextSplitFile[];
