#include "console.h"

#include <cstdarg>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void set_binary_console() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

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
    std::fprintf(state.err, "chainpeek: %s: byte %llu: ", state.file_name,
                 static_cast<unsigned long long>(byte));
    va_list args;
    va_start(args, format);
    std::vfprintf(state.err, format, args);
    va_end(args);
    std::fputc('\n', state.err);
    state.failed = true;
}

void report_file(PeekState& state, const char* what) {
    std::fprintf(state.err, "chainpeek: %s: %s\n", state.file_name, what);
    state.failed = true;
}

int finish_output(PeekState& state) {
    if (std::fflush(state.out) != 0 || std::ferror(state.out)) {
        std::fputs("chainpeek: standard output cannot be written\n", state.err);
        state.failed = true;
    }
    std::fflush(state.err);
    return state.failed ? 1 : 0;
}
