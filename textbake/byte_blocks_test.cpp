#include "byte_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::uint64_t bits_where(const unsigned char* block, std::size_t size, bool (*stop)(unsigned char)) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < size; ++k)
        if (stop(block[k])) bits |= std::uint64_t{1} << k;
    return bits;
}

bool is_text_stop(unsigned char b) { return b == '"' || b == '\\'; }
bool is_outside_stop(unsigned char b) { return b == '"' || b == '/' || b == ':'; }
bool is_cr(unsigned char b) { return b == 0x0D; }

// Every byte value at every place of a block, among neighbours that are stops or lie next to
// them in value (where a carry or borrow between bytes would show), against the bytes read one
// by one.
TEST(ByteBlocksTest, EveryByteAtEveryPlaceIsMarkedAsItIs) {
    const unsigned char neighbours[] = {0x00, 0x0C, 0x0D, 0x21, 0x22, 0x23, 0x2E, 0x2F, 0x3A, 0x5B,
                                        0x5C, 0x7F, 0x80, 0xA2, 0xDC, 0xFF};
    std::mt19937 rng(3);
    std::vector<unsigned char> block(byte_blocks::TEXT_BLOCK);
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < block.size(); ++at) {
            for (unsigned char& b : block) b = neighbours[rng() % sizeof neighbours];
            block[at] = static_cast<unsigned char>(value);
            ASSERT_EQ(byte_blocks::text_stops(block.data()), bits_where(block.data(), block.size(), is_text_stop))
                << "byte " << value << " at " << at;
            byte_blocks::OutsideStops found = byte_blocks::outside_stops(block.data());
            ASSERT_EQ(found.stops, bits_where(block.data(), byte_blocks::OUTSIDE_BLOCK, is_outside_stop))
                << "byte " << value << " at " << at;
            ASSERT_EQ(found.crs, bits_where(block.data(), byte_blocks::OUTSIDE_BLOCK, is_cr))
                << "byte " << value << " at " << at;
        }
    }
}

TEST(ByteBlocksTest, ATextBlockIsCopiedWhole) {
    std::vector<unsigned char> from(byte_blocks::TEXT_BLOCK), to(byte_blocks::TEXT_BLOCK + 2, 0xEE);
    for (std::size_t k = 0; k < from.size(); ++k) from[k] = static_cast<unsigned char>(k * 7 + 1);
    byte_blocks::copy_text_block(to.data() + 1, from.data());
    EXPECT_EQ(to[0], 0xEE);
    EXPECT_EQ(std::vector<unsigned char>(to.begin() + 1, to.end() - 1), from);
    EXPECT_EQ(to.back(), 0xEE);
}

}  // namespace
