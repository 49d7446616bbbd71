#include <gtest/gtest.h>

#include <string>

#include "report.h"

// The source line in UTF-8 and the caret under the byte column, a two-byte character taking two
// places and a byte that is none four.
TEST(ShownLine, CaretUnderTheByteColumn) {
    struct Case {
        std::string bytes;
        int64_t column;
        std::string shown, caret;
    } cases[] = {
        {"abc", 2, "abc", " ^"},
        {"\x82\xa0x", 3, "\xe3\x81\x82x", "  ^"},          // あx
        {"\x82\xa0x", 2, "\xe3\x81\x82x", "^"},            // the trail byte: under its character
        {"\x80y", 2, "\\x80y", "    ^"},
        {"\ta\"", 3, "\ta\"", "\t ^"},
        {"a\rb", 3, "a\\x0db", "     ^"},
        {"ab", 9, "ab", "  ^"},
    };
    for (const Case& c : cases) {
        std::string caret;
        EXPECT_EQ(shown_line(c.bytes, c.column, caret), c.shown) << c.bytes;
        EXPECT_EQ(caret, c.caret) << c.bytes;
    }
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "chaincheck_state.h"
#include "scratch_dir.h"

namespace {

using Seen = std::vector<std::tuple<int, int64_t, int64_t, std::string, std::string>>;

Seen findings_of(const std::string& path, bool fastRuns, bool (*check)(CheckState&, const std::string&),
                 ChunkLevel level = best_chunk_level(), bool oneSweep = true, bool gridSweep = true) {
    auto st = std::make_unique<CheckState>();
    st->fastRuns = fastRuns;
    st->chunkLevel = level;
    st->oneSweep = oneSweep;
    st->gridSweep = gridSweep;
    check(*st, path);
    Seen seen;
    for (const Finding& f : st->findings) seen.emplace_back(f.rule, f.line, f.column, f.text, f.lineBytes);
    for (const auto& count : st->ruleCounts) seen.emplace_back(count.first.second, count.second, 0, "", "");
    seen.emplace_back(-1, st->looksUtf8[path], 0, "", "");
    return seen;
}

// A message source's findings at every level, on the grid of chunks, off it and in two passes,
// against those with the shortcuts off.
void expect_sweeps_as_plain(const std::string& path, const std::string& label) {
    Seen plain = findings_of(path, false, check_messages_file);
    for (ChunkLevel level : host_chunk_levels())
        for (int sweep = 0; sweep < 3; ++sweep)
            EXPECT_EQ(findings_of(path, true, check_messages_file, level, sweep != 2, sweep == 0), plain)
                << label << " " << level << " " << sweep;
}

// Inputs made of the bytes the rules look at, some long enough for a line over 1023 bytes and a
// read block of their own.
std::string random_input(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "\"", "/", "*", "\r", "\n", "\r\n", "12345:", "0", ":", "\\n", "\x82\xa0", "\x83\x5c", "\x81\x42",
        "\xe3\x81\x82", "ab", "\x80", "" /* a NUL, put below */, "//", "\t", " ", "NM", "\xb1", "\x82",
        "\xef\xbc\xa1"};
    std::string out;
    size_t pieces = rng() % 8 == 0 ? 40000 : rng() % 600;
    bool utf8Only = rng() % 4 == 0;
    for (size_t i = 0; i < pieces; ++i) {
        size_t pick = rng() % 24;
        if (pick == 16) {
            out += '\0';
        } else if (utf8Only && (pick == 10 || pick == 11 || pick == 12 || pick == 15 || pick == 21 || pick == 22)) {
            out += "\xe3\x81\x82";
        } else {
            out += kPieces[pick];
        }
        if (rng() % 50 == 0) out += std::string(rng() % 1500, rng() % 2 ? 'A' : 'x');
    }
    return out;
}

}  // namespace

