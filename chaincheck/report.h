// The findings as text: GNU lines with the source line and a caret, and the SARIF log.
#pragma once

#include <string>
#include <vector>

#include "chaincheck_state.h"

// The source line in UTF-8, and the caret line under the byte column; bytes that are no
// character, and control bytes but the tab, are shown as \xNN.
std::string shown_line(const std::string& bytes, int64_t column, std::string& caret);
// Puts the findings of one file in their order, writes them in the GNU form (or keeps them for
// the SARIF log), and the counts of those past the limit.
void report_file(CheckState& st);
// The SARIF log of every finding kept.
std::string sarif_log(const CheckState& st);
