#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "textflow_io.h"
#include "textflow_state.h"
#include "textflow_test_support.h"

namespace {

struct LayoutCase {
    const char* name;
    std::string scenario;
    std::string expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::string kFiveLines = "abcdefghijk" "lmnopqrstuv" "wxyzabcdefg" "hijklmnopqr" "stuvwxyzabc";
const std::string kFiveLinesBoxed = "abcdefghijk|lmnopqrstuv|wxyzabcdefg|hijklmnopqr|stuvwxyzabc";

std::string line(const std::string& text) { return sj(text) + "\r\n"; }

std::vector<LayoutCase> layout_cases() {
    return {
        {"exactly_22_bytes_no_empty_line", line("abcdefghijk"), message(1, "abcdefghijk")},
        {"23rd_byte_opens_second_line", line("abcdefghijkl"), message(1, "abcdefghijk|l")},
        {"five_full_lines_one_box", line(kFiveLines), message(1, kFiveLinesBoxed)},
        {"more_than_five_lines_next_number", line(kFiveLines + "de"),
         message(1, kFiveLinesBoxed) + message(2, "de")},
        {"speaker_box_repeats_name_line", line("//ken//" + kFiveLines + "de"),
         message(1, "NMken|" + kFiveLinesBoxed) + message(2, "NMken|de")},
        {"full_stop_carries_last_char", line("abcdefghijk.lm"), message(1, "abcdefghij|k.lm")},
        {"comma_carries_last_char", line("abcdefghijk,lm"), message(1, "abcdefghij|k,lm")},
        {"closing_bracket_carries_last_char", line("abcdefghijk]lm"), message(1, "abcdefghij|k]lm")},
        {"ideographic_comma_is_ordinary", line("abcdefghijk`l"), message(1, "abcdefghijk|`l")},
        {"only_first_of_two_marks_tested", line("abcdefghijk].m"), message(1, "abcdefghij|k].m")},
        {"mark_inside_line_is_ordinary", line("ab.c,d]e"), message(1, "ab.c,d]e")},
        {"mark_across_box_boundary", line(kFiveLines + ".de"),
         message(1, "abcdefghijk|lmnopqrstuv|wxyzabcdefg|hijklmnopqr|stuvwxyzab") + message(2, "c.de")},
        {"speaker_mark_across_box_boundary", line("//ken//" + kFiveLines + ".de"),
         message(1, "NMken|abcdefghijk|lmnopqrstuv|wxyzabcdefg|hijklmnopqr|stuvwxyzab") +
             message(2, "NMken|c.de")},
        {"spaces_dropped_wide_space_counts", line("a b  c_defghijkl"), message(1, "abc_defghij|kl")},
        {"narration_name_token_at_column_0", line("NMabcdefgh"), message(1, "NMabcdef|gh")},
        {"narration_name_token_at_column_6", line("abcNMdefghijk"), message(1, "abcNMdef|ghijk")},
        {"narration_name_token_at_column_8_moves_down", line("abcdNMefghijklm"),
         message(1, "abcd|NMefghij|klm")},
        {"narration_name_token_at_box_start_two_columns", line(kFiveLines + "NMabcdefghijk"),
         message(1, kFiveLinesBoxed) + message(2, "NMabcdefghij|k")},
        {"narration_name_wrap_across_box_boundary",
         line("abcdefghijk" "lmnopqrstuv" "wxyzabcdefg" "hijklmnopqr" "stuvNMabcdefghijk"),
         message(1, "abcdefghijk|lmnopqrstuv|wxyzabcdefg|hijklmnopqr|stuv") + message(2, "NMabcdef|ghijk")},
        {"speaker_name_token_at_text_start_two_columns", line("//x//NMabcdefghijk"),
         message(1, "NMx|NMabcdefghij|k")},
        {"speaker_name_token_after_char_ten_columns", line("//x//aNMbcdefg"), message(1, "NMx|aNMbcdef|g")},
        {"speaker_name_token_after_space_two_columns", line("//x//a NMbcdefghijk"),
         message(1, "NMx|aNMbcdefghij|k")},
        {"speaker_name_token_late_moves_down", line("//x//abcdeNMfghijklm"),
         message(1, "NMx|abcde|NMfghijk|lm")},
        {"speaker_without_second_separator", line("//abcdefghijkl"), message(1, "NMabcdefghijk|l")},
        {"speaker_separator_at_once", line("////ab"), message(1, "NM|ab")},
        {"speaker_name_keeps_its_spaces_dropped", line("//k e n//ab"), message(1, "NMken|ab")},
        {"speaker_long_name_broken_like_text", line("//abcdefghijkl//m"), message(1, "NMabcdefghijk|l|m")},
        {"speaker_later_separator_sets_name",
         line("//x//ab//cd") + line("//" + kFiveLines + "e"),
         message(1, "NMx|ab|cd") + message(2, "NM" + kFiveLinesBoxed) + message(3, "NMx|ab|e")},
        {"speaker_box_without_name_yet_has_empty_name_line", line("//" + kFiveLines + "e"),
         message(1, "NM" + kFiveLinesBoxed) + message(2, "|e")},
        {"name_survives_narration_lines", line("//ken//a") + line("b") + line("//" + kFiveLines + "e"),
         message(1, "NMken|a") + message(2, "b") + message(3, "NM" + kFiveLinesBoxed) + message(4, "NMken|e")},
        {"line_of_spaces_is_empty_message", "   \r\n", message(1, "")},
        {"bare_lf_is_message_text", sj("ab") + "\n", message(1, "ab\n")},
        {"last_line_without_line_end", sj("ab"), message(1, "ab")},
        {"tabs_only_last_line_is_empty_message", "\t\t", message(1, "")},
        // Single-byte characters shift the columns; two-byte characters stay whole.
        {"wide_char_at_column_21_opens_next_line", line("Aabcdefghijk"), message(1, "Aabcdefghij|k")},
        {"single_bytes_fill_line_exactly", line("abcdefghijABc"), message(1, "abcdefghijAB|c")},
        {"two_single_bytes_carried_with_mark", line("abcdefghijAB.c"), message(1, "abcdefghij|AB.c")},
        {"single_byte_after_wide_carried_alone", line("abcdefghijA.c"), message(1, "abcdefghij|A.c")},
        {"mark_not_fitting_at_column_21_carries", line("Aabcdefghij.k"), message(1, "Aabcdefghi|j.k")},
        {"box_start_keeps_single_before_wide", line(kFiveLines + "Xabcdefghijk"),
         message(1, kFiveLinesBoxed) + message(2, "Xabcdefghij|k")},
        // The name token after the last full line moves to the box start, taken whole at column 8.
        {"box_start_takes_name_token_whole", line("//x//" + kFiveLines + "NMNMabcdefghij"),
         message(1, "NMx|" + kFiveLinesBoxed) + message(2, "NMx|NMNMabcde|fghij")},
        {"box_start_single_byte_before_line_end", line(kFiveLines + "X"),
         message(1, kFiveLinesBoxed) + message(2, "X")},
        {"lead_byte_without_trail_is_single", sj("ab") + "\x81\r\n", header(1) + "\"" + sj("ab") + "\x81\"\r\n"},
    };
}

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, WritesExpectedMessages) {
    FormatRun run = format_bytes(GetParam().scenario);
    EXPECT_EQ(run.output, GetParam().expected);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, testing::ValuesIn(layout_cases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Each separator of a speaker line adds a line without counting a row, and every later box
// repeats the whole name the last separator set; neither box nor name may lose a byte.
TEST(LayoutLimits, BoxesAndNamesOfAnySizeWrittenWhole) {
    std::string first = "//", firstBox = "NM";
    for (int i = 0; i < 150; ++i) {
        first += "ab//";
        firstBox += "ab|";
    }
    std::string name = firstBox.substr(0, firstBox.size() - 1);
    first += "c";
    firstBox += "c";
    std::string second = "//" + kFiveLines, secondBox = name;
    for (int i = 0; i < 150; ++i) {
        second += "e//";
        secondBox += "|e";
    }
    std::string longerName = secondBox;
    second += "f";
    secondBox += "|f";
    FormatRun run = format_bytes(line(first) + line(second) + line("//" + kFiveLines + "d"));
    EXPECT_GT(sj(secondBox).size(), 1024u);
    EXPECT_EQ(run.output, message(1, firstBox) + message(2, "NM" + kFiveLinesBoxed) + message(3, secondBox) +
                              message(4, "NM" + kFiveLinesBoxed) + message(5, longerName + "|d"));
}

// Which of the layout's shortcuts a run takes.
struct Shortcuts {
    bool wideRuns;
    bool rowFills;
    bool wideBlocks;
};

constexpr Shortcuts kAllShortcuts{true, true, true}, kNoShortcuts{false, false, false};

// Formats the lines straight through format_line, as the driver does, with the shortcuts chosen.
std::string layout_lines(const std::vector<std::string>& lines, Shortcuts shortcuts) {
    auto st = std::make_unique<FormatterState>();
    st->wideRuns = shortcuts.wideRuns;
    st->rowFills = shortcuts.rowFills;
    st->wideBlocks = shortcuts.wideBlocks;
    grow_text(st->writeBuffer, 2 * (kLineMax + 1));
    grow_text(st->speakerName, 32);
    std::filesystem::create_directories(scratch_dir());
    std::filesystem::path path = scratch_dir() / ("layout_" + std::to_string(shortcuts.wideRuns) +
                                                  std::to_string(shortcuts.rowFills) +
                                                  std::to_string(shortcuts.wideBlocks) + ".mes");
    EXPECT_TRUE(open_output(st->outputStream, path.string()));
    for (const std::string& text : lines) {
        st->lineLength = std::min(text.size(), kLineMax);
        std::memcpy(st->lineBuffer, text.data(), st->lineLength);
        st->lineBuffer[st->lineLength] = '\0';
        EXPECT_TRUE(format_line(*st));
        EXPECT_TRUE(write_text(*st));
    }
    EXPECT_TRUE(close_output(st->outputStream));
    return read_all(path);
}

// 20,000 lines, each made by `make` from the generator and the line's index, laid out with all
// the shortcuts, with each of them alone, with the 16-byte mask blocks, and one character at a
// time: the same bytes.
template <typename Make>
void expect_same_layout_both_ways(unsigned seed, Make make) {
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) lines.push_back(make(rng, i));
    std::string oneByOne = layout_lines(lines, kNoShortcuts);
    ASSERT_GT(oneByOne.size(), 1000000u);
    for (Shortcuts shortcuts :
         {kAllShortcuts, Shortcuts{true, false, true}, Shortcuts{false, true, true}, Shortcuts{true, true, false}}) {
        std::string fast = layout_lines(lines, shortcuts);
        EXPECT_TRUE(fast == oneByOne) << "wideRuns " << shortcuts.wideRuns << ", rowFills " << shortcuts.rowFills
                                      << ", wideBlocks " << shortcuts.wideBlocks
                                      << ": the outputs first differ at byte "
                                      << std::mismatch(fast.begin(), fast.end(), oneByOne.begin(),
                                                       oneByOne.end()).first - fast.begin();
    }
}

// Mostly two-byte characters, as real text is, with every piece that the layout treats apart
// mixed in (one piece in `apartOneIn`), so that marks, name tokens, spaces, separators, single
// bytes and line ends come at every column of every row, also right where a run fills its line.
std::string random_line(std::mt19937& rng, unsigned apartOneIn = 5) {
    static const std::vector<std::string> wide = {"\x82\xa0", "\x88\x9f", "\x83\x5c", "\x81\x40"};
    static const std::vector<std::string> apart = {
        "\x81\x42", "\x81\x43", "\x81\x76", "\x81\x41", "NM", "N", "M", " ", "//", "/",
        "a",        "\xb1",     "\x82",     "\r",       "\n", "\t", "\r\n"};
    static const std::vector<std::string> starts = {"", "\t", "//", "\t//", "//", "//ab//", "\t\t"};
    std::string text = starts[rng() % starts.size()];
    int pieces = static_cast<int>(rng() % 160);
    for (int i = 0; i < pieces; ++i)
        text += rng() % apartOneIn ? wide[rng() % wide.size()] : apart[rng() % apart.size()];
    if (rng() % 8) text += "\r\n";
    return text;
}

// Every second line nearly plain, so that whole boxes of two-byte characters come, broken now
// and then by a piece treated apart in any line of the box or right after it.
TEST(WideRuns, SameOutputAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20240611,
                                 [](std::mt19937& rng, int i) { return random_line(rng, i % 2 ? 5 : 60); });
}

// Speaker lines whose names are runs of two-byte characters of every length, some broken by a
// piece the layout treats apart, followed by a separator or by something else.
std::string random_speaker_line(std::mt19937& rng) {
    static const std::vector<std::string> wide = {"\x82\xa0", "\x88\x9f", "\x81\x42", "\x81\x40"};
    static const std::vector<std::string> apart = {" ", "NM", "N", "a", "\x82", "\"", "\r\n", "/"};
    static const std::vector<std::string> ends = {"//", "//", "//", "/", "", "\r\n", " //"};
    std::string text = rng() % 4 ? "//" : "\t//";
    for (int i = static_cast<int>(rng() % 14); i > 0; --i)
        text += rng() % 12 ? wide[rng() % wide.size()] : apart[rng() % apart.size()];
    text += ends[rng() % ends.size()];
    for (int i = static_cast<int>(rng() % 70); i > 0; --i) text += wide[rng() % wide.size()];
    return text + "\r\n";
}

TEST(WideRuns, SpeakerNamesSameAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20240613, [](std::mt19937& rng, int) { return random_speaker_line(rng); });
}