// The shortcuts over plain runs find exactly what the byte-by-byte steps find, in every kind.
TEST(FastRuns, SameFindingsAsTheOrdinarySteps) {
    const std::string path = (scratch_dir() / "fast_runs.txt").string();
    std::mt19937 rng(7);
    bool (*const checks[])(CheckState&, const std::string&) = {check_scenario_file, check_messages_file,
                                                                check_script_file};
    for (int round = 0; round < 120; ++round) {
        std::string input = random_input(rng);
        std::ofstream(path, std::ios::binary) << input;
        for (auto check : checks) EXPECT_EQ(findings_of(path, true, check), findings_of(path, false, check)) << round;
    }
}

// Scripts made of the compiler's words, delimiters, comments and strings, so that words run
// into braces, slashes, CRs and lead bytes: the same findings with the shortcuts on and off.
TEST(FastRuns, ScriptsTokenizedTheSameWay) {
    static const char* const kPieces[] = {
        "{", "}", "(", ")", ",", " ", "\t", "\n", "\r\n", "\r", "//", "/*", "*/", "*", "/", "\"", "label(s1)",
        "label(s1)", "#define k 1", "#define k 0", "#if k", "#if z", "#else", "#endif", "#mess", "SAY",
        "k", "12", "-3", "\x82\xa0", "\x83\x5c", "\x82", "%", "#", "\x1a"};
    const std::string path = (scratch_dir() / "fast_script.scr").string();
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::string input;
        size_t pieces = rng() % 300;
        for (size_t i = 0; i < pieces; ++i) {
            size_t pick = rng() % std::size(kPieces);
            if (pick == std::size(kPieces) - 1 && rng() % 8 != 0) continue;  // an end-of-input byte, rarely
            input += kPieces[pick];
            if (rng() % 40 == 0) input += std::string(rng() % 300, 'w');  // a word over the 257 limit
        }
        std::ofstream(path, std::ios::binary) << input;
        EXPECT_EQ(findings_of(path, true, check_script_file), findings_of(path, false, check_script_file)) << input;
    }
}

// Long stretches of text as textflow writes it and writers type it, valid characters of full
// rows and of rows with holes, with a fault now and then (a pair in a hole, a row without
// characters, a byte that is no character, a lone CR or LF, a NUL, a lead byte at the end), so
// that chunks of 64 bytes are passed whole and stopped at every kind of byte: the same findings
// with the shortcuts off and at every level of sorting the host runs.
TEST(FastRuns, ChunksOfTextAtEveryLevel) {
    static const char* const kText[] = {
        "\x82\xa0", "\x82\xf1", "\x83\x5c", "\x83\x96", "\x81\x42", "\x81\xfc", "\x88\x9f", "\x98\x72",
        "\xea\xa4", "\xee\xfc", "\xfc\x4b", "\x93\xfa", "\xe0\x40", "\xb1", "NM", "a", " ", "\r\n",
        "00042:\r\n", "// MES(42)\r\n", "\"", "\\n"};
    static const char* const kFaults[] = {"\x82\x40", "\x85\x40", "\x88\x40", "\xfc\x4c", "\x80", "\xa0",
                                          "\xff", "\x82\x0a", "\r", "\n", "\x81\x7f", "\xe3\x81\x82"};
    const std::string path = (scratch_dir() / "chunks.txt").string();
    bool (*const checks[])(CheckState&, const std::string&) = {check_scenario_file, check_messages_file,
                                                                check_script_file};
    const std::vector<ChunkLevel> levels = host_chunk_levels();
    std::mt19937 rng(13);
    for (int round = 0; round < 150; ++round) {
        std::string input;
        size_t pieces = rng() % 4000;
        unsigned faultEvery = 20 + rng() % 2000;
        for (size_t i = 0; i < pieces; ++i) {
            input += rng() % faultEvery == 0 ? kFaults[rng() % std::size(kFaults)] : kText[rng() % std::size(kText)];
            if (rng() % 400 == 0) input += std::string(1000 + rng() % 100, 'A');
        }
        if (round % 2) input += "\x82";
        if (round % 7 == 0) input.insert(input.size() / 2, 1, '\0');
        std::ofstream(path, std::ios::binary) << input;
        for (auto check : checks) {
            Seen plain = findings_of(path, false, check);
            for (ChunkLevel level : levels) EXPECT_EQ(findings_of(path, true, check, level), plain) << round << level;
        }
    }
}

