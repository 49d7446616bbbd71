#include "script_chunks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Every level sorts every byte value, at every place in the chunk, as the byte-at-a-time one.
TEST(ScriptChunks, EveryLevelSortsAsThePortableOne) {
    std::mt19937 rng(5);
    unsigned char bytes[kChunk];
    for (int round = 0; round < 3000; ++round) {
        for (unsigned char& b : bytes) {
            auto at = static_cast<unsigned>(&b - bytes);
            // The byte values in order first, then random ones, then mostly ASCII punctuation.
            b = static_cast<unsigned char>(round < 4 ? round * 64 + at : round % 2 ? rng() : 0x20 + rng() % 0x60);
        }
        ScriptChunk want;
        script_chunk_sorter(CHUNKS_PORTABLE)(bytes, want);
        for (ChunkLevel level : host_chunk_levels()) {
            ScriptChunk got;
            script_chunk_sorter(level)(bytes, got);
            EXPECT_EQ(got.word, want.word) << level;
            EXPECT_EQ(got.number, want.number) << level;
            EXPECT_EQ(got.blank, want.blank) << level;
            EXPECT_EQ(got.lf, want.lf) << level;
            EXPECT_EQ(got.cr, want.cr) << level;
            EXPECT_EQ(got.delimiter, want.delimiter) << level;
            EXPECT_EQ(got.quote, want.quote) << level;
            EXPECT_EQ(got.slash, want.slash) << level;
            EXPECT_EQ(got.star, want.star) << level;
        }
    }
}

// A NUL or a byte above ASCII anywhere, the tail short of a vector included, is seen at every
// level; a buffer of ASCII alone passes. Only the bytes given are read (the buffer is exact).
TEST(ScriptChunks, PlainAsciiSeesEveryByte) {
    std::mt19937 rng(9);
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 63u, 64u, 65u, 127u, 200u, 1000u}) {
        std::vector<unsigned char> bytes(size);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(1 + rng() % 0x7F);
        for (ChunkLevel level : host_chunk_levels()) EXPECT_TRUE(plain_ascii(level, bytes.data(), size)) << size;
        for (size_t at = 0; at < size; ++at) {
            for (unsigned char bad : {0x00, 0x80, 0x82, 0xFF}) {
                unsigned char kept = bytes[at];
                bytes[at] = bad;
                for (ChunkLevel level : host_chunk_levels())
                    EXPECT_FALSE(plain_ascii(level, bytes.data(), size)) << level << " " << size << " " << at;
                bytes[at] = kept;
            }
        }
    }
}
