#include "scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {

using Entries = std::map<std::uint32_t, std::uint32_t>;

struct Baked {
    std::vector<std::uint32_t> index;
    std::uint64_t count = 0;
    std::string data;
    bool left_open = false;
    bool reported = false;
};

// Runs both passes over source cut into chunks at the given positions, as the build does.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<BakeState>();
        console = std::tmpfile();
        ASSERT_NE(console, nullptr);
    }
    void TearDown() override { std::fclose(console); }

    void run_pass(const std::string& source, const std::vector<std::size_t>& cuts, int pass, Baked& out) {
        state->pass = pass;
        clear_scan(*state);
        std::size_t from = 0;
        std::vector<std::size_t> ends = cuts;
        ends.push_back(source.size());
        for (std::size_t to : ends) {
            // A chunk of its own, so a read past its end shows under the sanitizers.
            std::vector<unsigned char> chunk(source.begin() + from, source.begin() + to);
            scan_chunk(*state, chunk.data(), chunk.size());
            out.data.append(reinterpret_cast<char*>(state->s_data), state->s_len);
            state->s_len = 0;
            from = to;
        }
        bool open = finish_scan(*state);
        out.data.append(reinterpret_cast<char*>(state->s_data), state->s_len);
        state->s_len = 0;
        if (pass & PASS_INDEX) out.left_open = open;
    }

    Baked bake(const std::string& source, const std::vector<std::size_t>& cuts = {}) {
        Baked out;
        std::fill(std::begin(state->string_index), std::end(state->string_index), 0u);
        state->reported = false;
        state->console = console;
        run_pass(source, cuts, 1, out);
        EXPECT_EQ(out.data, "") << "pass 1 produces nothing";
        out.index.assign(std::begin(state->string_index), std::end(state->string_index));
        out.count = state->scan.string_count;
        std::uint32_t data_size = state->scan.data_offset;
        run_pass(source, cuts, 2, out);
        EXPECT_EQ(out.data.size(), data_size) << "pass 1 and pass 2 agree on the string data";
        out.reported = state->reported;
        return out;
    }

    // Both passes' work in one pass over the same chunks, as the one read of the build does.
    Baked bake_once(const std::string& source, const std::vector<std::size_t>& cuts) {
        Baked out;
        std::fill(std::begin(state->string_index), std::end(state->string_index), 0u);
        state->reported = false;
        state->console = console;
        run_pass(source, cuts, PASS_BOTH, out);
        out.index.assign(std::begin(state->string_index), std::end(state->string_index));
        out.count = state->scan.string_count;
        EXPECT_EQ(out.data.size(), state->scan.data_offset) << "the offsets count what is produced";
        out.reported = state->reported;
        return out;
    }

    std::unique_ptr<BakeState> state;
    std::FILE* console = nullptr;
};

struct Case {
    const char* name;
    std::string source;
    Entries entries;
    std::uint64_t count;
    std::string data;
};

std::string S(const char* text, std::size_t n) { return std::string(text, n); }