// Text of two-byte characters and marks with a name token or two at any place, so that tokens
// come at every column of every row, at box starts and right after them, after a carried
// character and right where a line fills up, in speaker and narration lines alike.
std::string random_name_line(std::mt19937& rng) {
    static const std::vector<std::string> wide = {"\x82\xa0", "\x88\x9f", "\x81\x42", "\x81\x76", "\x81\x40"};
    static const std::vector<std::string> starts = {"", "\t", "//", "\t//ab//", "//\x82\xa0//"};
    std::string text = starts[rng() % starts.size()];
    int pieces = static_cast<int>(rng() % 180);
    int tokens = 1 + static_cast<int>(rng() % 2);
    std::vector<int> at;
    for (int i = 0; i < tokens; ++i) at.push_back(static_cast<int>(rng() % (pieces + 1)));
    for (int i = 0; i <= pieces; ++i) {
        for (int place : at)
            if (place == i) text += "NM";
        if (i < pieces) text += wide[rng() % wide.size()];
    }
    return text + "\r\n";
}

TEST(WideRuns, NameTokensSameAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20240614, [](std::mt19937& rng, int) { return random_name_line(rng); });
}

// Text as writers type it: two-byte characters and marks between ASCII words, digits and
// spaces, with single-byte kana, name tokens, lone N and M, slashes, quotes and a stray CR, so
// that runs of mixed characters end at every column, on every row and at box ends.
std::string random_prose_line(std::mt19937& rng) {
    static const std::vector<std::string> words = {
        "\x82\xa0", "\x88\x9f", "\x83\x5c", "\x81\x42", "\x81\x43", "\x81\x76", "\x81\x40",
        "Debian",     "2.100",      "apt-get",    "x",          "GNU/Linux",  "NM",         "N",
        "M",          "\xb1\xb2",   "\"",         "\r",         "//",         "0"};
    static const std::vector<std::string> starts = {"", "\t", "//\x82\xa0//", "\t//\x88\x9f\x82\xa0//"};
    std::string text = starts[rng() % starts.size()];
    for (int i = static_cast<int>(rng() % 120); i > 0; --i) {
        unsigned pick = rng() % 16;
        text += pick < 9 ? words[rng() % 7] : words[rng() % words.size()];
        if (rng() % 5 == 0) text += rng() % 6 ? " " : "  ";
    }
    if (rng() % 8) text += "\r\n";
    return text;
}

