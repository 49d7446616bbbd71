// When chaincheck finds no error in a scenario, the game shows every box as laid out: textflow's
// output, built by textbake, holds one string per box, each of at most five text lines (a name
// line aside) of at most 22 columns, each of whole characters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chaincheck_state.h"
#include "scratch_dir.h"
#include "sjis_utf8.h"
#include "textflow_driver.h"

namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Scenarios of the pieces the layout treats apart. Narration never holds the name token, so a
// box that starts with "NM" is a speaker's, whose first line is the name line.
struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    std::string wide_char() {
        static const char* const kMarks[] = {"\x81\x42", "\x81\x43", "\x81\x76", "\x81\x41", "\x81\x40"};
        if (below(8) == 0) return kMarks[below(5)];  // 。，」、 and the two-byte space
        if (below(2) == 0) return {'\x82', static_cast<char>(0x60 + below(26))};  // Ａ to Ｚ
        return {'\x82', static_cast<char>(0x9F + below(83))};                     // ぁ to ん
    }

    std::string text(int chars, bool speaker) {
        std::string out;
        for (int i = 0; i < chars; ++i) {
            int pick = below(60);
            if (pick == 0) out += ' ';
            else if (pick == 1) out += '"';
            else if (pick == 2) out += "\\n";
            else if (pick == 3) out += static_cast<char>('0' + below(10));
            else if (pick == 4 && speaker) out += "NM";
            else if (pick == 5) out += '\xb1';  // a one-byte katakana
            else out += wide_char();
        }
        return out;
    }

    int length() {
        int pick = below(20);
        if (pick == 0) return 500 + below(40);
        if (pick < 4) return 40 + below(30);
        return below(40);
    }

    std::string line() {
        std::string out(below(6) == 0 ? below(3) : 0, '\t');
        int kind = below(6);
        if (kind == 0) {
            out += "comment " + text(below(5), false);
        } else if (kind <= 3) {
            out += "//" + text(below(4) == 0 ? below(14) : below(6), false);
            if (below(10) != 0) out += "//";
            if (below(30) == 0) out += text(2, true) + "//";
            out += text(length(), true);
        } else {
            out += wide_char() + text(length(), false);
        }
        int end = below(40);
        return out + (end == 0 ? "\n" : end == 1 ? "\r" : "\r\n");
    }

    std::string scenario() {
        std::string out;
        int lines = 1 + below(12);
        for (int i = 0; i < lines; ++i) out += line();
        if (below(4) == 0 && out.size() >= 2) out.resize(out.size() - 2);  // a last line without its end
        return out;
    }
};

bool has_error(const std::string& path) {
    auto st = std::make_unique<CheckState>();
    st->format = FORMAT_SARIF;  // nothing on the console
    check_scenario_file(*st, path);
    for (const Finding& f : st->findings)
        if (rule_info(f.rule).error) return true;
    for (const auto& count : st->ruleCounts)
        if (count.second > 0 && rule_info(static_cast<Rule>(count.first.second)).error) return true;
    return false;
}

uint32_t word_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

int64_t columns(const std::string& line, bool& whole) {
    int64_t count = 0;
    whole = true;
    for (size_t i = 0; i < line.size();) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            if (i + 1 >= line.size() || !sjis_pair(b, static_cast<unsigned char>(line[i + 1]))) whole = false;
            count += 2, i += 2;
        } else if (b == 'N' && i + 1 < line.size() && line[i + 1] == 'M') {
            count += 10, i += 2;
        } else {
            count += 1, i += 1;
        }
    }
    return count;
}

// The boxes textflow wrote: the count of its headers.
int64_t boxes_written(const std::string& source) {
    int64_t count = 0;
    for (size_t at = source.find("\r\n// MES("); at != std::string::npos; at = source.find("\r\n// MES(", at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(ScenarioProperty, NoErrorMeansEveryBoxFitsTheGame) {
    const auto dir = scratch_dir() / "property";
    std::filesystem::create_directories(dir);
    const std::string scenario = (dir / "s.txt").string(), source = (dir / "s.mes").string(),
                      table = (dir / "s.bin").string();
    Generator gen(20261221);
    int clean = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = gen.scenario();
        write_bytes(scenario, text);
        if (has_error(scenario)) continue;
        ++clean;
        SCOPED_TRACE(text);
        format_scenario(scenario, source);
        std::string bake = std::string("\"") + TEXTBAKE_PROGRAM + "\" -i \"" + source + "\" -o \"" + table +
                           "\" > \"" + (dir / "bake.log").string() + "\"";
        ASSERT_EQ(std::system(bake.c_str()), 0);
        std::string mes = read_bytes(source), bin = read_bytes(table);
        int64_t boxes = boxes_written(mes);
        const size_t data = 4 + 4 * 10000;
        ASSERT_GE(bin.size(), data);
        // One string per box: entry k for box k, rising, and as many NULs as boxes.
        int64_t nuls = 0;
        for (size_t i = data; i < bin.size(); ++i) nuls += bin[i] == '\0';
        ASSERT_EQ(nuls, boxes);
        uint32_t previous = 0;
        for (int64_t k = 1; k <= boxes; ++k) {
            uint32_t offset = word_at(bin, 4 + 4 * static_cast<size_t>(k));
            ASSERT_TRUE(k == 1 ? offset == 0 : offset > previous) << "box " << k;
            previous = offset;
            std::string box(bin.c_str() + data + offset);
            bool speaker = box.compare(0, 2, "NM") == 0;
            std::vector<std::string> lines;
            for (size_t start = 0;;) {
                size_t end = box.find("\r\n", start);
                lines.push_back(box.substr(start, end == std::string::npos ? std::string::npos : end - start));
                if (end == std::string::npos) break;
                start = end + 2;
            }
            ASSERT_LE(lines.size() - (speaker ? 1 : 0), 5u) << "box " << k;
            for (size_t i = speaker ? 1 : 0; i < lines.size(); ++i) {
                bool whole;
                EXPECT_LE(columns(lines[i], whole), 22) << "box " << k << " line " << i;
                EXPECT_TRUE(whole) << "box " << k << " line " << i;
            }
        }
    }
    // The generator must give clean scenarios, or the property says nothing.
    EXPECT_GT(clean, 100);
}