// Message sources in textflow's framing (CR LF, marker, "// MES(N)", the string), numbers used
// twice and out of range, with one of the frame's bytes changed now and then (a digit, a CR, an
// LF, a slash, the quote) and comment lines between: the same findings both ways.
TEST(FastRuns, MessageFramesAsTextflowWritesThem) {
    static const char* const kTexts[] = {"\x82\xa0\x82\xa2", "\x83\x5cn", "NM\r\n\x82\xa0", "", "\\n\x81\x42"};
    static const char kChanges[] = {'x', '\r', '\n', '/', '"', '*', '9', '\0', ':'};
    const std::string path = (scratch_dir() / "frames.mes").string();
    const std::vector<ChunkLevel> levels = host_chunk_levels();
    std::mt19937 rng(19);
    for (int round = 0; round < 200; ++round) {
        std::string input;
        int messages = static_cast<int>(rng() % 2000);
        for (int n = 0; n < messages; ++n) {
            int number = rng() % 50 == 0 ? 10000 + static_cast<int>(rng() % 90000) : static_cast<int>(rng() % 3000);
            char head[64];
            std::snprintf(head, sizeof head, "\r\n%05d:\r\n// MES(%d)\r\n", number, number);
            std::string block = head;
            if (rng() % 20 == 0) block += "// \x8f\xea\x96\xca\r\n";
            if (rng() % 40 == 0) block += "/* memo */\r\n";
            block += "\"" + std::string(kTexts[rng() % std::size(kTexts)]) + "\"\r\n";
            if (rng() % 30 == 0) block[rng() % block.size()] = kChanges[rng() % std::size(kChanges)];
            input += block;
        }
        std::ofstream(path, std::ios::binary) << input;
        Seen plain = findings_of(path, false, check_messages_file);
        for (ChunkLevel level : levels)
            for (bool grid : {true, false})
                EXPECT_EQ(findings_of(path, true, check_messages_file, level, true, grid), plain)
                    << round << " " << level << " " << grid;
    }
}

// Message sources of several read blocks in textflow's framing, long texts of characters from
// full rows and rows with holes, a fault now and then (a pair in a hole, a lone LF, a NUL, a
// number out of range, whose findings are shown), numbers used again (only counted past the
// limit), and at the end, now and then, a string never closed whose opening line lies anywhere
// about a block's end: the same findings with the grammar and the byte scan in one pass or in
// two (on the grid of chunks or not), at every level, and with the shortcuts off.
TEST(FastRuns, MessageSourcesSweptInOnePass) {
    static const char* const kText[] = {"\x82\xa0", "\x82\xf1", "\x83\x5c", "\x83\x96", "\x81\x42",
                                        "\x88\x9f", "\x93\xfa", "\xb1", "NM", "a", "\\n", "\r\n"};
    static const char* const kFaults[] = {"\x82\x40", "\x85\x40", "\x80", "\n", "\r", "", "\x82"};
    constexpr size_t kBlock = 65536;
    const std::string path = (scratch_dir() / "swept.mes").string();
    const std::vector<ChunkLevel> levels = host_chunk_levels();
    std::mt19937 rng(37);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        size_t size = kBlock * (1 + rng() % 3) + rng() % kBlock;
        unsigned faultEvery = rng() % 3 == 0 ? 1000000 : 200 + rng() % 5000;
        for (int n = 1; input.size() < size; ++n) {
            int number = rng() % 4000 == 0 ? 10000 + static_cast<int>(rng() % 90000) : n % 3000;
            char head[64];
            std::snprintf(head, sizeof head, "\r\n%05d:\r\n// MES(%d)\r\n\"", number, number);
            input += head;
            for (size_t k = rng() % 60; k > 0; --k) {
                if (rng() % faultEvery == 0) {
                    const char* fault = kFaults[rng() % std::size(kFaults)];
                    input += *fault ? std::string(fault) : std::string(1, '\0');
                } else {
                    input += kText[rng() % std::size(kText)];
                }
            }
            input += "\"\r\n";
        }
        if (round % 4 == 1) {
            // A line over the first block's end, a pair split by it, and a fault after it on the
            // same line: the line shown under the finding is whole.
            std::string line = "\r\n" + std::string(1 + rng() % 2, 'a');
            while (line.size() < 200) line += line.size() == 150 ? "\x85\x40" : "\x82\xa0";
            input.replace(kBlock - 51, line.size(), line);
        }
        if (round % 2 == 0) {
            // The unclosed string's quote about a block's end, its line begun before or after it.
            size_t quoteAt = kBlock * (1 + rng() % 3) + rng() % 200 - 100;
            size_t lineFrom = quoteAt - std::min<size_t>(quoteAt, rng() % 300);
            input.resize(std::max(input.size(), quoteAt + 1), 'x');
            input.resize(lineFrom);
            input += "\r\n";
            input.append(quoteAt > lineFrom + 2 ? quoteAt - lineFrom - 2 : 0, 'y');
            input += "\"";
            for (size_t k = rng() % 3000; k > 0; --k) input += kText[rng() % std::size(kText)];
        }
        std::ofstream(path, std::ios::binary) << input;
        Seen plain = findings_of(path, false, check_messages_file);
        for (ChunkLevel level : levels) {
            for (bool oneSweep : {true, false})
                for (bool grid : {true, false})
                    EXPECT_EQ(findings_of(path, true, check_messages_file, level, oneSweep, grid),
                              plain)
                        << round << " " << level << " " << oneSweep << " " << grid;
        }
    }
}