TEST(WideRuns, MixedProseSameAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20261221, [](std::mt19937& rng, int) { return random_prose_line(rng); });
}

// Formats the scenario file `in` as the driver does, with its lines read the way `ends` says.
std::string format_file_read_by(const std::filesystem::path& in, LineEnds ends) {
    auto st = std::make_unique<FormatterState>();
    grow_text(st->writeBuffer, 2 * (kLineMax + 1));
    grow_text(st->speakerName, 32);
    std::filesystem::path out = scratch_dir() / ("read_by_" + std::to_string(ends) + ".mes");
    EXPECT_TRUE(open_input(st->inputStream, in.string()));
    EXPECT_TRUE(open_output(st->outputStream, out.string()));
    for (;;) {
        Line line = read_line_windowed(st->inputStream, st->lineBuffer, kLineMax, ends);
        if (line.size == 0) break;
        st->line = line.bytes;
        st->lineLength = line.size;
        EXPECT_TRUE(format_line(*st));
        EXPECT_TRUE(write_text(*st));
    }
    close_input(st->inputStream);
    EXPECT_TRUE(close_output(st->outputStream));
    return read_all(out);
}

// The same prose-like lines as a scenario file, over several buffers and with lines of a few
// bytes to over a window's worth: read with each way of finding line ends, the same messages.
TEST(WideLineEnds, ScenarioReadEveryWayFormatsTheSame) {
    std::mt19937 rng(20261223);
    std::string scenario;
    for (int i = 0; i < 20000; ++i) scenario += random_prose_line(rng);
    ASSERT_GT(scenario.size(), 3 * kReadChunk);
    std::filesystem::create_directories(scratch_dir());
    std::filesystem::path in = scratch_dir() / "read_by.txt";
    write_all(in, scenario);
    std::string byReadLine = format_file_read_by(in, LINE_ENDS_READ_LINE);
    ASSERT_GT(byReadLine.size(), 1000000u);
    for (LineEnds ends : line_ends_at_hand()) EXPECT_TRUE(format_file_read_by(in, ends) == byReadLine) << ends;
}

