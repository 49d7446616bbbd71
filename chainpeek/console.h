// Everything chainpeek writes goes through here: the listing to state.out, the messages to
// state.err, as raw bytes on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chainpeek_state.h"

// Formats are checked as the C library in use reads them (MinGW's is the GNU one).
#if defined(__MINGW32__)
#define PEEK_PRINTF(format_at, args_at) __attribute__((format(gnu_printf, format_at, args_at)))
#elif defined(__GNUC__)
#define PEEK_PRINTF(format_at, args_at) __attribute__((format(printf, format_at, args_at)))
#else
#define PEEK_PRINTF(format_at, args_at)
#endif

// Standard output and standard error carry bytes unchanged, so "\n" is one LF on every host.
void set_binary_console();

void put_bytes(PeekState& state, const void* bytes, std::size_t n);
void put_str(PeekState& state, const char* text);
void put_fmt(PeekState& state, const char* format, ...) PEEK_PRINTF(2, 3);

// "chainpeek: FILE: byte N: ..." on state.err; the run's exit status becomes 1.
void report(PeekState& state, std::uint64_t byte, const char* format, ...) PEEK_PRINTF(3, 4);

// "chainpeek: FILE: ..." for a fault that has no byte: the file cannot be opened or read.
void report_file(PeekState& state, const char* what);

// Flushes the listing; a write that failed on the way is reported now. Returns the exit status.
int finish_output(PeekState& state);
