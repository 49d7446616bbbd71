// Everything chainpeek writes goes through here: the listing to state.out, the messages to
// state.err, as raw bytes on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state.h"

// Standard output and standard error carry bytes unchanged, so "\n" is one LF on every host.
void set_binary_console();

void put_bytes(PeekState& state, const void* bytes, std::size_t n);
void put_str(PeekState& state, const char* text);
void put_fmt(PeekState& state, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// "chainpeek: FILE: byte N: ..." on state.err; the run's exit status becomes 1.
void report(PeekState& state, std::uint64_t byte, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// "chainpeek: FILE: ..." for a fault that has no byte: the file cannot be opened or read.
void report_file(PeekState& state, const char* what);

// Flushes the listing; a write that failed on the way is reported now. Returns the exit status.
int finish_output(PeekState& state);