// Long runs of one-byte characters (whole rows of them and more, placed in blocks by the
// shortcuts) between two-byte characters, with the pieces that end them right after: a space, a
// name token, a lone N, a slash, a quote, a line end, a single-byte kana, a mark.
std::string random_latin_line(std::mt19937& rng) {
    static const std::vector<std::string> after = {" ",  "NM", "N", "/",    "\"", "\r\n", "\xb1",
                                                   "\x81\x42", "\x81\x76", "\x82\xa0", "",  "  "};
    std::string text = rng() % 3 ? "" : "//\x82\xa0//";
    for (int i = static_cast<int>(rng() % 12); i > 0; --i) {
        for (int k = static_cast<int>(rng() % 8); k > 0; --k) text += "\x88\x9f";
        for (int k = static_cast<int>(rng() % 50); k > 0; --k) text += static_cast<char>('a' + rng() % 26);
        text += after[rng() % after.size()];
    }
    if (rng() % 8) text += "\r\n";
    return text;
}

TEST(WideRuns, LongLatinWordsSameAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20261222, [](std::mt19937& rng, int) { return random_latin_line(rng); });
}

// Real prose as a scenario has it, with none of the bytes that the row fills leave to the other
// paths: two-byte characters and every mark between ASCII words, digits, times, single slashes,
// lone N and M, single-byte kana and a stray CR; spaces alone, in pairs and in runs longer than
// the masks' window; lines of a few bytes to whole pieces, some ended by spaces or by no line
// end, so that rows end on a space, before one, on single bytes and at every box end.
std::string random_clean_prose_line(std::mt19937& rng) {
    static const std::vector<std::string> wide = {"\x82\xa0", "\x88\x9f", "\x83\x5c", "\x81\x40", "\x81\x75",
                                                  "\x81\x41", "\x81\x42", "\x81\x43", "\x81\x76"};
    static const std::vector<std::string> words = {"Debian", "2.100", "11:59:01", "GNU/Linux", "apt-get", "x",
                                                   "N",      "M",     "MN",       "\xb1\xb2",  "\r",     "0",
                                                   "(KISS)", "\x82",  "https:/"};
    static const std::vector<std::string> starts = {"", "\t", "\t//\x83\x5c\x83\x89//", "//\x82\xa0//", "//"};
    std::string text = starts[rng() % starts.size()];
    int pieces = static_cast<int>(rng() % 4 == 0 ? rng() % 12 : rng() % 4 == 0 ? rng() % 500 : rng() % 90);
    for (int i = 0; i < pieces; ++i) {
        unsigned pick = rng() % 10;
        text += pick < 7 ? wide[rng() % wide.size()] : words[rng() % words.size()];
        unsigned gap = rng() % 12;
        if (gap < 2) text += " ";
        if (gap == 2) text += rng() % 8 ? "  " : std::string(40 + rng() % 60, ' ');
    }
    unsigned end = rng() % 10;
    if (end == 0) text += "  ";
    if (end != 1) text += "\r\n";
    return text;
}

