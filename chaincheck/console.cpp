/*
 * Sends strings to stdio by length, so a NUL inside does not end the output.
 */
#include "console.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void console_binary_mode() {
#ifdef _WIN32
    // Text mode would write each LF as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

void console_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void console_err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }
