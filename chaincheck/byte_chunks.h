// The bytes of a 64-byte chunk sorted into the classes the byte scan asks about, one bit per byte
// (bit i for byte i), and the searches of the message source grammar. AVX-512 (with its byte
// permutes), AVX2 or SSE2 where the host has them, chosen once at run time; a byte at a time
// anywhere, the reference the others are
// tested against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kChunk = 64;
// What classify_chunk reads: the chunk and the byte after it.
constexpr size_t kChunkRead = kChunk + 1;

enum ChunkLevel { CHUNKS_PORTABLE, CHUNKS_SSE2, CHUNKS_AVX2, CHUNKS_AVX512 };

struct ChunkMasks {
    uint64_t cr = 0;
    uint64_t lf = 0;
    uint64_t quote = 0;  // the double quote, for the message source grammar
    uint64_t high = 0;  // 0x80 and above
    uint64_t lead = 0;  // 0x81-0x9F, 0xE0-0xFC: leads a two-byte character where a character starts
    uint64_t notTrail = 0;   // below 0x40, 0x7F, 0xFD and above: never the second byte of a pair
    uint64_t badSingle = 0;  // NUL, 0x80, 0xA0, 0xFD and above: no character on its own, or NUL
    uint64_t partRow = 0;    // a lead byte of a row with holes
    // A lead byte of a row with holes followed by a trail byte that has no character in that
    // row (whether or not a character starts there).
    uint64_t pairHole = 0;
};

// The best level this host runs, and every level it runs.
ChunkLevel best_chunk_level();
std::vector<ChunkLevel> host_chunk_levels();
// Whether this host has the bit instructions (popcnt, BMI1, BMI2) that a loop compiled a second
// time for them needs; false off x86. Every host with AVX2 has them.
bool host_bit_instructions();
// Sorts the 64 bytes at `bytes`; the byte after them is read too, as the trail of the last.
void classify_chunk(ChunkLevel level, const unsigned char* bytes, ChunkMasks& masks);
// classify_chunk at one level, chosen once for a loop over many chunks.
using ChunkSorter = void (*)(const unsigned char* bytes, ChunkMasks& masks);
ChunkSorter chunk_sorter(ChunkLevel level);
// The bytes that are the second of a two-byte character, when a character starts at bit 0: a
// byte follows an odd run of lead bytes.
inline uint64_t trail_bytes(uint64_t lead) {
    // As a run of escape characters escapes the byte after it when its length is odd: a run of
    // lead bytes that starts where a character starts alternates lead, trail, lead, ...
    constexpr uint64_t kEven = 0x5555555555555555;
    uint64_t follows = lead << 1;
    uint64_t oddStarts = lead & ~kEven & ~follows;
    uint64_t evenStartsCarried = oddStarts + lead;
    uint64_t invert = evenStartsCarried << 1;
    return (kEven ^ invert) & follows;
}
// The bits set in a mask, without a popcount instruction or a call to a library's, and without
// a branch that a varying count would make mispredicted.
inline int count_bits(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>((x * 0x0101010101010101) >> 56);
}
// Whether the lead byte's row holds a character for every trail byte (0x40-0x7E, 0x80-0xFC).
bool full_row(unsigned char lead);

// The bytes from `bytes` before the first `stop`, or all `size` of them: how many, how many of
// them are LF and where the last LF lies (kNoLf when none).
constexpr size_t kNoLf = SIZE_MAX;
struct Span {
    size_t length = 0;
    int64_t lines = 0;
    size_t lastLf = kNoLf;
};
Span span_to(ChunkLevel level, const unsigned char* bytes, size_t size, unsigned char stop);

// Marks where any of three bytes stands among the `size` bytes at `bytes` (a byte may be named
// more than once): bit i % 64 of marks[i / 64] for byte i. `marks` holds marks_words(size)
// words; only the `size` bytes are read.
constexpr size_t marks_words(size_t size) { return (size + kChunk - 1) / kChunk; }
void mark_bytes(ChunkLevel level, const unsigned char* bytes, size_t size, unsigned char a,
                unsigned char b, unsigned char c, uint64_t* marks);
// `count` chunks on a grid of 64 bytes from `bytes`, sorted into masks[0..count): the same
// masks as classify_chunk gives each. Reads count * kChunk + 1 bytes.
void classify_chunks(ChunkLevel level, const unsigned char* bytes, size_t count,
                     ChunkMasks* masks);