TEST(RowFills, CleanProseSameAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20261225, [](std::mt19937& rng, int) { return random_clean_prose_line(rng); });
}

// A box's worth of text and a little more, then the bytes that a box start takes whole or not,
// so that a box ends right before every one of them: a two-byte character, single bytes, a
// space, a lead byte that pairs with nothing, a mark, the text's end.
std::string random_box_start_line(std::mt19937& rng) {
    static const std::vector<std::string> wide = {"\x82\xa0", "\x88\x9f", "\x81\x41", "a"};
    static const std::vector<std::string> pieces = {"\x82\xa0", "a", "b", " ", "  ", "\x82 ", "\x82",
                                                    "\x81\x42", "\x81\x76", "\xb1", "\r\n", "\x82\r\n"};
    static const std::vector<std::string> starts = {"", "\t", "//\x82\xa0//", "\t//"};
    std::string text = starts[rng() % starts.size()];
    for (int i = 50 + static_cast<int>(rng() % 8); i > 0; --i) text += wide[rng() % (rng() % 6 ? 3 : 4)];
    for (int i = 0; i < 4; ++i) text += pieces[rng() % pieces.size()];
    for (int i = static_cast<int>(rng() % 30); i > 0; --i) text += wide[rng() % wide.size()];
    return text + "\r\n";
}

