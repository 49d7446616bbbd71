// The console: standard output and standard error as raw bytes on every host, in the encoding
// that TEXTCHAIN_CONSOLE_ENCODING asks for. Unset, empty or CP932: the programs' bytes as they
// are (Shift-JIS). UTF-8: every byte written through console_write is converted from Shift-JIS,
// a byte that is no character shown as \xNN.
//
//   int main(int argc, char** argv) {
//       console_binary();
//       if (!console_choose_encoding("prog")) return 1;  // the one-line message is printed
//       console_puts(stdout, "...");
//
// The choice and the two streams' carries are the process's, as the streams themselves are.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sjis_utf8.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// Formats are checked as the C library in use reads them (MinGW's is the GNU one).
#if defined(__MINGW32__)
#define TEXTCHAIN_PRINTF(format_at, args_at) __attribute__((format(gnu_printf, format_at, args_at)))
#elif defined(__GNUC__)
#define TEXTCHAIN_PRINTF(format_at, args_at) __attribute__((format(printf, format_at, args_at)))
#else
#define TEXTCHAIN_PRINTF(format_at, args_at)
#endif

inline const char kConsoleEncodingVariable[] = "TEXTCHAIN_CONSOLE_ENCODING";

struct ConsoleText {
    bool utf8 = false;
    SjisCarry outCarry;  // standard output
    SjisCarry errCarry;  // standard error, and any other stream
};

inline ConsoleText& console_text() {
    static ConsoleText console;
    return console;
}

// Standard output and standard error carry bytes unchanged, so "\n" is one LF on every host.
inline void console_binary() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

namespace console_detail {

inline bool same_word(const char* value, const char* word) {
    for (; *value && *word; ++value, ++word) {
        char c = *value >= 'a' && *value <= 'z' ? static_cast<char>(*value - 'a' + 'A') : *value;
        if (c != *word) return false;
    }
    return *value == *word;
}

inline SjisCarry& carry_of(std::FILE* stream) {
    return stream == stdout ? console_text().outCarry : console_text().errCarry;
}

inline void finish_stream(std::FILE* stream) {
    SjisCarry& carry = carry_of(stream);
    if (!carry.held) return;
    std::string tail;
    sjis_finish(carry, tail);
    std::fwrite(tail.data(), 1, tail.size(), stream);
}

// A lead byte that ended the last text of the run had no trail byte.
inline void finish_at_exit() {
    finish_stream(stdout);
    finish_stream(stderr);
}

}  // namespace console_detail

// The encoding a value of the variable names: 0 for Shift-JIS as is, 1 for UTF-8, -1 for none.
// The words count in either case.
inline int console_encoding_of(const char* value) {
    if (!value || !value[0] || console_detail::same_word(value, "CP932")) return 0;
    if (console_detail::same_word(value, "UTF-8")) return 1;
    return -1;
}

// Reads the variable. False, after a one-line message on standard error naming the variable
// and the values it takes, when it holds anything else: the run must end with status 1 before
// it opens a file.
inline bool console_choose_encoding(const char* program) {
    int encoding = console_encoding_of(std::getenv(kConsoleEncodingVariable));
    if (encoding < 0) {
        std::fprintf(stderr, "%s: %s takes UTF-8 or CP932 (unset or empty: CP932)\n", program,
                     kConsoleEncodingVariable);
        return false;
    }
    console_text().utf8 = encoding == 1;
    if (console_text().utf8) std::atexit(console_detail::finish_at_exit);
    return true;
}

// Writes the bytes of a console text to the stream. Converted, a lead byte at the end of one
// piece waits for its trail byte in the next; a line end or console_flush finishes it.
inline void console_write(std::FILE* stream, const void* bytes, std::size_t n) {
    if (n == 0) return;
    if (!console_text().utf8) {
        std::fwrite(bytes, 1, n, stream);
        return;
    }
    std::string text;
    text.reserve(n + n / 2);
    sjis_to_utf8(console_detail::carry_of(stream), static_cast<const unsigned char*>(bytes), n,
                 text);
    std::fwrite(text.data(), 1, text.size(), stream);
}

inline void console_puts(std::FILE* stream, const char* text) {
    console_write(stream, text, std::char_traits<char>::length(text));
}

inline void console_vprintf(std::FILE* stream, const char* format, va_list args) {
    if (!console_text().utf8) {
        std::vfprintf(stream, format, args);
        return;
    }
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0) return;
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    console_write(stream, text.data(), static_cast<std::size_t>(length));
}

inline void console_printf(std::FILE* stream, const char* format, ...) TEXTCHAIN_PRINTF(2, 3);
inline void console_printf(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    console_vprintf(stream, format, args);
    va_end(args);
}

// Shows a lead byte still held as \xNN, then flushes: what was written is all on the console.
inline int console_flush(std::FILE* stream) {
    console_detail::finish_stream(stream);
    return std::fflush(stream);
}
