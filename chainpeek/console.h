// Everything chainpeek writes goes through here: the listing to state.out, as raw bytes on every
// host, and the messages to state.err, in the console's encoding (console_text.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "chainpeek_state.h"

#include "console_text.h"

void put_bytes(PeekState& state, const void* bytes, std::size_t n);
void put_str(PeekState& state, const char* text);
void put_fmt(PeekState& state, const char* format, ...) TEXTCHAIN_PRINTF(2, 3);

// "chainpeek: FILE: byte N: ..." on state.err; the run's exit status becomes 1.
void report(PeekState& state, std::uint64_t byte, const char* format, ...) TEXTCHAIN_PRINTF(3, 4);

// "chainpeek: FILE: ..." for a fault that has no byte: the file cannot be opened or read.
void report_file(PeekState& state, const char* what);

// Flushes the listing; a write that failed on the way is reported now. Returns the exit status.
int finish_output(PeekState& state);
