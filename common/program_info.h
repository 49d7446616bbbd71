// --help and --version, alike in every program: they count only as the one argument, so every
// other command line keeps its meaning, and a text that cannot be written ends with status 1.
//
//   int status = help_or_version(argc, argv, "prog", kHelp, TEXTCHAIN_VERSION);
//   if (status >= 0) return status;
#pragma once

#include <cstdio>
#include <cstring>

#include "console_text.h"

// Writes the text to standard output and flushes it; false, after saying so on standard
// error, when any of it could not be written.
inline bool put_checked(const char* program, const char* text) {
    console_puts(stdout, text);
    if (console_flush(stdout) == 0 && !std::ferror(stdout)) return true;
    console_printf(stderr, "%s: standard output cannot be written\n", program);
    std::fflush(stderr);
    return false;
}

// -1 when the command line is not "--help" or "--version" alone; else the text is printed
// ("PROGRAM VERSION\n" for --version) and the exit status returned: 0, or 1 when the write failed.
inline int help_or_version(int argc, const char* const* argv, const char* program,
                           const char* help, const char* version) {
    if (argc != 2) return -1;
    if (std::strcmp(argv[1], "--help") == 0) return put_checked(program, help) ? 0 : 1;
    if (std::strcmp(argv[1], "--version") != 0) return -1;
    std::string line = std::string(program) + " " + version + "\n";
    return put_checked(program, line.c_str()) ? 0 : 1;
}