// Message sources of several read blocks, strings long and short over chunk and block ends,
// each number new but now and then one used before or one out of range, sparse enough that
// their findings (each with the grammar's line and column) fall in every block: the same
// findings on the grid of chunks, off it, in two passes and with the shortcuts off.
TEST(FastRuns, MessageFindingsInEveryBlock) {
    static const char* const kText[] = {"\x82\xa0", "\x83\x5c", "\x88\x9f", "a", "\r\n", "\xb1"};
    const std::string path = (scratch_dir() / "later.mes").string();
    std::mt19937 rng(41);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        size_t size = 65536 * (2 + rng() % 3) + rng() % 65536;
        int every = round % 2 == 1 ? 100000 : 300 + static_cast<int>(rng() % 400);
        for (int n = 1; input.size() < size; ++n) {
            int number = n % 9000;
            if (rng() % every == 0) number = rng() % 2 ? static_cast<int>(rng() % n) % 9000 : 10000 + n;
            char head[64];
            std::snprintf(head, sizeof head, "\r\n%05d:\r\n// MES(%d)\r\n\"", number, number);
            input += head;
            for (size_t k = rng() % (rng() % 3 == 0 ? 400 : 40); k > 0; --k)
                input += kText[rng() % std::size(kText)];
            input += "\"\r\n";
        }
        if (round % 3 == 0) input += "\r\n\"" + std::string(rng() % 300, 'x');  // never closed
        // A marker out of range about the last chunk of each block: found after the sweep of the
        // block stops, on the position where the sweep left it.
        for (size_t at = 65536; round % 2 == 1 && at < input.size(); at += 65536) {
            size_t frame = input.find("\r\n\r\n0", at - 70 + rng() % 70);
            if (frame != std::string::npos) input[frame + 4] = '9';
        }
        std::ofstream(path, std::ios::binary) << input;
        expect_sweeps_as_plain(path, std::to_string(round));
    }
}

