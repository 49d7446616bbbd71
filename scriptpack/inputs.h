// The files a run reads: the source and every included file.
#pragma once

#include "scriptpack_state.h"

// The file an "#include" name opens, and the name the dependency file lists: a 0x5C byte that
// is not the trail byte of a two-byte character is a folder separator, as on Windows, and
// becomes '/', which both hosts take.
std::string include_path(const char* name);
// Adds the name to inputNames unless it is there already; names are kept as written.
void record_input(CompilerState& st, const char* name);
// The name is the same file on disk as one of inputNames.
bool is_input_file(const CompilerState& st, const char* name);
