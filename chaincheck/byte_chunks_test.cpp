#include "byte_chunks.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "sjis_utf8.h"

// Every level sorts every byte value, at every place in the chunk, as the byte-at-a-time one.
TEST(ByteChunks, EveryLevelSortsAsThePortableOne) {
    std::mt19937 rng(3);
    unsigned char bytes[kChunkRead];
    for (int round = 0; round < 2000; ++round) {
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(round < 4 ? (round * 64 + (&b - bytes)) : rng());
        ChunkMasks want;
        classify_chunk(CHUNKS_PORTABLE, bytes, want);
        for (ChunkLevel level : host_chunk_levels()) {
            ChunkMasks got;
            classify_chunk(level, bytes, got);
            EXPECT_EQ(got.cr, want.cr);
            EXPECT_EQ(got.lf, want.lf);
            EXPECT_EQ(got.quote, want.quote);
            EXPECT_EQ(got.high, want.high);
            EXPECT_EQ(got.lead, want.lead);
            EXPECT_EQ(got.notTrail, want.notTrail);
            EXPECT_EQ(got.badSingle, want.badSingle);
            EXPECT_EQ(got.partRow, want.partRow) << level;
            EXPECT_EQ(got.pairHole, want.pairHole) << level;
        }
    }
}

// Every lead byte before every byte, at even and odd places: a pair in a hole exactly where the
// code page has no character for a trail byte, at every level.
TEST(ByteChunks, PairHolesAreTheCodePagesHoles) {
    unsigned char bytes[kChunkRead];
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned from = 0; from < 256; from += 32) {
            for (int shift = 0; shift < 2; ++shift) {
                uint64_t want = 0;
                for (size_t i = 0; i < kChunkRead; ++i) {
                    bool leadPlace = (i + shift) % 2 == 0;
                    auto trail = static_cast<unsigned char>(from + i / 2);
                    bytes[i] = leadPlace ? static_cast<unsigned char>(lead) : trail;
                }
                for (size_t i = 0; i < kChunk; ++i) {
                    unsigned char a = bytes[i], b = bytes[i + 1];
                    bool part = sjis_is_lead(a) && !full_row(a);
                    if (part && sjis_is_trail(b) && sjis_pair(a, b) == 0) want |= uint64_t{1} << i;
                }
                for (ChunkLevel level : host_chunk_levels()) {
                    ChunkMasks got;
                    classify_chunk(level, bytes, got);
                    EXPECT_EQ(got.pairHole, want)
                        << level << " " << lead << " " << from << " " << shift;
                }
            }
        }
    }
}

// The portable sorting against the Shift-JIS tests themselves, and the rows taken as full.
TEST(ByteChunks, ClassesAgreeWithTheCodePage) {
    for (unsigned v = 0; v < 256; ++v) {
        unsigned char bytes[kChunkRead] = {};
        bytes[5] = static_cast<unsigned char>(v);
        ChunkMasks m;
        classify_chunk(CHUNKS_PORTABLE, bytes, m);
        auto b = static_cast<unsigned char>(v);
        EXPECT_EQ((m.lead >> 5) & 1, sjis_is_lead(b) ? 1u : 0u) << v;
        EXPECT_EQ((m.quote >> 5) & 1, v == '"' ? 1u : 0u) << v;
        EXPECT_EQ((m.notTrail >> 5) & 1, sjis_is_trail(b) ? 0u : 1u) << v;
        bool single = v != 0 && (v < 0x80 || (v >= 0xA1 && v <= 0xDF));
        EXPECT_EQ((m.badSingle >> 5) & 1, !single && !sjis_is_lead(b) ? 1u : 0u) << v;
        if (!full_row(b)) continue;
        for (unsigned t = 0; t < 256; ++t)
            EXPECT_EQ(sjis_pair(b, static_cast<unsigned char>(t)) != 0,
                      sjis_is_trail(static_cast<unsigned char>(t)))
                << v << " " << t;
    }
}

// The trail bytes found from the lead bytes alone, against pairing one byte at a time.
TEST(ByteChunks, TrailBytesPairAsAScanDoes) {
    std::mt19937_64 rng(11);
    for (int round = 0; round < 20000; ++round) {
        uint64_t lead = rng();
        if (round % 3 == 0) lead |= rng();
        if (round % 5 == 0) lead = ~uint64_t{0} << (round % 64);
        uint64_t want = 0;
        bool held = false;
        for (int i = 0; i < 64; ++i) {
            if (held) {
                want |= uint64_t{1} << i;
                held = false;
            } else {
                held = (lead >> i) & 1;
            }
        }
        EXPECT_EQ(trail_bytes(lead), want) << std::hex << lead;
    }
}