// Comment lines between the marker's frame and the string, as writers add them, and shapes
// close to them that are no such line (a marker or a quote after a block comment, a comment over
// two lines, an LF alone, more lines than the frame's step takes): with numbers used twice and
// out of range after each, whose findings carry the grammar's line, the same findings with the
// shortcuts on (on the grid of chunks or not) and off.
TEST(FastRuns, CommentLinesBeforeTheString) {
    static const char* const kComments[] = {
        "// x\r\n", "//\r\n", "// a\nb\r\n", "// \"q\r\n", "/* m */\r\n", "/**/\r\n",
        "/* m */ 00007:\r\n", "/* m */\"t\"\r\n", "/* a\r\nb */\r\n", "/* a */x\r\n", "/*/ a */\r\n",
        "/* a **/\r\n", "/* a *//\r\n", "/*/\r\n*/\r\n", "// a\r\n/* b */\r\n// c\r\n",
        "// 1\r\n// 2\r\n// 3\r\n// 4\r\n// 5\r\n", "/* a */\r", "// a\r\r\n", "/* \x82\xa0 */\r\n", "/* *ab\r\n"};
    const std::string path = (scratch_dir() / "comments.mes").string();
    for (const char* comment : kComments) {
        // A first block of messages without findings: the sweep on the grid takes pairs from the
        // second block on, once the byte scan knows the file is no UTF-8.
        std::string input;
        for (int n = 0; input.size() < 70000; ++n)
            input += "\r\n" + std::to_string(10000 + n).substr(1) + ":\r\n\"\x82\xa0\x82\xa0\"\r\n";
        for (int n = 5000; n < 5300; ++n) {
            int number = n % 7 == 6 ? n - 3 : n % 50 == 49 ? 20000 + n : n;
            char head[64];
            std::snprintf(head, sizeof head, "\r\n%05d:\r\n// MES(%d)\r\n", number, number);
            input += head;
            if (n % 5 != 0) input += comment;
            input += "\"\x82\xa0" + std::string(n % 90, 'a') + "\"\r\n";
        }
        std::ofstream(path, std::ios::binary) << input;
        expect_sweeps_as_plain(path, comment);
    }
}

// Line ends around the 1023-byte limit, where a plain run must stop short of the column that
// makes the line too long, and line ends in one piece or split over two: the same findings
// both ways.
TEST(FastRuns, LineEndsAtTheLengthLimit) {
    const std::string path = (scratch_dir() / "limit.txt").string();
    bool (*const checks[])(CheckState&, const std::string&) = {check_scenario_file, check_messages_file,
                                                                check_script_file};
    for (size_t length = 1018; length <= 1027; ++length) {
        for (const char* fill : {"A", "\x82\xa0", "\xb1"}) {
            std::string line;
            while (line.size() < length) line += fill;
            std::string input = "\x82\xa0\r\n" + line + "\r\n" + line + "\n" + line + "\r" + line + "\r\n";
            std::ofstream(path, std::ios::binary) << input;
            for (auto check : checks)
                EXPECT_EQ(findings_of(path, true, check), findings_of(path, false, check)) << length << fill;
        }
    }
}

#include "box_fault.h"

// Boxes of a name line and up to 90 random pieces, of every speaker kind, read both ways at
// every level the host runs; enough of them reach a limit, and not all of them.
static void expect_fast_boxes_agree(std::span<const char* const> pieces,
                                    std::span<const char* const> nameLines, unsigned seed) {
    std::mt19937 rng(seed);
    int faults = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string box = nameLines[rng() % nameLines.size()];
        size_t count = rng() % 90;
        for (size_t i = 0; i < count; ++i) box += pieces[rng() % pieces.size()];
        for (bool speaker : {false, true}) {
            std::string plain = box_fault(box.data(), box.size(), speaker);
            for (ChunkLevel level : host_chunk_levels())
                EXPECT_EQ(box_fault_fast(level, box.data(), box.size(), speaker), plain) << level << box;
            faults += !plain.empty();
        }
    }
    EXPECT_GT(faults, 1000);
    EXPECT_LT(faults, 39000);
}

// The one-pass reading of a box gives box_fault's answer on boxes near every limit: 22 columns,
// five lines, the name token, breaks of both kinds (also after a lead byte and as the trail byte
// 0x5C), lone CRs and backslashes, and a lead byte at the very end.
TEST(BoxFault, FastReadingAgreesWithThePlainOne) {
    static const char* const kPieces[] = {"a", "a", "a", "\x82\xa0", "\x82\xa0", "\x83\x5c", "NM", "N", "M",
                                          "\r\n", "\\n", "\r", "\\", "\x82", "\x83\\n", " "};
    static const char* const kNoNameLine[] = {""};
    expect_fast_boxes_agree(kPieces, kNoNameLine, 11);
}