const std::string WORKED_EXAMPLE =
    "\r\n00001:\r\n// MES(1)\r\n\"Hello\"\r\n\r\n00002:\r\n// MES(2)\r\n\"A\r\nB\"\r\n\r\n"
    "00005:\r\n// MES(5)\r\n\"x\\ny\"\r\n";

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"worked_example", WORKED_EXAMPLE, {{1, 0}, {2, 6}, {5, 11}}, 3,
         S("Hello\0A\r\nB\0x\r\ny\0", 16)},
        {"empty_source", "", {}, 0, ""},
        {"strings_before_any_marker_go_to_zero", "\"a\" \"bc\"", {{0, 2}}, 2, S("a\0bc\0", 5)},
        {"last_string_of_a_number_takes_the_entry", "00003:\"a\"\r\n\"b\"", {{3, 2}}, 2, S("a\0b\0", 4)},
        {"repeated_number_keeps_the_last", "00003:\"a\"00004:\"b\"00003:\"c\"", {{3, 4}, {4, 2}}, 3,
         S("a\0b\0c\0", 6)},
        {"marker_without_string_files_nothing", "00001:\r\n00002:\"a\"", {{2, 0}}, 1, S("a\0", 2)},
        {"empty_string_takes_its_entry", "\"x\"00004:\"\"", {{4, 2}}, 2, S("x\0\0", 3)},
        {"marker_right_after_closing_quote", "\"a\"00006:\"b\"", {{6, 2}}, 2, S("a\0b\0", 4)},
        {"marker_inside_quotes_is_text", "00002:\"00007:\"\"z\"", {{2, 7}}, 2, S("00007:\0z\0", 9)},
        {"longer_digit_run_uses_last_five", "1000077:\"a\"", {{77, 0}}, 1, S("a\0", 2)},
        {"fewer_than_five_digits_is_no_marker", "00005:0042:\"a\" 42:\"b\"", {{5, 2}}, 2, S("a\0b\0", 4)},
        // '*' and '/' lie just below '0', where a digit test that wraps around would let them pass.
        {"bytes_just_below_zero_are_no_digits", "00001:\"a\"12*/3:\"b\"1/234:\"c\"", {{1, 4}}, 3,
         S("a\0b\0c\0", 6)},
        // A non-digit among the four middle bytes makes no marker, so the slash-star opens a comment.
        {"non_digit_inside_marker_is_no_marker", "00001:\"a\"0/*34:\"b\" */1x234:\"c\"", {{1, 2}}, 2,
         S("a\0c\0", 4)},
        {"quote_in_comments_opens_nothing", "/* \" */\"a\"// \"b\"\r\n\"c\"", {{0, 2}}, 2, S("a\0c\0", 4)},
        {"slash_star_slash_stays_open", "/*/ \"a\" */\"b\"", {{0, 0}}, 1, S("b\0", 2)},
        {"slash_star_star_slash_is_whole", "/**/\"a\"", {{0, 0}}, 1, S("a\0", 2)},
        {"closing_slash_opens_line_comment", "/* x *//\"no\"\r\n\"c\"", {{0, 0}}, 1, S("c\0", 2)},
        {"closing_slash_opens_block_comment", "/* x */* \"no\" */\"d\"", {{0, 0}}, 1, S("d\0", 2)},
        {"line_comment_needs_cr_lf", "// a\n\"b\"\r\"c\"\n\r\n\"d\"", {{0, 0}}, 1, S("d\0", 2)},
        {"line_comment_at_end_without_cr_lf", "\"a\"// \"b\"", {{0, 0}}, 1, S("a\0", 2)},
        {"block_comment_left_open", "\"a\"/* \"b\"", {{0, 0}}, 1, S("a\0", 2)},
        {"stray_bytes_are_skipped", "ab / * : */ 12:\"x\"", {{0, 0}}, 1, S("x\0", 2)},
        {"backslash_rules", "\"\\\\n|\\x|\x83\\n|\\\"", {{0, 0}}, 1,
         S("\\\r\n|\\x|\x83\r\n|\\\0", 13)},
        {"raw_bytes_inside_quotes", S("\"\r\n\t\0\xff/*//\"", 11), {{0, 0}}, 1, S("\r\n\t\0\xff/*//\0", 10)},
        {"string_open_at_end_gets_its_nul", "00009:\"ab", {{9, 0}}, 1, S("ab\0", 3)},
        {"string_open_at_end_after_backslash", "\"a\\", {{0, 0}}, 1, S("a\\\0", 3)},
        {"number_above_index_files_nothing", "00002:\"a\"123456:\"b\"00003:\"c\"", {{2, 0}, {3, 4}}, 3,
         S("a\0b\0c\0", 6)},
    };
    return all;
}

std::vector<std::uint32_t> full_index(const Entries& entries) {
    std::vector<std::uint32_t> index(INDEX_SIZE, 0);
    for (auto [number, offset] : entries) index[number] = offset;
    return index;
}

TEST_F(ScannerTest, OnePieceGivesTheTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Baked baked = bake(c.source);
        EXPECT_EQ(baked.index, full_index(c.entries));
        EXPECT_EQ(baked.count, c.count);
        EXPECT_EQ(baked.data, c.data);
    }
}

