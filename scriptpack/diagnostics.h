// Fault reports: a prefix naming file, line and pass, then the message of the code.
#pragma once

#include <cstdint>

#include "scriptpack_state.h"

// Codes whose message shows a text ("%s"); the text may be absent.
void report_error(CompilerState& st, ErrorCode code, const char* text = nullptr);
// Codes whose message shows a 16-bit value ("%x").
void report_error(CompilerState& st, ErrorCode code, uint16_t value);
[[noreturn]] void out_of_memory(CompilerState& st);
// Ends the run with status 1, first writing out what the output files hold so far.
[[noreturn]] void fatal_exit(CompilerState& st);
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