// Boxes without a backslash or an N (but in a speaker's name line), which are read line by line: lead bytes as trail bytes
// (0x82 0xE9, 0x81 0x81), a lead byte alone, CRs alone and at the end, lines near 22 bytes.
TEST(BoxFault, BoxesWithoutBackslashOrNameToken) {
    static const char* const kPieces[] = {"a", "\x82\xa0", "\x82\xa0", "\x82\xe9", "\x81\x81", "\xe0\x9f",
                                          "\r\n", "\r\n", "\r", "\x82", "\xb1", " ", "\n"};
    static const char* const kNameLines[] = {"", "NM", "NM\x82\xa0\r\n", "NMa\r\n", "\x82\xa0\r\n", "NM\r"};
    expect_fast_boxes_agree(kPieces, kNameLines, 23);
}

// Scenario lines, speaker lines among them, whose texts hold the bytes the text rules and the
// box reading mark: quotes, runs of slashes, backslashes before n and not (also as the trail byte
// 0x5C), name tokens, CRs alone; short lines and lines of several chunks. The same findings with
// the shortcuts on at every level and off.
TEST(FastRuns, ScenarioTextsMarkedAtEveryLevel) {
    static const char* const kPieces[] = {"/", "//", "///", "\"", "\\n", "\\", "\x83\\n", "\x83\\", "\x82\xa0",
                                          "NM", "N", "a", "\r", "\x82", " ", "\x81\x42"};
    const std::string path = (scratch_dir() / "texts.txt").string();
    const std::vector<ChunkLevel> levels = host_chunk_levels();
    std::mt19937 rng(31);
    for (int round = 0; round < 150; ++round) {
        std::string input;
        size_t lines = rng() % 60;
        for (size_t k = 0; k < lines; ++k) {
            if (rng() % 3 == 0) input += "\t//";
            size_t pieces = rng() % 4 == 0 ? rng() % 200 : rng() % 30;
            for (size_t i = 0; i < pieces; ++i) input += kPieces[rng() % std::size(kPieces)];
            input += rng() % 5 == 0 ? "\r\n\r\n" : "\r\n";
        }
        std::ofstream(path, std::ios::binary) << input;
        Seen plain = findings_of(path, false, check_scenario_file);
        for (ChunkLevel level : levels)
            EXPECT_EQ(findings_of(path, true, check_scenario_file, level), plain) << round << level;
    }
}

// Numbers one after another from 1 over every change in the count of digits and past 9999 (out
// of range), then again from 1 (each used before), as textflow writes them; every 37th frame
// changed in one way from the table (its marker or comment off by one, a comment line, a frame
// that no step takes whole): the same findings on the grid of chunks, off it, in two passes and
// with the shortcuts off.
TEST(FastRuns, MessageNumbersOneAfterAnother) {
    static const char* const kChanges[] = {"", "marker", "comment", "line", "lf", "space"};
    const std::string path = (scratch_dir() / "numbers.mes").string();
    for (const char* change : kChanges) {
        std::string input;
        for (int n = 1; n <= 10012 + 3000; ++n) {
            int number = n <= 10012 ? n : n - 10012;
            bool changed = *change && n % 37 == 0;
            int marker = changed && std::string(change) == "marker" ? number + 1 : number;
            int named = changed && std::string(change) == "comment" ? number + 1 : number;
            char head[64];
            std::snprintf(head, sizeof head, "\r\n%05d:\r\n// MES(%d)\r\n", marker, named);
            input += head;
            if (changed && std::string(change) == "line") input += "// \x8f\xea\x96\xca\r\n";
            if (changed && std::string(change) == "lf") input.back() = ' ';
            if (changed && std::string(change) == "space") input.insert(input.size() - 2, " ");
            input += "\"\x82\xa0" + std::string(n % 70, 'a') + "\"\r\n";
        }
        std::ofstream(path, std::ios::binary) << input;
        expect_sweeps_as_plain(path, change);
    }
}