TEST_F(ScannerTest, ProblemsThatStillBuildAreFlagged) {
    struct Flagged {
        std::string source;
        bool left_open;
        bool reported;
    };
    const Flagged flagged[] = {
        {"\"a\"", false, false},       {"\"a", true, false},          {"\"a\\", true, false},
        {"12345:", false, true},       {"09999:", false, false},      {"/* \"a", false, false},
        {"\"123456:\"", false, false}, {"// 99999:\r\n", false, false},
    };
    for (const Flagged& f : flagged) {
        SCOPED_TRACE(f.source);
        Baked baked = bake(f.source);
        EXPECT_EQ(baked.left_open, f.left_open);
        EXPECT_EQ(baked.reported, f.reported);
    }
}

// Wherever the chunks are cut, the result is that of the source in one piece.
TEST_F(ScannerTest, CutsNeverChangeTheResult) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Baked whole = bake(c.source);
        std::size_t n = c.source.size();
        std::vector<std::size_t> every_byte;
        for (std::size_t i = 1; i < n; ++i) every_byte.push_back(i);
        std::vector<std::vector<std::size_t>> cut_sets = {every_byte};
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j < n; ++j) cut_sets.push_back({i, j});
        for (const auto& cuts : cut_sets) {
            Baked cut = bake(c.source, cuts);
            if (cut.index != whole.index || cut.count != whole.count || cut.data != whole.data ||
                cut.left_open != whole.left_open || cut.reported != whole.reported) {
                ADD_FAILURE() << "differs when cut at " << cuts[0] << (cuts.size() > 1 ? " and " : "")
                              << (cuts.size() > 1 ? std::to_string(cuts[1]) : "")
                              << (cuts.size() > 2 ? " and every other byte" : "");
                break;
            }
        }
    }
}

// The grammar read the plain way, one byte at a time over the whole source, as the model that
// the chunked scanner, with its skips and searches, must agree with.
Baked model_bake(const std::string& src) {
    Baked out;
    out.index.assign(INDEX_SIZE, 0);
    bool in_string = false;
    int comment = 0, digit_run = 0;
    std::uint32_t digit_value = 0, number = 0;
    auto at = [&](std::size_t i) { return i < src.size() ? static_cast<unsigned char>(src[i]) : 0; };
    for (std::size_t i = 0; i < src.size();) {
        unsigned char b = at(i);
        if (in_string) {
            bool line_break = b == '\\' && i + 1 < src.size() && at(i + 1) == 'n';
            out.data += b == '"' ? std::string(1, '\0') : line_break ? "\r\n" : std::string(1, b);
            in_string = b != '"';
            i += line_break ? 2 : 1;
        } else if (comment == 1) {
            if (b == '*' && at(i + 1) == '/' && i + 1 < src.size()) comment = 0;
            ++i;  // past the star only: the slash is looked at again, outside
        } else if (comment == 2) {
            bool end = b == '\r' && at(i + 1) == '\n' && i + 1 < src.size();
            comment = end ? 0 : 2;
            i += end ? 2 : 1;
        } else if (b == '"') {
            if (number < INDEX_SIZE) out.index[number] = static_cast<std::uint32_t>(out.data.size());
            ++out.count;
            in_string = true;
            digit_run = 0;
            ++i;
        } else if (b >= '0' && b <= '9') {
            digit_run = std::min(digit_run + 1, 5);
            digit_value = (digit_value * 10 + (b - '0')) % 100000;
            ++i;
        } else {
            if (b == ':' && digit_run == 5) {
                number = digit_value;
                out.reported = out.reported || number >= INDEX_SIZE;
            }
            digit_run = 0;
            bool opens = b == '/' && (at(i + 1) == '*' || at(i + 1) == '/') && i + 1 < src.size();
            if (opens) comment = at(i + 1) == '*' ? 1 : 2;
            i += opens ? 2 : 1;
        }
    }
    if (in_string) out.data += '\0';
    out.left_open = in_string;
    return out;
}

// A scan of cut chunks against the model, field by field.
void expect_as_model(const Baked& cut, const Baked& model) {
    EXPECT_EQ(cut.index, model.index);
    EXPECT_EQ(cut.count, model.count);
    EXPECT_EQ(cut.data, model.data);
    EXPECT_EQ(cut.left_open, model.left_open);
    EXPECT_EQ(cut.reported, model.reported);
}

