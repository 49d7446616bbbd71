// The checker's only writes to the console: diagnostics on standard error, the SARIF log and
// the help on standard output, as raw bytes on every host.
#pragma once

#include <string>

void console_binary_mode();
void console_out(const std::string& text);
void console_err(const std::string& text);
