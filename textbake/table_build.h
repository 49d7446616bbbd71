// Builds one message table file from one message source file.
#pragma once

#include "textbake_state.h"

// Returns 1 when the table was written whole, 0 when a file could not be opened, created, read
// or written. Problems that still leave a whole table set state.reported instead.
int build_message_table(BakeState& state, const char* input_name, const char* output_name);