// Spans to a stop byte over LFs, of every length around the block sizes, at every level.
TEST(ByteChunks, SpansAgreeAtEveryLevel) {
    std::mt19937 rng(17);
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> bytes(rng() % 200);
        for (unsigned char& b : bytes) {
            unsigned pick = rng() % 16;
            b = pick == 0 ? '\n' : pick == 1 ? '"' : static_cast<unsigned char>(rng());
        }
        Span want;
        for (size_t i = 0; i < bytes.size() && bytes[i] != '"'; ++i, ++want.length)
            if (bytes[i] == '\n') ++want.lines, want.lastLf = i;
        for (ChunkLevel level : host_chunk_levels()) {
            Span got = span_to(level, bytes.data(), bytes.size(), '"');
            EXPECT_EQ(got.length, want.length) << level;
            EXPECT_EQ(got.lines, want.lines) << level;
            EXPECT_EQ(got.lastLf, want.lastLf) << level;
        }
    }
}

// Marks at every level are the bytes named, for every length up to a few chunks (the short
// last steps among them), read from a buffer of exactly that length.
TEST(ByteChunks, MarksAgreeAtEveryLevel) {
    std::mt19937 rng(29);
    for (size_t size = 0; size <= 200; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::vector<unsigned char> bytes(size);
            for (unsigned char& b : bytes) {
                unsigned pick = rng() % 8;
                b = pick == 0 ? '\r' : pick == 1 ? '\\' : pick == 2 ? 'N' : static_cast<unsigned char>(rng());
            }
            std::vector<uint64_t> want(marks_words(size));
            for (size_t i = 0; i < size; ++i)
                if (bytes[i] == '\r' || bytes[i] == '\\' || bytes[i] == 'N') want[i / 64] |= uint64_t{1} << (i % 64);
            for (ChunkLevel level : host_chunk_levels()) {
                std::vector<uint64_t> got(marks_words(size), ~uint64_t{0});
                mark_bytes(level, bytes.data(), size, '\r', '\\', 'N', got.data());
                EXPECT_EQ(got, want) << level << " " << size;
            }
        }
    }
}

// Many chunks sorted in one call, on a grid: each chunk's masks as a call of its own gives
// them, the byte after the last one read as its trail, at every level and for every count up
// to a few more than a batch.
TEST(ByteChunks, ManyChunksInOneCallAsOneAtATime) {
    constexpr size_t kMost = 11;
    std::mt19937 rng(5);
    std::vector<unsigned char> bytes(kMost * kChunk + 1);
    for (int round = 0; round < 200; ++round) {
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
        size_t count = 1 + static_cast<size_t>(round) % kMost;
        for (ChunkLevel level : host_chunk_levels()) {
            ChunkMasks got[kMost];
            classify_chunks(level, bytes.data(), count, got);
            for (size_t k = 0; k < count; ++k) {
                ChunkMasks want;
                classify_chunk(CHUNKS_PORTABLE, bytes.data() + k * kChunk, want);
                const uint64_t g[] = {got[k].cr, got[k].lf, got[k].quote, got[k].high,
                                      got[k].lead, got[k].notTrail, got[k].badSingle,
                                      got[k].partRow, got[k].pairHole};
                const uint64_t w[] = {want.cr, want.lf, want.quote, want.high, want.lead,
                                      want.notTrail, want.badSingle, want.partRow, want.pairHole};
                for (size_t f = 0; f < std::size(w); ++f)
                    EXPECT_EQ(g[f], w[f]) << level << " chunk " << k << " mask " << f;
            }
        }
    }
}

// Marks at every level, for every length and offset up to a scenario piece's (the last bytes
// read without a byte past them), are the byte-at-a-time ones.
TEST(ByteChunks, MarksAtEveryOffsetAndLength) {
    std::mt19937 rng(3);
    static const unsigned char kBytes[] = {'"', '\\', '/', 'n', 0x5c, 0x82, 0x00, 0xff, 'a'};
    for (int round = 0; round < 3000; ++round) {
        size_t size = rng() % 4 == 0 ? rng() % 1100 : rng() % 140;
        size_t offset = rng() % 64;
        std::vector<unsigned char> bytes(offset + size);
        for (auto& b : bytes) b = rng() % 2 ? kBytes[rng() % std::size(kBytes)] : static_cast<unsigned char>(rng());
        std::vector<uint64_t> plain(marks_words(size)), got(marks_words(size));
        mark_bytes(CHUNKS_PORTABLE, bytes.data() + offset, size, '"', '\\', '/', plain.data());
        for (ChunkLevel level : host_chunk_levels()) {
            mark_bytes(level, bytes.data() + offset, size, '"', '\\', '/', got.data());
            EXPECT_EQ(got, plain) << level << " " << size;
        }
    }
}
