/*
 * Writes the listing unchanged through stdio and the messages through the console_ functions;
 * report and report_file set state.failed, which finish_output turns into the exit status.
 */
#include "console.h"

#include <cstdarg>

#include "console_text.h"

void put_bytes(PeekState& state, const void* bytes, std::size_t n) {
    if (n) std::fwrite(bytes, 1, n, state.out);
}

void put_str(PeekState& state, const char* text) {
    std::fputs(text, state.out);
}

void put_fmt(PeekState& state, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(state.out, format, args);
    va_end(args);
}

void report(PeekState& state, std::uint64_t byte, const char* format, ...) {
    console_printf(state.err, "chainpeek: %s: byte %llu: ", state.file_name,
                   static_cast<unsigned long long>(byte));
    va_list args;
    va_start(args, format);
    console_vprintf(state.err, format, args);
    va_end(args);
    console_puts(state.err, "\n");
    state.failed = true;
}

void report_file(PeekState& state, const char* what) {
    console_printf(state.err, "chainpeek: %s: %s\n", state.file_name, what);
    state.failed = true;
}

int finish_output(PeekState& state) {
    // Both tests are needed: fflush finds a failure in the bytes still buffered, ferror one from
    // an earlier write, whose result put_bytes, put_str and put_fmt do not look at.
    if (std::fflush(state.out) != 0 || std::ferror(state.out)) {
        console_puts(state.err, "chainpeek: standard output cannot be written\n");
        state.failed = true;
    }
    console_flush(state.err);
    return state.failed ? 1 : 0;
}
