// The scenario check's shortcuts against its plain steps: the byte scan of whole spans of the
// input's buffer against the scan of each piece, and the reading of boxes from the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "box_fault.h"
#include "box_read.h"
#include "chaincheck_state.h"
#include "message_header.h"
#include "scratch_dir.h"

namespace {

using Seen = std::vector<std::tuple<int64_t, int64_t, int, std::string, std::string, bool>>;

struct Switches {
    bool fastRuns = true;
    bool spans = true;
};

// The findings in the order the report shows them (a stable sort by line and column), then the
// counts per rule and the UTF-8 guess.
Seen scenario_findings(const std::string& path, Switches on, ChunkLevel level = best_chunk_level()) {
    auto st = std::make_unique<CheckState>();
    st->fastRuns = on.fastRuns;
    st->scenarioSpans = on.spans;
    st->chunkLevel = level;
    check_scenario_file(*st, path);
    std::stable_sort(st->findings.begin(), st->findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    Seen seen;
    for (const Finding& f : st->findings)
        seen.emplace_back(f.line, f.column, f.rule, f.text, f.lineBytes, f.haveLine);
    for (const auto& count : st->ruleCounts) seen.emplace_back(count.second, 0, count.first.second, "", "", false);
    seen.emplace_back(st->looksUtf8[path], 0, -1, "", "", false);
    return seen;
}

// Scenario lines of the bytes every rule looks at: speaker lines, comments, quotes, name tokens,
// backslashes, lone CRs and LFs, bad bytes and NULs, lines over 1023 bytes (read in pieces, some
// ending in a CR or a lead byte that read_line hands back) and inputs over one read block.
std::string random_scenario(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "\x82\xa0", "\x82\xa0\x82\xa2", "a", " ", "\t//", "//", "\"", "\\n", "\\", "NM", "\r", "\n", "\x80",
        "\x82", "\x83\x5c", "\xb1", "\x81\x42", "==", "\xef\xbc\xa1", "\xe3\x81\x82", "label x"};
    std::string out;
    size_t lines = rng() % 6 == 0 ? 3000 + rng() % 3000 : rng() % 80;
    for (size_t k = 0; k < lines; ++k) {
        if (rng() % 3 == 0) out += "\t//";
        size_t pieces = rng() % 40 == 0 ? 400 + rng() % 800 : rng() % 40;
        for (size_t i = 0; i < pieces; ++i) {
            size_t pick = rng() % (std::size(kPieces) + 1);
            if (pick == std::size(kPieces))
                out += '\0';
            else if (rng() % 4 != 0 || pick < 4)
                out += kPieces[pick];
            else
                out += kPieces[0];
        }
        out += rng() % 7 == 0 ? "\r\n\r\n" : "\r\n";
    }
    return out;
}

// The boxes of an output as the box-by-box reading takes them: the text of each, or fewer than
// `count` when the output is not boxes as the layout writes them (that reading then stops).
std::vector<std::string> plain_boxes(const std::string& out, int64_t count) {
    std::vector<std::string> texts;
    size_t at = 0;
    for (int64_t k = 0; k < count; ++k) {
        if (out.compare(at, 2, "\r\n") != 0) break;
        size_t close = out.find(")\r\n", at + 2);
        if (close == std::string::npos) break;
        at = close + 3;
        if (at >= out.size() || out[at] != '"') break;
        close = out.find('"', at + 1);
        if (close == std::string::npos || out.compare(close + 1, 2, "\r\n") != 0) break;
        texts.push_back(out.substr(at + 1, close - at - 1));
        at = close + 3;
    }
    return texts;
}

// The output of `count` boxes from message `first` on, the texts made of `pieces`, now and then
// a header or a frame that is not the layout's.
std::string random_boxes(std::mt19937& rng, int64_t first, int64_t count, bool speaker,
                         std::span<const char* const> pieces) {
    std::string out;
    MessageHeader header;
    build_header(header, first);
    for (int64_t k = 0; k < count; ++k) {
        std::string head(header.text, header.size);
        if (rng() % 60 == 0) head[rng() % head.size()] = "9)\r\"a"[rng() % 5];
        out += head;
        out += '"';
        if (speaker) out += rng() % 8 == 0 ? "NM\x83\x5c\x83\x89\r\n" : "NM\x83\x7e\x83\x69\x83\x67\r\n";
        size_t n = rng() % 3 == 0 ? rng() % 120 : rng() % 40;
        for (size_t i = 0; i < n; ++i) out += pieces[rng() % pieces.size()];
        out += rng() % 80 == 0 ? "\"\r" : "\"\r\n";
        count_header_up(header);
    }
    if (rng() % 30 == 0) out += "\r\n";
    return out;
}

}  // namespace

