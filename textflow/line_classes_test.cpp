/*
 * Compares the formatter's results byte for byte with literals built by hand. Two tables drive
 * parameterised tests that pass a scenario through `format_bytes` and check its output, console
 * text and status. The later tests go below or around that path: a line cut by the read buffer's
 * edge, header building and counting, `format_line` followed by `write_text` on a hand-made state,
 * and devices that fail. The parameterised and refill tests rely on message numbers starting at 1
 * in each run.
 */
#include <cstring>
#include <memory>

#include "messages.h"
#include "textflow_state.h"
#include "textflow_test_support.h"

namespace {

// One scenario and the exact bytes it must become. Both are `std::string`, so a case can hold NUL
// bytes.
struct ClassCase {
    // Becomes the suffix of the generated test's name, so it must be unique in its table and use
    // only letters, digits and underscores.
    const char* name;
    std::string scenario;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ClassCase`. Without it a failure would dump the struct's raw bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

// Spelled out again instead of shared with line_classes.cpp, so a changed constant there makes
// these cases fail.
const std::string kChoice = "\x91\x49\x91\xf0\x8e\x88";  // the choice word
const std::string kMark = "\x81\xa6";                     // the reference mark

// `count` is in units, not bytes: 511 two-byte characters make 1022 bytes. A count of zero gives
// an empty string.
std::string repeat(const std::string& unit, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

// The piece cases depend on exact sizes. "xx" and 510 two-byte characters take 1022 bytes, and one
// more character would pass 1023, so the piece stops there. It starts with a letter and becomes a
// comment; the other 90 characters start a new piece that is narration, laid out 11 to a row as 55
// in the first box and 35 in the second. With a single "x" before them, 511 characters fill 1023
// bytes exactly and the cut moves to just before "b".
std::vector<ClassCase> class_cases() {
    // Strings with a NUL inside are given their length, since construction from a plain literal
    // would stop at the NUL. The literal after `\x1a` is split because "b" is a hex digit and
    // would otherwise be read as part of the escape.
    return {
        {"letter_line_keeps_tabs", "\t\tabc\r\n", "//\t\tabc\r\n"},
        {"brace_lines", "{\r\n}\r\n", "//{\r\n//}\r\n"},
        {"empty_lines_keep_tabs", "\r\n\t\t\r\n", "\r\n\t\t\r\n"},
        {"mark_line_after_tab", "\t" + kMark + "x\r\n", "//\t" + kMark + "x\r\n"},
        {"equals_line", "==\r\n", "//==\r\n"},
        {"choice_line_at_start", kChoice + "1\r\n", "//" + kChoice + "1\r\n"},
        {"choice_after_tab_is_narration", "\t" + kChoice + "\r\n", header(1) + "\"" + kChoice + "\"\r\n"},
        {"speaker_line_drops_its_tabs", "\t\t//" + sj("ken//ab") + "\r\n", message(1, "NMken|ab")},
        {"space_first_is_narration", sj(" //ken//ab") + "\r\n", message(1, "//ken//ab")},
        {"upper_case_and_digit_start_narration", sj("Ab\r\n1c\r\n"), message(1, "Ab") + message(2, "1c")},
        {"speaker_and_narration_share_numbers", sj("//k//a\r\nb\r\n//c\r\n"),
         message(1, "NMk|a") + message(2, "b") + message(3, "NMc")},
        {"bare_lf_comment_line_keeps_it", "abc\n", "//abc\n"},
        {"last_comment_line_without_line_end", "{abc", "//{abc"},
        {"comment_block_between_markers",
         "*\r\n" + sj("//ken//ab\r\nab\r\n") + kChoice + "\r\nx\r\n{\r\n\r\n" + kMark + "\r\n=\r\n*\r\n" + sj("cd\r\n"),
         "//*\r\n//" + sj("//ken//ab\r\n//ab\r\n//") + kChoice + "\r\n//x\r\n//{\r\n\r\n//" + kMark +
             "\r\n//=\r\n//*\r\n" + message(1, "cd")},
        {"odd_block_marker_comments_out_the_rest", sj("*\r\nab\r\n*x\r\n*\r\ncd"),
         sj("//*\r\n//ab\r\n//*x\r\n//*\r\n//cd")},
        {"unclosed_block_needs_no_end", "a\r\n*\r\n" + sj("cd"), "//a\r\n//*\r\n//" + sj("cd")},
        {"nul_bytes_are_kept", std::string("a\0b\r\n", 5) + std::string("\x82\x60\0\r\n", 5),
         std::string("//a\0b\r\n", 7) + header(1) + std::string("\"\x82\x60\0\"\r\n", 7)},
        {"ctrl_z_is_ordinary", "a\x1a" "b\r\n", "//a\x1a" "b\r\n"},
        // Lines longer than 1023 bytes are read in pieces, each classified on its own.
        {"long_comment_line_in_pieces", repeat("x", 1100) + "\r\n",
         "//" + repeat("x", 1023) + "//" + repeat("x", 77) + "\r\n"},
        {"piece_does_not_split_cr_lf", repeat("x", 1022) + "\r\n", "//" + repeat("x", 1022) + "\r\n"},
        {"piece_does_not_split_wide_char", "xx" + repeat(sj("a"), 600) + "\r\n",
         "//xx" + repeat(sj("a"), 510) + message(1, repeat("aaaaaaaaaaa|", 4) + "aaaaaaaaaaa") +
             message(2, repeat("aaaaaaaaaaa|", 3) + "aa")},
        {"piece_of_exact_size_ends_on_whole_char", "x" + repeat(sj("a"), 511) + "b\r\n",
         "//x" + repeat(sj("a"), 511) + "//b\r\n"},
    };
}

class LineClasses : public testing::TestWithParam<ClassCase> {};

// Status 0 and a console without reports are expected throughout, so a case whose message text
// holds a double quote belongs in `quote_cases` instead.
TEST_P(LineClasses, WritesExpectedPieces) {
    FormatRun run = format_bytes(GetParam().scenario);
    EXPECT_EQ(run.output, GetParam().expected);
    EXPECT_EQ(run.console, kReadFinished);
    EXPECT_EQ(run.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineClasses, testing::ValuesIn(class_cases()),
                         [](const testing::TestParamInfo<ClassCase>& info) { return info.param.name; });

// A double quote that reaches a message's text is reported by the scenario line it came from;
// the file is written as always and the run ends with status 1.
struct QuoteCase {
    const char* name;
    std::string scenario;
    // In ascending order and with one entry per line, however many quotes the line holds. Empty
    // means the run must end with status 0.
    std::vector<int> reportedLines;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

std::vector<QuoteCase> quote_cases() {
    const std::string end = "\r\n";
    return {
        {"lines_ended_by_cr_lf_or_lf_are_counted",
         "a" + end + sj("b\"") + end + "c\n" + sj("d\"e\"") + end, {2, 4}},
        {"speaker_name_and_last_line_without_end", "//k\"//" + sj("ab") + end + sj("c\""), {1, 2}},
        {"comment_lines_and_comment_block_are_not_reported",
         "a\"" + end + "{\"" + end + "=\"" + end + kMark + "\"" + end + kChoice + "\"" + end +
             "*" + end + "\"" + sj("ab") + "\"" + end + "*" + end,
         {}},
        {"pieces_of_a_long_line_share_its_number",
         "\"" + repeat(sj("a"), 600) + "\"" + end + sj("b\"") + end, {1, 2}},
        {"quote_in_a_comment_piece_is_not_reported", repeat(sj("a"), 511) + "xy\"" + end, {}},
        {"quote_in_a_message_piece_after_a_comment_piece", repeat("x", 1023) + sj("\"a") + end, {1}},
    };
}

class QuoteReports : public testing::TestWithParam<QuoteCase> {};

// Reports come out in line order and ahead of the text that ends reading, so the whole console is
// compared as one string.
TEST_P(QuoteReports, NameEachLineOnce) {
    FormatRun run = format_bytes(GetParam().scenario);
    std::string expected;
    for (int line : GetParam().reportedLines)
        expected += "QUOTE IN LINE " + std::to_string(line) + " ERROR\n";
    EXPECT_EQ(run.console, expected + kReadFinished);
    EXPECT_EQ(run.status, GetParam().reportedLines.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuoteReports, testing::ValuesIn(quote_cases()),
                         [](const testing::TestParamInfo<QuoteCase>& info) {
                             return info.param.name;
                         });

// A message line that a refill of the read buffer cuts anywhere is laid out as when it stands
// alone, and its double quote is reported by its own number.
TEST(ReadBuffer, MessageLineAcrossARefillLaidOutWhole) {
    // The lines cover a speaker line with a name and a quote, a narration longer than one box, and
    // text with NUL bytes and a space between characters. The last needs its length of 11 because
    // of the NULs.
    const std::vector<std::string> lines = {
        sj("\t//ken//abcdefghijk.lmnopNMqr\"s\r\n"),
        sj("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk]lm\r\n"),
        std::string("\x82\x60\0\x82\x61 \x82\x62\0\r\n", 11),
    };
    for (const std::string& line : lines) {
        FormatRun alone = format_bytes(line);
        // How many bytes of the line come before the buffer's edge. The values cut after one, two
        // and three bytes, in the middle, just before CR LF, and between CR and LF.
        for (size_t before : {size_t{1}, size_t{2}, size_t{3}, line.size() / 2, line.size() - 2, line.size() - 1}) {
            std::vector<std::string> comments = filler(kReadChunk - before);
            FormatRun run = format_bytes(joined(comments) + line);
            std::string expected;
            // The filler lines come out as comments and use up no message numbers, so the line's
            // own output can be appended unchanged from the run where it stood alone.
            for (const std::string& comment : comments) expected += "//" + comment;
            EXPECT_EQ(run.output, expected + alone.output) << before;
            // With one filler comment per line, the tested line's number is their count plus one.
            std::string report = alone.status == 0 ? "" : "QUOTE IN LINE " + std::to_string(comments.size() + 1) + " ERROR\n";
            EXPECT_EQ(run.console, report + kReadFinished) << before;
        }
    }
}

// Only the label is padded: 1 gives "00001" but "MES(1)". 4294967296 is one more than 32 bits can
// hold, so a number narrowed on the way would show.
TEST(MessageHeader, PadsToFiveDigitsAndGrowsBeyond) {
    std::string headers;
    for (int64_t number : {1LL, 99999LL, 100000LL, 4294967296LL}) {
        MessageHeader header;
        build_header(header, number);
        headers.append(header.text, header.size);
    }
    EXPECT_EQ(headers,
              "\r\n00001:\r\n// MES(1)\r\n"
              "\r\n99999:\r\n// MES(99999)\r\n"
              "\r\n100000:\r\n// MES(100000)\r\n"
              "\r\n4294967296:\r\n// MES(4294967296)\r\n");
}

// The run counts the header text up in place; every step must give what formatting the number
// gives, most of all where a number gains a digit.
TEST(MessageHeader, CountingUpMatchesFormattingTheNumber) {
    // The first start runs to 120000 and so passes each gain from one digit to six, including
    // 99999 to 100000, where the padded label grows as well. The others go 20 numbers past their
    // start, enough to cross a power of ten or, from 4294967290, the 32-bit limit.
    for (int64_t start : {1LL, 90LL, 9990LL, 99990LL, 999990LL, 4294967290LL, 999999999999990LL}) {
        MessageHeader counted;
        build_header(counted, start);
        int64_t last = start == 1 ? 120000 : start + 20;
        for (int64_t number = start; number <= last; ++number) {
            MessageHeader built;
            build_header(built, number);
            // Stops at the first difference, because `counted` is carried from number to number
            // and one wrong step would spoil those after it.
            ASSERT_EQ(std::string(counted.text, counted.size), std::string(built.text, built.size))
                << number;
            // Comes after the comparison, so that `counted` stands at the next number when the
            // loop goes round.
            count_header_up(counted);
        }
    }
}

// Headers are copied into the output 32 bytes at a time while they fit, whole beyond: the
// messages around 100,000,000, whose header first takes 33 bytes, come out as formatted, also
// when the output's buffer is nearly full.
TEST(MessageHeader, WrittenWholeOnBothSidesOf32Bytes) {
    // Bytes already written before the first message. The last four leave 40, 33, 32 and 31 bytes
    // up to `kWriteChunk`, on both sides of the 32-byte copy and of the 33-byte header.
    for (size_t before : {size_t{0}, kWriteChunk - 40, kWriteChunk - 33, kWriteChunk - 32, kWriteChunk - 31}) {
        auto st = std::make_unique<FormatterState>();
        // No ordinary run prepares this state, so the test has to give both growing texts their
        // room before the first `format_line`.
        grow_text(st->writeBuffer, 2 * (kLineMax + 1));
        grow_text(st->speakerName, 32);
        std::string written;
        // Collects what the stream hands on in `written`, which reaches the lambda through
        // `sinkContext` because it captures nothing.
        st->outputStream.sink = [](void* context, const char* data, size_t size) {
            static_cast<std::string*>(context)->append(data, size);
        };
        st->outputStream.sinkContext = &written;
        // `st->header` holds the header of the message to come, so the first `format_line` writes
        // 99999998 itself.
        build_header(st->header, 99999998);
        std::string expected(before, 'f');
        ASSERT_TRUE(write_bytes(st->outputStream, expected.data(), before));
        // Four messages: two with 8 digits and a header of 31 bytes, then two with 9 digits and 33
        // bytes, since each digit appears twice in the header.
        for (long long number = 99999998; number <= 100000001; ++number) {
            std::memcpy(st->lineBuffer, "\x82\x60\r\n", 4);
            st->line = st->lineBuffer;
            st->lineLength = 4;
            // `format_line` puts the header into the output and leaves the message in
            // `writeBuffer`; `write_text` must follow before the next line starts that text anew.
            ASSERT_TRUE(format_line(*st));
            ASSERT_TRUE(write_text(*st));
            expected += message(number, "a");
        }
        // Nothing flushes the stream at the end, so the bytes still in its buffer are added by
        // hand.
        written.append(st->outputStream.buffer, st->outputStream.used);
        EXPECT_EQ(written, expected) << before;
    }
}

TEST(RunFailures, EmptyScenarioGivesEmptyFile) {
    FormatRun run = format_bytes("");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, kReadFinished);
    EXPECT_EQ(run.status, 0);
}

// Needs a device that refuses every write; hosts without one skip.
TEST(RunFailures, WriteErrorReportedOnceWithStatusOne) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::filesystem::path in = scratch_dir() / "textflow_full.txt";
    // The console text tells when the failure came: the small run still announces the end of
    // reading, while the large one stops before it gets there.
    struct Size {
        int lines;
        std::string console;
    };
    // A small output fails when the file is closed, a large one while lines are still written.
    for (const Size& size : {Size{1, std::string(kReadFinished) + kWriteEnded}, Size{20000, kWriteEnded}}) {
        write_all(in, repeat(sj("abcdefg\r\n"), size.lines));
        testing::internal::CaptureStdout();
        int status = format_scenario(in.string(), "/dev/full");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), size.console) << size.lines;
        EXPECT_EQ(status, 1);
    }
}

// Needs a file that opens and then fails to read: Linux's view of the process's own memory
// fails at address 0. Hosts without one skip.
TEST(RunFailures, ReadErrorReportedWithStatusOne) {
    const char* unreadable = "/proc/self/mem";
    if (!std::filesystem::exists(unreadable)) GTEST_SKIP() << "no file that fails to read";
    std::filesystem::path out = scratch_dir() / "textflow_unreadable.mes";
    testing::internal::CaptureStdout();
    int status = format_scenario(unreadable, out.string());
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    // The read error stands alone: a run that fails to read must not also announce that reading
    // finished.
    EXPECT_EQ(console, kReadError);
    EXPECT_EQ(read_all(out), "");
}

}  // namespace
