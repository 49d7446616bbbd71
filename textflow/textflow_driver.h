// The command line and one run over a scenario file; both return the exit status.
#pragma once

#include <string>

int run_textflow(int argc, const char* const* argv);
int format_scenario(const std::string& inputName, const std::string& outputName);