// Sources made of the bytes and pieces that the grammar treats apart, cut into chunks at random
// places, so that every sequence falls on a boundary somewhere; scanned by two passes and by one.
// Every other source is cut into chunks long enough that most blocks are read from the chunk
// itself, not from the padded copy of its end.
TEST_F(ScannerTest, GeneratedSourcesMatchTheModelWhereverCut) {
    const std::vector<std::string> pieces = {
        "\"", "/", "*", ":", "\\", "n", "\r", "\n", "\r\n", "0", "7", "00012", "09999:", "123456", "1x234",
        "// MES(3)", "/*", "*/", "\\n", "\x83\x5c", "\x83\x5cn", "a", " ", "\x82\xa0", "12345:", S("\0", 1)};
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string source;
        int count = static_cast<int>(rng() % 400);
        for (int i = 0; i < count; ++i) source += pieces[rng() % pieces.size()];
        std::vector<std::size_t> cuts;
        std::size_t spread = round % 2 ? 24 : 900;
        for (std::size_t at = rng() % 16; at < source.size(); at += 1 + rng() % spread) cuts.push_back(at);
        if (!cuts.empty() && cuts[0] == 0) cuts.erase(cuts.begin());
        SCOPED_TRACE(source);
        Baked model = model_bake(source);
        for (Baked cut : {bake(source, cuts), bake_once(source, cuts)}) {
            expect_as_model(cut, model);
            if (HasFailure()) return;
        }
    }
}

// What textflow writes, and what a writer's edits make of it: frames with more blank lines,
// comment lines before the marker or after its comment, block comments, markers of more digits
// or out of range or missing, comments with a lone CR or longer than a line block; texts of any
// length with line ends, backslash-n, lone backslashes (also as the second byte of a two-byte
// character) and now and then a stray quote.
std::string textflow_shaped(std::mt19937& rng, int messages) {
    const std::vector<std::string> text_pieces = {
        "\x82\xa0", "\x82\xa0\x82\xa2", "\x83\x5c", "\x83\x5cn", "\\n", "\\", "\r\n",
        "a",        " ",                "12:",      "0",          "/",   "//", "*"};
    // Lines that only look like blank lines or line comments, or hold a quote, a colon or a
    // marker of their own; and a comment that the next line's bytes go on.
    const std::vector<std::string> other_lines = {
        "//\r\n", "// 12345:\"x\r\n", "// a\rb\r\n", "/x\r\n",   "/* c */\r\n", "x\r\n",
        "\r\r\n", "00042:\r\n",       "\"\r\n",      "1\r\n", "// c",        ":\r\n"};
    auto pick = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    std::string source = "\r\n";
    for (int m = 1; m <= messages; ++m) {
        // The blank line before each marker (after the first), or none, or more.
        if (m > 1 && !pick(3)) source += "\r\n";
        if (pick(10)) source += "\r\n";
        if (pick(8)) source += "//== " + std::string(rng() % 80, 'c') + "\r\n";
        if (pick(5)) source += "\r\n";
        for (int lines = pick(15) ? 1 + static_cast<int>(rng() % 3) : 0; lines > 0; --lines)
            source += pick(50) ? "// \x8f\xea" + std::string(rng() % 20, 'c') + "\r\n"
                               : other_lines[rng() % other_lines.size()];
        // The usual length with another head: two spaces for the blank line, a letter among the
        // digits.
        if (pick(3)) source.replace(source.size() - 2, 2, "  ");
        char marker[16];
        std::snprintf(marker, sizeof marker, "%05d:", pick(3) ? 10000 + m : m);
        if (pick(3)) marker[1 + rng() % 4] = 'a';
        if (pick(3)) source += "1";
        if (!pick(3)) source += marker;
        source += pick(2) ? " " : "\r\n";
        // A lone CR does not end a line comment, not even where the usual frame has its CR LF.
        source += std::string(pick(2) ? "// M\rS(" : "// MES(") + std::to_string(m) + ")" + (pick(2) ? "\r" : "") +
                  (pick(2) ? "\r " : "\r\n");
        if (pick(5)) source += "// \x8f\xea\x96\xca" + std::string(rng() % 70, 'x') + "\r\n";
        if (pick(3)) source += "/* \x83\x81\x83\x82 */\r\n";
        source += "\"";
        int length = static_cast<int>(rng() % (pick(10) ? 400 : 90));
        while (length > 0) {
            const std::string& piece = text_pieces[rng() % text_pieces.size()];
            source += pick(1) ? "\"" : piece;
            length -= static_cast<int>(piece.size());
        }
        // A comment on the closing quote's line.
        source += pick(3) ? "\"// \x8f\xea\r\n" : "\"\r\n";
    }
    return source;
}

