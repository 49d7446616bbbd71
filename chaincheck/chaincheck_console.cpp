/*
 * Writes each string by its length, so embedded NUL bytes go out too.
 */
#include "chaincheck_console.h"

#include <cstdio>

void console_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void console_err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }
