#include "single_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The text followed by a block of readable bytes, as lines are.
size_t singles_in(const std::string& text, size_t most) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.resize(text.size() + kSingleBlock, 'a');
    return plain_singles(bytes.data(), most);
}

TEST(PlainSingles, StopsAtTheFirstByteThatIsNoPlainOneByteCharacter) {
    struct Case {
        std::string text;
        size_t most;
        size_t singles;
    };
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
    for (const Case& c : cases) EXPECT_EQ(singles_in(c.text, c.most), c.singles) << c.text << " / " << c.most;
}

// Bytes of every kind at every offset of the blocks, and every limit: the same count as the
// byte-by-byte reference.
TEST(PlainSingles, SameAsByteByByte) {
    std::mt19937 rng(20261221);
    const std::string kinds = std::string("N/\r\" \x80\x81\x9f\xa0\xdf\xe0\xfc\xff\n\t", 15) + "aZ09-.";
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> bytes(64 + kSingleBlock);
        for (unsigned char& b : bytes)
            b = rng() % 4 ? static_cast<unsigned char>('a' + rng() % 26) : kinds[rng() % kinds.size()];
        for (size_t at = 0; at < 64; at += 1 + rng() % 5)
            for (size_t most = 0; at + most <= 64; ++most)
                ASSERT_EQ(plain_singles(bytes.data() + at, most), plain_singles_portable(bytes.data() + at, most))
                    << "round " << round << " at " << at << " most " << most;
    }
}

}  // namespace