TEST(RowFills, BoxStartsSameAsOneCharacterAtATime) {
    expect_same_layout_both_ways(20261226, [](std::mt19937& rng, int) { return random_box_start_line(rng); });
}

// A line as read may be followed by any bytes: those of the next line, or what an earlier read
// left in the buffer. A character, a name token, a separator or a line end that they would
// complete with the line's last byte is none, also where a row ends right before that byte.
TEST(RowFills, BytesPastTheLineCompleteNothing) {
    const std::string kRow = sj("abcdefghijk");  // a full row
    struct Case {
        std::string line, past;
    };
    const std::vector<Case> cases = {
        {kRow + "\x81", "\x42"}, {kRow + "\x81", "\x76"},   {kRow + "N", "M"},
        {kRow + "\r", "\n"},     {"//ab//" + kRow + "/", "/"}, {"//ab//" + kRow + "N", "M"},
        {"a" + kRow + "\x81", "\x43"}, {kRow + kRow + kRow + kRow + kRow + "\x81", "\x42"},
    };
    for (const Case& c : cases) {
        std::string outputs[2];
        for (bool rowFills : {false, true}) {
            auto st = std::make_unique<FormatterState>();
            st->rowFills = rowFills;
            grow_text(st->writeBuffer, 2 * (kLineMax + 1));
            grow_text(st->speakerName, 32);
            std::string bytes = c.line + c.past + std::string(kLineSlack, c.past[0]);
            st->line = bytes.data();
            st->lineLength = c.line.size();
            std::filesystem::path path = scratch_dir() / "past_the_line.mes";
            ASSERT_TRUE(open_output(st->outputStream, path.string()));
            ASSERT_TRUE(format_line(*st));
            ASSERT_TRUE(write_text(*st));
            ASSERT_TRUE(close_output(st->outputStream));
            outputs[rowFills] = read_all(path);
        }
        EXPECT_EQ(outputs[1], outputs[0]) << c.line.size() << " bytes, then " << int(c.past[0] & 0xFF);
    }
}

