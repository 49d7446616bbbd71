#include "line_masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bit_words.h"
#include "textflow_test_support.h"

namespace {

// The line followed by readable bytes, as lines are, here ones that would pair and count, the
// first of them one that would end a pair apart or the text; further on spaces, places apart and
// CRs too, which blocks that reach past the line must not mark.
std::vector<unsigned char> padded(const std::string& line) {
    std::vector<unsigned char> bytes(line.begin(), line.end());
    bytes.resize(line.size() + kLineSlack, '\x82');
    bytes[line.size()] = static_cast<unsigned char>("M/\n"[line.size() % 3]);
    constexpr char kPast[] = "\x82\x82 \"\rNM//\x82\x40";
    for (size_t k = line.size() + 8; k < bytes.size(); ++k) bytes[k] = static_cast<unsigned char>(kPast[k % 11]);
    bytes.back() = ' ';
    return bytes;
}

// A mark a byte from `base`, as the layout reads the characters one at a time: 'p' starts a
// two-byte character, 's' a one-byte one, '.' a second byte; then whether each is a space and
// whether it is a place apart (or a CR); then where the text ends and whether a place apart
// comes before.
std::string marks_one_by_one(const std::string& line, size_t base, bool separators) {
    std::string marks;
    for (size_t at = base; at < line.size();) {
        auto byte = static_cast<unsigned char>(line[at]);
        bool pair = at + 1 < line.size() && is_char_pair(byte, static_cast<unsigned char>(line[at + 1]));
        marks += pair ? "p." : "s";
        at += pair ? 2 : 1;
    }
    marks += '|';
    for (size_t at = base; at < line.size(); ++at) marks += line[at] == ' ' ? 'w' : '-';
    marks += '|';
    bool lineEnd = line.size() >= base + 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
    size_t textEnd = lineEnd ? line.size() - 2 : line.size();
    bool clean = true;
    for (size_t at = base; at < line.size(); ++at) {
        char byte = line[at], next = at + 1 < line.size() ? line[at + 1] : '\0';
        bool apart = byte == '"' || byte == '\r' || (byte == 'N' && next == 'M') ||
                     (separators && byte == '/' && next == '/');
        marks += apart ? 'a' : '-';
        if (apart && at < textEnd) clean = false;
    }
    return marks + '|' + std::to_string(textEnd - base) + (clean ? " clean" : "");
}

std::string marks_masked(const std::string& line, size_t base, bool separators, MaskBlocks blocks) {
    std::vector<unsigned char> bytes = padded(line);
    LineMasks masks;
    mask_line(masks, bytes.data(), base, line.size(), separators, blocks);
    EXPECT_EQ(masks.base, base);
    EXPECT_EQ(masks.length, line.size() - base);
    std::string marks;
    for (size_t bit = 0; bit < masks.length; ++bit) {
        bool start = mask_bit(masks.starts, bit), pair = mask_bit(masks.pairs, bit);
        EXPECT_TRUE(start || !pair) << "a two-byte character that starts no character at " << bit;
        marks += pair ? 'p' : start ? 's' : '.';
    }
    marks += '|';
    for (size_t bit = 0; bit < masks.length; ++bit) marks += mask_bit(masks.spaces, bit) ? 'w' : '-';
    marks += '|';
    for (size_t bit = 0; bit < masks.length; ++bit) marks += mask_bit(masks.apart, bit) ? 'a' : '-';
    // Nothing past the line, up to the spare word that windows read.
    for (size_t bit = masks.length; bit < 64 * kMaskWords; ++bit) {
        bool any = mask_bit(masks.starts, bit) || mask_bit(masks.pairs, bit) || mask_bit(masks.spaces, bit) ||
                   mask_bit(masks.apart, bit);
        if (bit < 64 * ((masks.length + 63) / 64 + 1) && any) {
            ADD_FAILURE() << "a bit past the line at " << bit;
            break;
        }
    }
    return marks + '|' + std::to_string(masks.textEnd) + (masks.clean ? " clean" : "");
}

void expect_masked_as_read(const std::string& line, size_t base = 0) {
    for (bool separators : {false, true}) {
        std::string expected = marks_one_by_one(line, base, separators);
        // The widest blocks are the 16-byte ones where the processor has no wider.
        for (MaskBlocks blocks : {MASK_BLOCKS_WIDEST, MASK_BLOCKS_16, MASK_BLOCKS_PORTABLE})
            EXPECT_EQ(marks_masked(line, base, separators, blocks), expected)
                << "blocks " << blocks << ", separators " << separators << ", a line of " << line.size()
                << " from " << base;
    }
}

// Runs of bytes that could each lead a two-byte character, of every length and parity and across
// the words; the ends of the ranges; a last byte that would pair with what lies past the line;
// the longest line.
TEST(LineMasks, CharactersAsTheLayoutReadsThem) {
    const std::vector<std::string> lines = {
        "",
        "a",
        "\x82",
        sj("abc") + " Debian NM\"/x\r\n",
        std::string(7, '\x82') + "a" + std::string(8, '\x82') + "N" + std::string(1, '\x82'),
        "\x81\x40\x9f\xfc\xe0\x7e\xfc\x80\x80\x40\xa0\x82\xfd\x40\x82\x3f\x82\x7f\x82\xfd",
        "\x80\x40\xa0\x40\xdf\x40\xfd\x40\x81\x7f\x81\xfc\x81\xfd",
        std::string(63, 'a') + "\x82\xa0" + std::string(62, 'b') + "\x82\xa0",
        std::string(63, '\x82') + "N",
        std::string(64, '\x82') + "N",
        std::string(65, '\x82'),
        std::string(129, '\x88') + "a" + std::string(190, '\x82'),
        std::string(kMaskBytes - 1, '\x82'),
        "x" + std::string(kMaskBytes - 2, '\x82'),
        std::string(kMaskBytes / 2, ' ') + std::string(kMaskBytes / 2 - 1, 'N'),
        // Pairs apart and line ends: across blocks and words, after the text's end, a pair's
        // first byte last in the line (its second byte past it does not count).
        "NM//\"\r\n",
        std::string(15, 'a') + "NM" + std::string(14, 'b') + "//" + std::string(31, 'c') + "\r\n" + "NM",
        std::string(63, 'a') + "\r\n" + std::string(20, 'b') + "\r\nNM",
        std::string(100, 'a') + "\"" + std::string(40, 'b') + "\r\n",
        std::string(127, 'a') + "\r",
        std::string(64, 'a') + "N",
        "ab/",
        "\"",
        "NNMM///N\rM\n\r\r\n",
    };
    for (const std::string& line : lines) expect_masked_as_read(line);
    std::string line = std::string(200, '\x82') + "a" + std::string(30, '\x88') + " N";
    for (size_t base = 0; base <= line.size(); ++base) expect_masked_as_read(line, base);
}

// Lines of random bytes of every value, mostly lead and trail bytes, of every length.
TEST(LineMasks, SameAsOneCharacterAtATime) {
    std::mt19937 rng(20261223);
    const std::string often = std::string("N/\r\" \n\t\x80\xa0\xfd\x7f", 11) + "aM";
    for (int round = 0; round < 3000; ++round) {
        std::string line = random_bytes_line(rng, rng() % kMaskBytes, often);
        expect_masked_as_read(line, line.empty() ? 0 : rng() % line.size());
        if (HasFailure()) return;
    }
}

TEST(LineMasks, BlockMasksSameAsByteByByte) {
    std::mt19937 rng(20261224);
    for (int round = 0; round < 20000; ++round) {
        unsigned char block[17];
        for (unsigned char& byte : block) {
            auto k = static_cast<unsigned>(&byte - block);
            // Then random bytes, in some rounds from those that make pairs apart and line ends.
            byte = static_cast<unsigned char>(round < 256    ? round + k * 7
                                              : round % 3 == 0 ? "NM/\"\r\n\x82 "[rng() % 8]
                                                               : rng());
        }
        bool separators = round % 2;
        BlockMasks fast = block_masks(block, separators), portable = block_masks_portable(block, separators);
        ASSERT_EQ(fast.couldPair, portable.couldPair) << round;
        ASSERT_EQ(fast.space, portable.space) << round;
        ASSERT_EQ(fast.apart, portable.apart) << round;
    }
}

}  // namespace

// The masks' sums with carry, by the processor's instruction where there is one, against the sum
// of two compares, at the edges of the carry and on random words.
TEST(LineMasks, SumWithCarrySameAsPortable) {
    const std::uint64_t edges[] = {0, 1, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF};
    std::mt19937_64 rng(5);
    std::vector<std::uint64_t> words(std::begin(edges), std::end(edges));
    for (int k = 0; k < 200; ++k) words.push_back(rng());
    for (std::uint64_t a : words)
        for (std::uint64_t b : words)
            for (bool carryIn : {false, true}) {
                bool fast = carryIn, portable = carryIn;
                ASSERT_EQ(add_with_carry(a, b, fast), add_with_carry_portable(a, b, portable)) << a << " " << b;
                ASSERT_EQ(fast, portable) << a << " " << b << " " << carryIn;
            }
}
