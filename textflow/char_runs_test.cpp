#include "char_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The text followed by a block of readable bytes, as lines are.
std::vector<unsigned char> padded(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.resize(text.size() + kRunBlock, 'a');
    return bytes;
}

struct Case {
    std::string text;
    size_t most;
    size_t count;
};

TEST(CharRuns, SinglesStopAtTheFirstByteThatIsNoPlainOneByteCharacter) {
    const std::vector<Case> cases = {
        {"Debian", 6, 6},
        {"Debian", 3, 3},
        {"abc def", 7, 3},
        {"apt-get/x", 9, 7},
        {"xN", 2, 1},
        {"ab\r\n", 4, 2},
        {"ab\"c", 4, 2},
        {"ab\x82\xa0", 4, 2},
        {"ab\x80", 3, 2},
        {"ab\xb1", 3, 2},
        {"ab\xff", 3, 2},
        {"\t\x01\x7f", 3, 3},  // control bytes and DEL are characters like any other
        {"0123456789abcdefghij", 20, 20},
        {"0123456789abcdefghij", 16, 16},
        {"0123456789abcdefg N", 19, 17},
        {"0123456789abcdef\x82\xa0", 18, 16},
        {"", 0, 0},
        {"Nx", 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain_singles(padded(c.text).data(), c.most), c.count) << c.text << " / " << c.most;
}

// Counts in characters: the two-byte ones from the start, by the ranges of lead and trail bytes.
TEST(CharRuns, PairsEndAtTheFirstCharacterThatIsNoTwoByteOne) {
    const std::vector<Case> cases = {
        {"\x82\xa0\x88\x9f", 2, 2},
        {"\x82\xa0\x88\x9f", 1, 1},
        {"\x81\x40\x9f\xfc\xe0\x7e\xfc\x80", 4, 4},  // the ends of the ranges
        {"\x82\xa0\x80\x40", 2, 1},                  // 0x80 leads nothing
        {"\x82\xa0\xa0\x82", 2, 1},                  // nor does a single-byte kana
        {"\x82\xa0\xfd\x40", 2, 1},
        {"\x82\xa0\x82\x3f", 2, 1},  // 0x3f follows no lead byte
        {"\x82\xa0\x82\x7f", 2, 1},
        {"\x82\xa0\x82\xfd", 2, 1},
        {"a\x82\xa0", 1, 0},
        {"\x82\x82\x82\x82\x82\x82", 3, 3},  // a trail byte that could lead is taken as the trail
        {std::string(40, '\x88'), 20, 20},   // more than one block of them
        {std::string(34, '\x88') + "ab", 18, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain_pairs(padded(c.text).data(), c.most), c.count) << c.most;
}

// Bytes of every value at every offset of the blocks, and every limit: the same counts as the
// references, which take a character at a time.
TEST(CharRuns, SameAsCharacterByCharacter) {
    std::mt19937 rng(20261221);
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> bytes(80 + kRunBlock);
        // Mostly letters, or mostly lead and trail bytes, with bytes of any value between.
        bool wide = round % 2;
        for (unsigned char& b : bytes) {
            unsigned pick = rng() % 8;
            b = pick == 0 ? static_cast<unsigned char>(rng()) :
                wide      ? static_cast<unsigned char>(0x81 + rng() % 30 + (rng() % 2) * 0x40) :
                            static_cast<unsigned char>('a' + rng() % 26);
        }
        for (size_t at = 0; at < 80; at += 1 + rng() % 5) {
            for (size_t most = 0; at + most <= 80; ++most)
                ASSERT_EQ(plain_singles(bytes.data() + at, most), plain_singles_portable(bytes.data() + at, most))
                    << "round " << round << " at " << at << " most " << most;
            for (size_t most = 0; at + 2 * most <= 80; ++most)
                ASSERT_EQ(plain_pairs(bytes.data() + at, most), plain_pairs_portable(bytes.data() + at, most))
                    << "round " << round << " at " << at << " most " << most;
        }
    }
}

}  // namespace
