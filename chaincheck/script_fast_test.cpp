// The script check's fast token cut and its name table, each against its reference: the byte
// steps of the compiler's reader, and blocks that keep their names to the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chaincheck_state.h"
#include "scratch_dir.h"
#include "script_scopes.h"
#include "script_source.h"
#include "script_token_list.h"

namespace {

// Everything a run leaves: the findings with their lines and include chains, and the counts.
std::string script_findings(const std::string& path, bool fastRuns, bool largePages = true,
                            bool scriptChunks = true, ChunkLevel level = best_chunk_level()) {
    auto st = std::make_unique<CheckState>();
    st->fastRuns = fastRuns;
    st->largePages = largePages;
    st->scriptChunks = scriptChunks;
    st->chunkLevel = level;
    check_script_file(*st, path);
    std::string seen;
    for (const Finding& f : st->findings) {
        seen += std::to_string(f.rule) + " " + f.file + ":" + std::to_string(f.line) + ":" +
                std::to_string(f.column) + " " + f.text + "\n[" + f.lineBytes + "]\n";
        for (const IncludeSite& s : f.includedFrom)
            seen += "  from " + s.file + ":" + std::to_string(s.line) + ":" + std::to_string(s.column) + "\n";
    }
    for (const auto& count : st->ruleCounts)
        seen += count.first.first + " rule " + std::to_string(count.first.second) + ": " +
                std::to_string(count.second) + "\n";
    return seen;
}

// A script of the compiler's statements and of the bytes its reader treats apart: comments
// cut into words, strings over CR LF, 0x5C and brace trail bytes, lone lead bytes and CRs,
// strings and words over their limits, blocks and strings left open, includes of `others`.
std::string random_script(std::mt19937& rng, const std::vector<std::string>& others) {
    static const char* const kPieces[] = {
        "{", "}", "(", ")", ",", " ", "\t", "\n", "\r\n", "\r", "//", "/*", "*/", "*", "/",
        "label(s1)\n", "label(sA)\n", "label(x)\n", "label(", "#define k 1\n", "#define k 0\n",
        "#define j k\n", "#comm SAY 1\n", "#if k\n", "#if j\n", "#if z\n", "#if 0\n", "#if 1\n",
        "#else\n", "#endif\n", "#mess 3 \"text\"\n", "SAY(k, \"a\x83\x5c\", %2)\n", "SAY(1 2)\n",
        "\"\x83\x5c\"", "\"\x95\x5c\x8e\xa6\"", "\"two\r\nlines\"", "\"", "\x83\x5c\x83\x7b", "\x82\xa0",
        "\x82", "\x82 ", "\xb1", "\xfd", "a/**/b", "k/*x*//y", "/**//", "12", "-3", "%", "#", "\x1a"};
    std::string out;
    size_t pieces = rng() % 200;
    for (size_t i = 0; i < pieces; ++i) {
        size_t pick = rng() % (std::size(kPieces) + 3);
        if (pick == std::size(kPieces)) {
            if (!others.empty()) out += "#include \"" + others[rng() % others.size()] + "\"\n";
        } else if (pick == std::size(kPieces) + 1) {
            // Strings about the limits, a CR LF counting one byte.
            static const size_t kLengths[] = {998, 999, 1000, 1001, 9997, 9998, 9999};
            std::string body(kLengths[rng() % std::size(kLengths)], 'q');
            if (rng() % 2) body.replace(body.size() / 2, 1, "\r\n");
            if (rng() % 4 == 0) out += "\"" + body + "\"";
        } else if (pick == std::size(kPieces) + 2) {
            out += std::string(rng() % 300, rng() % 2 ? 'w' : '\x5c');
        } else if (pick != std::size(kPieces) - 1 || rng() % 8 == 0) {
            out += kPieces[pick];
        }
    }
    return out;
}

// A script as writers keep them, of ordinary lines over many chunks (commands, defines, labels,
// blocks, comments of both kinds and strings over chunk ends, words about their limit, CR LF or
// LF), with now and then a piece of random_script's, and endings the compiler treats apart: a
// word or a comment at the very end, a string left open.
std::string ordinary_script(std::mt19937& rng, const std::vector<std::string>& others) {
    static const char* const kLines[] = {
        "#define k%d 12  // a constant\n", "#define j%d k%d\n", "label(l%d)\n", "label(s%d)\n", "{\n", "}\n",
        "SAY(k%d, \"line [%d]\", %%2)\n", "GOTO(l%d, -%d)\n", "#if k%d\n", "#if 0\n", "#else\n", "#endif\n",
        "/* a note on %d\n   over lines */\n", "// just a note %d\n", "#mess %d \"text\"\n", "WAIT(%d,%d)/* pause */\n",
        "SET(a,b)//x\n", "\t\t  \n", "F(\"a \x82\xa0 string\")\n", "/* \x82\xa0 */ X(%d)\n"};
    std::string out;
    const bool crLf = rng() % 2;
    size_t lines = rng() % 300;
    for (size_t i = 0; i < lines; ++i) {
        unsigned pick = rng() % 100;
        std::string line;
        if (pick < 80) {
            char text[200];
            std::snprintf(text, sizeof text, kLines[rng() % std::size(kLines)], static_cast<int>(rng() % 50),
                          static_cast<int>(rng() % 50));
            line = text;
        } else if (pick < 85) {
            line = std::string(250 + rng() % 10, 'w') + (rng() % 2 ? " " : "(") + "\n";  // about the word limit
        } else if (pick < 89) {
            line = "T(\"" + std::string(rng() % 200, 's') + "\")\n";
        } else if (pick < 92) {
            line = "/*" + std::string(rng() % 200, rng() % 2 ? '*' : '/') + "*/" + (rng() % 4 ? "\n" : "/");
        } else if (pick < 94 && !others.empty()) {
            line = "#include \"" + others[rng() % others.size()] + "\"\n";
        } else {
            line = random_script(rng, {}).substr(0, 1 + rng() % 16);
        }
        if (crLf) {
            for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 2))
                line.replace(at, 1, "\r\n");
        }
        out += line;
    }
    static const char* const kEnds[] = {"", "word", "word//", "word// note", "w /* open", "\"open", "x\r", "k\x1a y"};
    // A word before a line comment that runs over the last chunks to the end is lost.
    if (rng() % 4 == 0) return out + "word//" + std::string(64 + rng() % 200, 'c');
    return out + kEnds[rng() % std::size(kEnds)];
}

}  // namespace

