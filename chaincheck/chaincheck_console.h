// The checker's only writes to the console: diagnostics on standard error, the SARIF log and
// the help on standard output, as raw bytes on every host (console_binary). Diagnostics are
// UTF-8 of their own, so they never go through the console encoding of the other programs.
#pragma once

#include <string>

void console_out(const std::string& text);
void console_err(const std::string& text);