// The output's masks are the same at every level the host runs, for every length and at every
// offset (the last bytes short of a chunk are read without a byte past them).
TEST(BoxRead, MasksAtEveryLevel) {
    std::mt19937 rng(5);
    static const unsigned char kBytes[] = {'"', '\r', '\n', '\\', 'N', 'n', 'M', ')', '(', 0x80, 0x81, 0x9f, 0xa0,
                                           0xdf, 0xe0, 0xfc, 0xfd, 0x00, 'a', 0x22 + 1};
    for (int round = 0; round < 3000; ++round) {
        size_t size = rng() % 300;
        size_t offset = rng() % 64;
        std::vector<unsigned char> bytes(offset + size);
        for (auto& b : bytes) b = rng() % 3 ? kBytes[rng() % std::size(kBytes)] : static_cast<unsigned char>(rng());
        std::vector<OutputMasks> plain(marks_words(size) + 1), fast(marks_words(size) + 1);
        output_masks(CHUNKS_PORTABLE, bytes.data() + offset, size, plain.data());
        for (ChunkLevel level : host_chunk_levels()) {
            output_masks(level, bytes.data() + offset, size, fast.data());
            for (size_t w = 0; w < marks_words(size); ++w) {
                const OutputMasks& a = plain[w];
                const OutputMasks& b = fast[w];
                EXPECT_EQ(std::tie(a.quote, a.cr, a.lf, a.backslash, a.name, a.lead, a.paren),
                          std::tie(b.quote, b.cr, b.lf, b.backslash, b.name, b.lead, b.paren))
                    << level << " " << size << " " << w;
            }
        }
    }
}

// Boxes read in one pass only where the box-by-box reading takes every box and box_fault finds
// nothing in any, at every level: texts near 22 columns and five lines, name tokens, breaks of
// both kinds (also after a lead byte, and the trail byte 0x5C before n), lone CRs and LFs,
// quotes in a text, headers not the layout's, long outputs of many boxes.
TEST(BoxRead, OnePassOnlyWhereNothingIsFound) {
    static const char* const kPieces[] = {"\x82\xa0", "\x82\xa0", "\x82\xa0\x82\xa2", "a", "aaaa", "\x82\xe9",
                                          "\x81\x81", "\r\n", "\r\n", "\r\n", "NM", "N", "\x83\x5c", "\\n",
                                          "\x83\\n", "\\", "\r", "\n", "\x82", "\"", " ", "\xb1"};
    std::mt19937 rng(9);
    int fits = 0, clean = 0;
    for (int round = 0; round < 40000; ++round) {
        bool speaker = rng() % 2;
        int64_t first = rng() % 5 == 0 ? 9990 + rng() % 20 : 1 + rng() % 200;
        int64_t count = rng() % 8 == 0 ? 1 + rng() % 40 : 1 + rng() % 3;
        std::string out = random_boxes(rng, first, count, speaker, kPieces);
        std::vector<std::string> texts = plain_boxes(out, count);
        bool found = false;
        for (const std::string& text : texts) found |= !box_fault(text.data(), text.size(), speaker).empty();
        bool nothing = !found && static_cast<int64_t>(texts.size()) == count;
        clean += nothing;
        for (ChunkLevel level : host_chunk_levels()) {
            bool fit = boxes_fit(level, out.data(), out.size(), count, speaker);
            EXPECT_TRUE(!fit || nothing) << level << " " << speaker << " " << out;
            fits += fit;
        }
    }
    // Most boxes that fit are read in one pass.
    EXPECT_GT(fits, clean * static_cast<int>(host_chunk_levels().size()) / 2);
    EXPECT_GT(clean, 2000);
}

// The scan of whole spans finds what the scan of each piece finds, in the order the report
// shows them, with the shortcuts on at every level and off.
TEST(ScenarioSpans, SameFindingsAsThePieceByPieceScan) {
    const std::string path = (scratch_dir() / "scenario_spans.txt").string();
    const std::vector<ChunkLevel> levels = host_chunk_levels();
    std::mt19937 rng(16);
    for (int round = 0; round < 60; ++round) {
        std::ofstream(path, std::ios::binary) << random_scenario(rng);
        Seen reference = scenario_findings(path, {false, false});
        EXPECT_EQ(scenario_findings(path, {false, true}), reference) << round;
        for (ChunkLevel level : levels) {
            EXPECT_EQ(scenario_findings(path, {true, true}, level), reference) << round << " " << level;
            EXPECT_EQ(scenario_findings(path, {true, false}, level), reference) << round << " " << level;
        }
    }
}

// A line that ends in half a character is found wherever it ends, also on the first byte of a
// chunk, with its lead byte the last of the chunk before: boxes of every length put the end of
// the last one at every place of a chunk.
TEST(BoxRead, HalfCharacterAtEveryPlace) {
    for (int64_t before = 0; before < 40; ++before) {
        for (size_t length = 1; length <= 21; ++length) {
            for (bool speaker : {false, true}) {
                std::string out;
                MessageHeader header;
                build_header(header, 1);
                for (int64_t k = 0; k <= before; ++k) {
                    out.append(header.text, header.size);
                    out += speaker ? "\"NMa\r\n" : "\"";
                    out += k < before ? "ab" : std::string(length - 1, 'a') + "\x82";
                    out += "\"\r\n";
                    count_header_up(header);
                }
                for (ChunkLevel level : host_chunk_levels()) {
                    EXPECT_FALSE(boxes_fit(level, out.data(), out.size(), before + 1, speaker))
                        << level << " " << before << " " << length;
                }
            }
        }
    }
}