// The layout notes a double quote where it places bytes; that must be exactly when a message
// line holds one after its tabs, wherever it stands: in a name, next to a mark or a name token,
// at a box start, between the bytes of a character.
TEST(QuoteInText, NotedExactlyWhenAMessageLineHoldsOne) {
    std::mt19937 rng(20240612);
    auto st = std::make_unique<FormatterState>();
    grow_text(st->writeBuffer, 2 * (kLineMax + 1));
    grow_text(st->speakerName, 32);
    std::filesystem::path path = scratch_dir() / "quotes.mes";
    ASSERT_TRUE(open_output(st->outputStream, path.string()));
    int noted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = random_line(rng);
        for (int quotes = static_cast<int>(rng() % 3); quotes > 0; --quotes)
            text.insert(rng() % (text.size() + 1), 1, '"');
        size_t lf = text.find('\n');  // a line as read ends at its first LF
        if (lf != std::string::npos) text.resize(lf + 1);
        st->wideRuns = i % 2 == 0;
        st->rowFills = i / 2 % 2 == 0;
        st->lineLength = std::min(text.size(), kLineMax);
        std::memcpy(st->lineBuffer, text.data(), st->lineLength);
        st->quoteInText = false;
        ASSERT_TRUE(format_line(*st));
        size_t tabs = std::min(text.find_first_not_of('\t'), st->lineLength);
        bool message = st->writeBuffer.size > 0 && st->writeBuffer.bytes[0] == '"';
        bool quote = std::string_view(st->lineBuffer + tabs, st->lineLength - tabs).find('"') !=
                     std::string_view::npos;
        ASSERT_EQ(st->quoteInText, message && quote) << i;
        noted += st->quoteInText;
    }
    EXPECT_GT(noted, 5000);
    EXPECT_TRUE(close_output(st->outputStream));
}

// The byte classes come from a table; it must hold the Shift-JIS ranges exactly.
TEST(ByteClasses, TableHoldsTheShiftJisRanges) {
    for (int c = 0; c < 256; ++c) {
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        bool trail = (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
        ASSERT_EQ(is_lead_byte(static_cast<unsigned char>(c)), lead) << c;
        ASSERT_EQ(is_trail_byte(static_cast<unsigned char>(c)), trail) << c;
        for (int d = 0; d < 256; ++d) {
            bool pairTrail = (d >= 0x40 && d <= 0x7E) || (d >= 0x80 && d <= 0xFC);
            ASSERT_EQ(is_char_pair(static_cast<unsigned char>(c), static_cast<unsigned char>(d)), lead && pairTrail)
                << c << " " << d;
        }
    }
}

TEST(LayoutLimits, LongSpeakerNameKeptWholeForLaterBoxes) {
    std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // single bytes: 36 columns
    FormatRun run = format_bytes(line("//" + name + "//" + kFiveLines + "d"));
    // The name takes two lines and the separator counts no row, so four text lines fill the box.
    std::string nameLine = "NMABCDEFGHIJKLMNOPQRSTUV|WXYZ0123456789";
    EXPECT_EQ(run.output,
              message(1, nameLine + "|abcdefghijk|lmnopqrstuv|wxyzabcdefg|hijklmnopqr") +
                  message(2, nameLine + "|stuvwxyzabc|d"));
}

}  // namespace
