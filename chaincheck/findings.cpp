// The rules and the recording of findings, with the limit per rule and file.
#include <utility>

#include "chaincheck_state.h"

// Indexed directly by the Rule value, so the entries must stand in the order of that enum; one out
// of place gives a rule another's name and description.
static const RuleInfo kRules[RULE_COUNT] = {
    {"not-shift-jis", true, "A byte sequence that is no code page 932 character."},
    {"nul-byte", true, "A NUL byte, which the programs and the game take for the end of a text."},
    {"line-end", true, "A line ended by LF without CR, or a CR not followed by LF."},
    {"line-too-long", true, "A scenario line of more than 1023 bytes, its line end included."},
    {"quote-in-text", true, "A double quote in a speaker's name or a message text."},
    {"backslash-n", false, "A backslash followed by n in a message text, which becomes a line break."},
    {"box-overflow", true, "A box with more than five text lines, or a line wider than 22 columns."},
    {"speaker-name-too-long", true, "A speaker name that does not fit its name line or the name copy."},
    {"too-many-messages", true, "More than 9999 messages from one scenario file."},
    {"marker-range", true, "A message number marker whose number is not 0 to 9999."},
    {"number-reused", false, "A second string under one message number."},
    {"string-before-marker", false, "A string before the first message number marker."},
    {"unterminated-string", true, "A string still open at the end of the file."},
    {"include-not-found", true, "An included file that cannot be found."},
    {"include-case", false, "An included file whose name differs in case from the file on disk."},
    {"label-twice", true, "One label name defined twice, in one block or as a label header name."},
    {"if-undefined", false, "An #if on a name that is not defined, which counts as true."},
    {"passes-differ", true, "An #if that the second pass of the compiler decides otherwise."},
    {"string-too-long", true, "A string argument over 1000 bytes, or a #mess text over 9998 bytes."},
    {"unclosed", true, "A string or a block never closed."},
};

const RuleInfo& rule_info(Rule rule) { return kRules[rule]; }

// The count for a rule and file, looked up by file name only on first use and then reached through
// countsOf. Merely asking creates an entry at zero. The message check holds on to the returned
// reference, so ruleCounts must keep its elements in place as it grows.
int64_t& rule_count(CheckState& st, Rule rule, const std::string& file) {
    if (file != st.countsFile) {
        st.countsFile = file;
        // These still point at the previous file's counts; left set, they would take this file's
        // findings.
        for (int64_t*& count : st.countsOf) count = nullptr;
    }
    int64_t*& count = st.countsOf[rule];
    if (!count) count = &st.ruleCounts[{file, rule}];
    return *count;
}

// Lets a caller skip building a text that would be dropped. Below the limit it counts nothing,
// because the add_finding that follows does; counting here too would count that finding twice.
bool count_only(CheckState& st, Rule rule, const std::string& file) {
    int64_t& count = rule_count(st, rule, file);
    if (count < kMaxFindingsPerRule) return false;
    ++count;
    return true;
}

// Counts before testing: with a limit of 3, the third finding is stored, while the fourth raises
// the count to 4 and returns null, which callers must test for.
Finding* add_finding(CheckState& st, Rule rule, const std::string& file, int64_t line,
                     int64_t column, std::string text) {
    int64_t& count = rule_count(st, rule, file);
    ++count;
    if (count > kMaxFindingsPerRule) return nullptr;
    Finding& f = st.findings.emplace_back();
    f.rule = rule;
    f.file = file;
    f.line = line;
    f.column = column;
    f.text = std::move(text);
    return &f;
}
