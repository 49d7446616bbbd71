// The files a run reads: the source and every included file.
#pragma once

#include "scriptpack_state.h"

// Adds the name to inputNames unless it is there already; names are kept as written.
void record_input(CompilerState& st, const char* name);
// The name is the same file on disk as one of inputNames.
bool is_input_file(const CompilerState& st, const char* name);
