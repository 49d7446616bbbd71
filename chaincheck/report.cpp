/*
 * Turns the findings gathered for a checked file into output. report_file sorts them, notes
 * whether errors or warnings were seen, and either writes each one at once as GNU text with its
 * source line and a caret, or moves them to st.allFindings. sarif_log later builds one JSON
 * document from that list, so it must run after the last report_file call. Both forms take message
 * text from full_text and severity from rule_info, so they agree.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "chaincheck_console.h"
#include "sjis_utf8.h"
#include "textchain_version.h"

// Starts with a semicolon because full_text appends it straight to a finding's own message.
static const char kUtf8Hint[] = "; the file looks like UTF-8; convert it with iconv -f UTF-8 -t CP932";

// Walks the line one character at a time and keeps two things in step: the UTF-8 text and the
// number of screen columns it takes. The column is a 1-based byte position, so with column 3 in
// "ab?" two spaces go before the caret. A column beyond the line leaves the caret just after the
// last character.
std::string shown_line(const std::string& bytes, int64_t column, std::string& caret) {
    std::string out;
    caret.clear();
    bool caretPlaced = false;
    size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        size_t take = 1;
        std::string piece;
        size_t width;
        if (sjis_is_lead(b) && i + 1 < n && sjis_is_trail(static_cast<unsigned char>(bytes[i + 1]))) {
            take = 2;
            SjisCarry carry;
            sjis_to_utf8(carry, reinterpret_cast<const unsigned char*>(bytes.data() + i), 2, piece);
            // A pair with no mapping counts as two \xNN escapes of four columns each, hence 8; a
            // mapped pair fills two columns.
            width = sjis_pair(b, static_cast<unsigned char>(bytes[i + 1])) ? 2 : 8;
        } else if ((b < 0x20 && b != '\t') || b == 0x7F || sjis_is_lead(b)) {
            sjis_detail::put_hex_byte(b, piece);
            // A lead byte comes here only when no trail byte follows it. It is written as hex
            // directly, since this function never finishes a carry.
            width = 4;
        } else {
            SjisCarry carry;
            sjis_to_utf8(carry, &b, 1, piece);
            // One byte that converts gives at most three UTF-8 bytes, as half-width katakana does,
            // so a size of 4 can only be a \xNN escape.
            width = piece.size() == 4 ? 4 : 1;
        }
        // Tested before the padding is added, so the caret stands under the start of the
        // character. A column on the trail byte of a pair marks the whole pair: at i = 0 with take
        // 2, columns 1 and 2 both stop here.
        if (!caretPlaced && static_cast<int64_t>(i + take) >= column) caretPlaced = true;
        // A tab is copied as a tab, so the caret line reaches the same tab stop as the text above
        // it.
        if (!caretPlaced) caret += b == '\t' ? std::string("\t") : std::string(width, ' ');
        out += piece;
        i += take;
    }
    caret += '^';
    return out;
}

static std::string position(const std::string& file, int64_t line, int64_t column) {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, ":%lld:%lld", static_cast<long long>(line),
                  static_cast<long long>(column));
    return file + numbers;
}

static std::string full_text(const CheckState& st, const Finding& f) {
    std::string text = f.text;
    if (f.rule == RULE_NOT_SHIFT_JIS) {
        auto it = st.looksUtf8.find(f.file);
        if (it != st.looksUtf8.end() && it->second) text += kUtf8Hint;
    }
    return text;
}

static void write_gnu(const CheckState& st, const Finding& f) {
    std::string out;
    for (const IncludeSite& site : f.includedFrom) {
        // Just large enough: 20 characters for the longest 64-bit number, two colons, a line feed
        // and the terminating zero.
        char number[24];
        std::snprintf(number, sizeof number, ":%lld:\n", static_cast<long long>(site.line));
        out += "In file included from " + site.file + number;
    }
    out += position(f.file, f.line, f.column);
    out += rule_info(f.rule).error ? ": error: " : ": warning: ";
    out += full_text(st, f);
    out += " [";
    out += rule_info(f.rule).id;
    out += "]\n";
    std::string caret;
    // The call also fills caret, so it has to come before caret is appended.
    out += shown_line(f.lineBytes, f.column, caret);
    out += '\n';
    out += caret;
    out += '\n';
    console_err(out);
}

// Findings of an included file come where its "#include" stands in the including file.
static bool comes_before(const Finding& a, const Finding& b) {
    size_t depth = std::min(a.includedFrom.size(), b.includedFrom.size());
    for (size_t i = 0; i < depth; ++i) {
        const IncludeSite& x = a.includedFrom[i];
        const IncludeSite& y = b.includedFrom[i];
        if (x.line != y.line) return x.line < y.line;
        if (x.column != y.column) return x.column < y.column;
    }
    int64_t aLine = a.includedFrom.size() > depth ? a.includedFrom[depth].line : a.line;
    int64_t aColumn = a.includedFrom.size() > depth ? a.includedFrom[depth].column : a.column;
    int64_t bLine = b.includedFrom.size() > depth ? b.includedFrom[depth].line : b.line;
    int64_t bColumn = b.includedFrom.size() > depth ? b.includedFrom[depth].column : b.column;
    if (aLine != bLine) return aLine < bLine;
    if (aColumn != bColumn) return aColumn < bColumn;
    // At the same position, a finding on the include line itself comes before those from inside
    // the included file. Full ties count as equal, and the stable sort keeps them in the order
    // they were added.
    return a.includedFrom.size() < b.includedFrom.size();
}

void report_file(CheckState& st) {
    std::stable_sort(st.findings.begin(), st.findings.end(), comes_before);
    std::vector<std::pair<std::string, int>> files;
    std::set<std::pair<std::string, int>> seen;
    for (Finding& f : st.findings) {
        if (rule_info(f.rule).error)
            st.sawError = true;
        else
            st.sawWarning = true;
        if (st.format == FORMAT_GNU) write_gnu(st, f);
        // The set only filters repeats; the vector keeps the order of first appearance, which the
        // closing notes follow.
        if (seen.insert({f.file, f.rule}).second) files.push_back({f.file, f.rule});
    }
    for (const auto& key : files) {
        int64_t count = st.ruleCounts[key];
        // The count may exceed the findings held in the list; only the excess over the limit is
        // reported, so a count equal to the limit gives no note.
        if (count <= kMaxFindingsPerRule) continue;
        char number[24];
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(count - kMaxFindingsPerRule));
        if (st.format == FORMAT_GNU)
            console_err(key.first + ": note: " + number + " more findings of [" +
                        rule_info(static_cast<Rule>(key.second)).id + "] not shown\n");
    }
    if (st.format == FORMAT_SARIF)
        st.allFindings.insert(st.allFindings.end(), st.findings.begin(), st.findings.end());
    // Emptied in both formats, so the next file's report doesn't repeat these.
    st.findings.clear();
}

static std::string json_string(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as signed values, bytes from 0x80 up would be negative and fall
    // into the control-character branch. They are passed through unchanged, so the text must
    // already be UTF-8.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A file name as a relative URI reference: '\' becomes '/', and every byte but the unreserved
// ones and '/' is percent-encoded.
static std::string file_uri(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // Expects a name already converted to UTF-8. In Shift-JIS the byte 0x5C can be the second
        // half of a character, and would be turned into a slash here. For example, "a\b c.txt"
        // becomes "a/b%20c.txt".
        if (c == '\\') c = '/';
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// Names that are not UTF-8 are shown through the Shift-JIS conversion, as the source lines are.
static std::string utf8_name(const std::string& name) {
    std::string out;
    SjisCarry carry;
    sjis_to_utf8(carry, reinterpret_cast<const unsigned char*>(name.data()), name.size(), out);
    // Handles a lead byte still held in the carry when the name ends.
    sjis_finish(carry, out);
    return out;
}

std::string sarif_log(const CheckState& st) {
    std::string out =
        "{\n  \"version\": \"2.1.0\",\n"
        "  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
        "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n"
        "          \"name\": \"chaincheck\",\n          \"version\": \"" TEXTCHAIN_VERSION "\",\n"
        "          \"rules\": [";
    // Rules are written in enum order from 0 without gaps, because each result's ruleIndex is the
    // enum value used as a position in this array.
    for (int r = 0; r < RULE_COUNT; ++r) {
        const RuleInfo& info = rule_info(static_cast<Rule>(r));
        out += r ? ",\n" : "\n";
        out += "            {\"id\": " + json_string(info.id) + ", \"shortDescription\": {\"text\": " +
               json_string(info.description) + "}, \"defaultConfiguration\": {\"level\": \"" +
               (info.error ? "error" : "warning") + "\"}}";
    }
    out += "\n          ]\n        }\n      },\n      \"results\": [";
    bool first = true;
    for (const Finding& f : st.allFindings) {
        const RuleInfo& info = rule_info(f.rule);
        out += first ? "\n" : ",\n";
        first = false;
        out += "        {\"ruleId\": " + json_string(info.id) + ", \"ruleIndex\": " +
               std::to_string(static_cast<int>(f.rule)) + ", \"level\": \"" +
               (info.error ? "error" : "warning") + "\", \"message\": {\"text\": " +
               json_string(full_text(st, f)) +
               "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": " +
               json_string(file_uri(utf8_name(f.file))) + "}, \"region\": {\"startLine\": " +
               std::to_string(f.line) + ", \"startColumn\": " + std::to_string(f.column) + "}}}]}";
    }
    // With no results the bracket closes on the same line, giving an empty array.
    out += first ? "]\n" : "\n      ]\n";
    out += "    }\n  ]\n}\n";
    return out;
}
