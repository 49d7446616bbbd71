// The scenario check's shortcuts against its plain steps: the byte scan of whole spans of the
// input's buffer against the scan of each piece, and the reading of boxes from the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "chaincheck_state.h"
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

}  // namespace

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