// The walk's shortcuts, each on or off.
// The blocks are the widest the processor has (AVX-512, else AVX2), AVX2 at most, or narrow.
struct Switches {
    bool frames;
    bool frame_lines;
    bool wide_blocks;
    bool widest_blocks;
};
const Switches ALL_SWITCHES[] = {
    {true, true, true, true},    {true, true, true, false},    {true, true, false, false},
    {true, false, true, true},   {true, false, true, false},   {true, false, false, false},
    {false, false, true, true},  {false, false, true, false},  {false, false, false, false}};

void set_switches(BakeState& state, Switches on) {
    state.frames = on.frames;
    state.frame_lines = on.frame_lines;
    state.wide_blocks = on.wide_blocks;
    state.widest_blocks = on.widest_blocks;
}

std::string describe(Switches on) {
    return std::string("frames ") + (on.frames ? "on" : "off") + ", frame lines " + (on.frame_lines ? "on" : "off") +
           ", blocks " +
           (on.widest_blocks ? "widest" : on.wide_blocks ? "wide" : "narrow");
}

// Textflow-shaped sources cut into chunks at random places, by two passes and by one, with every
// shortcut on and off: the tables must be the model's whatever the walk takes in one step.
TEST_F(ScannerTest, TextflowShapedSourcesMatchTheModelWithEveryShortcut) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        std::string source = textflow_shaped(rng, 1 + static_cast<int>(rng() % 120));
        std::vector<std::size_t> cuts;
        std::size_t spread = round % 3 == 0 ? 300 : 5000;
        for (std::size_t at = 1 + rng() % spread; at < source.size(); at += 1 + rng() % spread) cuts.push_back(at);
        SCOPED_TRACE(source);
        Baked model = model_bake(source);
        for (Switches on : ALL_SWITCHES) {
            set_switches(*state, on);
            SCOPED_TRACE(describe(on));
            for (Baked cut : {bake(source, cuts), bake_once(source, cuts)}) {
                expect_as_model(cut, model);
                if (HasFailure()) return;
            }
        }
    }
}

// A chunk's end at every place of every frame and text of a few messages, where the shortcuts
// hand over to the plain walk.
TEST_F(ScannerTest, TextflowShapedSourceCutAnywhere) {
    std::mt19937 rng(5);
    for (int round = 0; round < 4; ++round) {
        std::string source = textflow_shaped(rng, 8);
        SCOPED_TRACE(source);
        Baked model = model_bake(source);
        for (Switches on : ALL_SWITCHES) {
            set_switches(*state, on);
            for (std::size_t at = 1; at < source.size(); ++at) {
                Baked cut = bake_once(source, {at});
                if (cut.index != model.index || cut.count != model.count || cut.data != model.data ||
                    cut.left_open != model.left_open || cut.reported != model.reported) {
                    ADD_FAILURE() << "differs when cut at " << at << " (" << describe(on) << ")";
                    break;
                }
            }
        }
    }
}

// A backslash held over a boundary lets one full chunk produce one byte more than it holds.
TEST_F(ScannerTest, HeldBackslashBeforeAFullChunkStaysBounded) {
    std::string second = "n" + std::string(CHUNK_SIZE - 1, 'a');
    state->table = std::tmpfile();
    ASSERT_NE(state->table, nullptr);
    state->pass = 2;
    clear_scan(*state);
    std::vector<unsigned char> first = {'"', '\\'};
    scan_chunk(*state, first.data(), first.size());
    std::vector<unsigned char> chunk(second.begin(), second.end());
    scan_chunk(*state, chunk.data(), chunk.size());
    EXPECT_LE(state->s_len, CHUNK_SIZE);
    EXPECT_TRUE(finish_scan(*state));
    flush_s_data(*state);
    EXPECT_FALSE(state->write_failed);

    std::string written;
    std::rewind(state->table);
    for (int ch; (ch = std::fgetc(state->table)) != EOF;) written += static_cast<char>(ch);
    std::fclose(state->table);
    EXPECT_EQ(written, "\r\n" + std::string(CHUNK_SIZE - 1, 'a') + std::string(1, '\0'));
}

}  // namespace
