#include "char_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "textflow_test_support.h"

namespace {

// The line followed by readable bytes, as lines are, here ones that would pair and stop.
std::vector<unsigned char> padded(const std::string& line) {
    std::vector<unsigned char> bytes(line.begin(), line.end());
    bytes.resize(line.size() + kLineSlack, '\x82');
    bytes.back() = 'N';
    return bytes;
}

// The starts as the layout finds them, a character at a time from `base`, and those of them
// that stop a mixed run, as far as a map reaches.
std::string starts_one_by_one(const std::string& line, size_t base, bool stopsOnly) {
    size_t end = std::min(line.size(), base + kMapBytes);
    std::string marks(end - base, '.');
    for (size_t at = base; at < end;) {
        auto byte = static_cast<unsigned char>(line[at]);
        bool stop = byte == 'N' || byte == '/' || byte == '\r' || byte == '"' || byte == ' ';
        if (!stopsOnly || stop) marks[at - base] = 's';
        bool pair = at + 1 < line.size() && is_char_pair(byte, static_cast<unsigned char>(line[at + 1]));
        at += pair ? 2 : 1;
    }
    return marks;
}

std::string starts_mapped(const std::string& line, size_t base, bool stopsOnly) {
    std::vector<unsigned char> bytes = padded(line);
    CharMap map;
    map_chars(map, bytes.data(), base, line.size());
    EXPECT_EQ(map.end, std::min(line.size(), base + kMapBytes));
    std::string marks(map.end - base, '.');
    for (size_t at = base; at < map.end; ++at) {
        size_t bit = at - base;
        bool stop = (map.stops[bit / 64] >> (bit % 64)) & 1;
        if (char_starts_at(map, at) && (!stopsOnly || stop)) marks[bit] = 's';
        if (stop) {
            EXPECT_TRUE(char_starts_at(map, at)) << "a stop that starts no character at " << at;
        }
    }
    return marks;
}

void expect_mapped_as_read(const std::string& line, size_t base = 0) {
    EXPECT_EQ(starts_mapped(line, base, false), starts_one_by_one(line, base, false))
        << "starts of a line of " << line.size() << " from " << base;
    EXPECT_EQ(starts_mapped(line, base, true), starts_one_by_one(line, base, true))
        << "stops of a line of " << line.size() << " from " << base;
}

// Runs of bytes that could each lead a two-byte character, of every length and parity, and
// across the map's words; the ends of the ranges; bytes that would pair with what lies past
// the line.
TEST(CharMap, StartsAsTheLayoutReadsTheCharacters) {
    const std::vector<std::string> lines = {
        "",
        "a",
        "\x82",
        sj("abc") + " Debian NM\"/x\r\n",
        std::string(7, '\x82') + "a" + std::string(8, '\x82') + "N" + std::string(1, '\x82'),
        "\x81\x40\x9f\xfc\xe0\x7e\xfc\x80\x80\x40\xa0\x82\xfd\x40\x82\x3f\x82\x7f\x82\xfd",
        std::string(63, 'a') + "\x82\xa0" + std::string(62, 'b') + "\x82\xa0",
        std::string(63, '\x82') + "N",
        std::string(64, '\x82') + "N",
        std::string(65, '\x82') + "N",
        std::string(129, '\x88') + "a" + std::string(190, '\x82'),
        std::string(kMapBytes, '\x82'),
        std::string(kMapBytes - 1, '\x82') + "N",
        "x" + std::string(kMapBytes - 1, '\x82'),
        std::string(kMapBytes + 1, '\x82'),  // the map's last character ends past it
    };
    for (const std::string& line : lines) expect_mapped_as_read(line);
    // From any byte: a map read from there, whatever the bytes before it.
    std::string line = std::string(200, '\x82') + "a" + std::string(30, '\x88') + " N";
    for (size_t base = 0; base <= line.size(); ++base) expect_mapped_as_read(line, base);
}

// Lines of random bytes of every value, mostly lead and trail bytes, and of every length.
TEST(CharMap, SameAsOneCharacterAtATime) {
    std::mt19937 rng(20261221);
    const std::string often = std::string("N/\r\" \n\t\x80\xa0\xfd", 10) + "aM";
    for (int round = 0; round < 3000; ++round) {
        std::string line = random_bytes_line(rng, rng() % (3 * kMapBytes), often);
        expect_mapped_as_read(line, line.empty() ? 0 : rng() % line.size());
        if (HasFailure()) return;
    }
}

TEST(CharMap, BlockClassesSameAsByteByByte) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 20000; ++round) {
        unsigned char block[16];
        for (unsigned char& byte : block) byte = static_cast<unsigned char>(round < 16 ? round * 16 + (&byte - block) : rng());
        BlockClasses fast = block_classes(block), portable = block_classes_portable(block);
        ASSERT_EQ(fast.lead, portable.lead) << round;
        ASSERT_EQ(fast.trail, portable.trail) << round;
        ASSERT_EQ(fast.stop, portable.stop) << round;
    }
}

// The searches the mixed run makes on the map, which reaches kMapBytes from its base.
TEST(CharMap, FindsTheNextStopAndTheLastStart) {
    std::string line = "ab" + std::string(70, '\x82') + "ab N" + std::string(kMapBytes, 'c') + "\x88\x9f";
    std::vector<unsigned char> bytes = padded(line);
    CharMap map;
    map_chars(map, bytes.data(), 2, line.size());
    ASSERT_EQ(map.end, 2 + kMapBytes);
    EXPECT_EQ(next_stop(map, 2), 74u);
    EXPECT_EQ(next_stop(map, 74), 74u);
    EXPECT_EQ(next_stop(map, 75), 75u);
    EXPECT_EQ(next_stop(map, 76), map.end);
    EXPECT_EQ(last_start_before(map, 3), 2u);
    EXPECT_EQ(last_start_before(map, 4), 2u);
    EXPECT_EQ(last_start_before(map, 72), 70u);
    EXPECT_EQ(last_start_before(map, 73), 72u);
    EXPECT_EQ(last_start_before(map, map.end), map.end - 1);
    map_chars(map, bytes.data(), 78, line.size());
    EXPECT_EQ(map.end, line.size());
    EXPECT_EQ(next_stop(map, 78), line.size());
    EXPECT_EQ(last_start_before(map, line.size()), line.size() - 2);
}

}  // namespace