// The fast cut gives the byte steps' tokens, text and place, one for one.
TEST(ScriptFastCut, SameTokensAsTheByteSteps) {
    std::mt19937 rng(17);
    for (int round = 0; round < 3000; ++round) {
        std::string input = random_script(rng, {"inc.scr"});
        ASSERT_EQ(script_token_list(input.data(), input.size(), true),
                  script_token_list(input.data(), input.size(), false)) << round << ": " << input;
    }
}

// The cut ahead from chunks, at every level the host runs, gives the tokens of the cut of one
// token at a time and of the byte steps.
TEST(ScriptChunkCut, SameTokensAtEveryLevel) {
    std::mt19937 rng(23);
    for (int round = 0; round < 4000; ++round) {
        std::string input = round % 2 ? random_script(rng, {"inc.scr"}) : ordinary_script(rng, {"inc.scr"});
        const std::string want = script_token_list(input.data(), input.size(), false);
        ASSERT_EQ(script_token_list(input.data(), input.size(), true, false, CHUNKS_PORTABLE), want) << round;
        for (ChunkLevel level : host_chunk_levels())
            ASSERT_EQ(script_token_list(input.data(), input.size(), true, true, level), want)
                << round << " at level " << level << ": " << input;
    }
}

// With the cut ahead and the scan of plain ASCII files passed over, at every level, a script
// and its includes give the findings of each token cut on its own (an include that ends with a
// lone lead byte makes the including file's next byte its trail).
TEST(ScriptChunkCut, SameFindingsAtEveryLevel) {
    const std::string main = (scratch_dir() / "chunk_main.scr").string();
    const std::vector<std::string> includes = {(scratch_dir() / "chunk_a.scr").string(),
                                               (scratch_dir() / "chunk_b.scr").string()};
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        std::string input = ordinary_script(rng, includes);
        std::ofstream(main, std::ios::binary) << input;
        std::ofstream(includes[0], std::ios::binary) << ordinary_script(rng, {includes[1]}) << (round % 3 ? "" : "\x82");
        std::ofstream(includes[1], std::ios::binary) << (round % 4 ? ordinary_script(rng, {}) : random_script(rng, {}));
        const std::string want = script_findings(main, true, true, false);
        for (ChunkLevel level : host_chunk_levels())
            ASSERT_EQ(script_findings(main, true, true, true, level), want) << round << " at level " << level << ": " << input;
    }
}

// The fast cut finds what the byte steps find, in every file of a script and its includes.
TEST(ScriptFastCut, SameFindingsAsTheByteSteps) {
    const std::string main = (scratch_dir() / "cut_main.scr").string();
    const std::vector<std::string> includes = {(scratch_dir() / "cut_a.scr").string(),
                                               (scratch_dir() / "cut_b.scr").string()};
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        // The first include includes the second; now and then the second the first, a cycle
        // that goes too deep.
        std::string input = random_script(rng, includes);
        std::ofstream(main, std::ios::binary) << input;
        std::ofstream(includes[0], std::ios::binary) << random_script(rng, {includes[1]});
        std::ofstream(includes[1], std::ios::binary) << random_script(rng, round % 10 ? std::vector<std::string>{} : includes);
        EXPECT_EQ(script_findings(main, true), script_findings(main, false)) << round << ": " << input;
    }
}

// Scripts large enough to be read into large pages find what they find in ordinary memory: the
// line of a finding near the end, the includes, the bytes scanned. (The byte steps would take
// long on megabytes; the fast cut is checked against them above.)
TEST(ScriptFastCut, LargePagesFindWhatOrdinaryMemoryFinds) {
    const std::string main = (scratch_dir() / "large_main.scr").string();
    const std::string include = (scratch_dir() / "large_inc.scr").string();
    std::mt19937 rng(31);
    for (int round = 0; round < 3; ++round) {
        std::string input;
        while (input.size() < kLargePage + 4096) input += random_script(rng, {include}) + "\n}\n";
        std::ofstream(main, std::ios::binary) << input << "\n#if late\n\"open";
        std::ofstream(include, std::ios::binary) << random_script(rng, {});
        EXPECT_EQ(script_findings(main, true, true), script_findings(main, true, false)) << round;
    }
}

// Blocks whose names leave the table when they close answer every look-up as blocks that keep
// them all, checked against plain maps: look-ups from the open blocks as the script goes, and
// from kept blocks at the end, in enough names to grow the table and crowd its slots.
TEST(ScriptScopes, DroppingClosedBlocksChangesNoLookUp) {
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        ScriptScopes dropping, keeping;
        start_scopes(dropping, true);
        start_scopes(keeping, false);
        std::vector<std::map<std::string, uint16_t>> model(1);
        std::vector<size_t> parents = {SIZE_MAX}, keptModel;
        std::vector<uint32_t> keptDropping, keptKeeping;
        size_t current = 0;
        std::vector<std::string> names;
        for (int i = 0; i < 600; ++i) names.push_back("n" + std::to_string(i % (round % 2 ? 40 : 600)));
        auto model_lookup = [&](size_t scope, const std::string& name) -> int {
            for (; scope != SIZE_MAX; scope = parents[scope]) {
                auto it = model[scope].find(name);
                if (it != model[scope].end()) return it->second;
            }
            return -1;
        };
        auto table_lookup = [](const ScriptScopes& sc, uint32_t scope, const std::string& name) -> int {
            uint32_t found = lookup_name(sc, scope, name);
            return found == kNoName ? -1 : sc.names[found].value;
        };
        for (int step = 0; step < 3000; ++step) {
            unsigned op = rng() % 16;
            const std::string& name = names[rng() % names.size()];
            if (op < 2) {
                open_scope(dropping);
                open_scope(keeping);
                model.emplace_back();
                parents.push_back(current);
                current = model.size() - 1;
            } else if (op < 4) {
                close_scope(dropping);
                close_scope(keeping);
                if (current != 0) current = parents[current];
            } else if (op < 10) {
                auto value = static_cast<uint16_t>(rng());
                bool addedDropping, addedKeeping;
                add_name(dropping, name, value, false, nullptr, 0, addedDropping);
                add_name(keeping, name, value, false, nullptr, 0, addedKeeping);
                bool addedModel = model[current].emplace(name, value).second;
                ASSERT_EQ(addedDropping, addedModel);
                ASSERT_EQ(addedKeeping, addedModel);
            } else if (op < 15) {
                int want = model_lookup(current, name);
                ASSERT_EQ(table_lookup(dropping, dropping.current, name), want);
                ASSERT_EQ(table_lookup(keeping, keeping.current, name), want);
            } else {
                keep_scope(dropping, dropping.current);
                keptDropping.push_back(dropping.current);
                keptKeeping.push_back(keeping.current);
                keptModel.push_back(current);
            }
        }
        for (size_t k = 0; k < keptModel.size(); ++k)
            for (const std::string& name : names) {
                int want = model_lookup(keptModel[k], name);
                ASSERT_EQ(table_lookup(dropping, keptDropping[k], name), want);
                ASSERT_EQ(table_lookup(keeping, keptKeeping[k], name), want);
            }
    }
}
