/*
 * Checks the block functions, in each width the build and the processor offer, against plain loops
 * that read one byte at a time. Each implementation is gathered into a table of function pointers,
 * so the same two checks run on all of them: one compares the bit masks over generated blocks, the
 * other the block copy. The wide tables call through small wrappers compiled for their instruction
 * set, and their tests ask the processor first and skip where it lacks the instructions.
 */
#include "byte_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "byte_blocks_avx2.h"
#include "byte_blocks_avx512.h"

namespace {

// The reference for the masks: bit k is set when the predicate holds at block + k. The size may be
// at most 64, the width of the result, and a predicate that looks ahead needs a readable byte
// after the block.
std::uint64_t bits_where(const unsigned char* block, std::size_t size, bool (*stop)(const unsigned char*)) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < size; ++k)
        if (stop(block + k)) bits |= std::uint64_t{1} << k;
    return bits;
}

bool is_quote(const unsigned char* b) { return *b == '"'; }
// Reads two bytes, so for the last place of a 64-byte block it looks at byte 64, just past it.
bool is_line_break(const unsigned char* b) { return b[0] == '\\' && b[1] == 'n'; }
bool is_outside_stop(const unsigned char* b) { return *b == '"' || *b == '/' || *b == ':'; }
bool is_cr(const unsigned char* b) { return *b == 0x0D; }
bool is_lf(const unsigned char* b) { return *b == 0x0A; }
bool is_slash(const unsigned char* b) { return *b == '/'; }
bool is_digit(const unsigned char* b) { return *b >= '0' && *b <= '9'; }

// The head of textflow's frame, read byte by byte: CR LF CR LF, five digits, ":", CR LF, "//".
std::uint32_t head_where(const unsigned char* f) {
    // A question mark stands for any digit; it can serve as the wildcard because the head has none
    // of its own.
    static const char head[] = "\r\n\r\n?????:\r\n//";
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < byte_blocks::FRAME_HEAD; ++k) {
        bool fits = head[k] == '?' ? f[k] >= '0' && f[k] <= '9' : f[k] == static_cast<unsigned char>(head[k]);
        if (fits) bits |= 1u << k;
    }
    return bits;
}

// One implementation of the block functions, as the tests call it.
struct Blocks {
    // Reads 65 bytes, not 64: the n of a line break may follow the block.
    byte_blocks::TextMarks (*text_marks)(const unsigned char*);
    byte_blocks::OutsideStops (*outside_stops)(const unsigned char*);
    byte_blocks::FrameMarks (*frame_marks)(const unsigned char*);
    std::uint64_t (*cr_marks)(const unsigned char*);
    byte_blocks::LineMarks (*line_marks)(const unsigned char*);
    void (*copy_text_block)(unsigned char*, const unsigned char*);
};

// The SSE2 functions or the portable words, whichever byte_blocks.h chose for this build.
const Blocks NARROW = {byte_blocks::text_marks, byte_blocks::outside_stops, byte_blocks::frame_marks,
                       byte_blocks::cr_marks, byte_blocks::line_marks, byte_blocks::copy_text_block};

#ifdef TEXTBAKE_AVX2_BLOCKS
// The wide functions are inlined only into code compiled for AVX2; these are that code.
[[gnu::target(TEXTBAKE_AVX2_TARGET)]] byte_blocks::TextMarks wide_text_marks(const unsigned char* at) {
    return byte_blocks_avx2::text_marks(at);
}
[[gnu::target(TEXTBAKE_AVX2_TARGET)]] byte_blocks::FrameMarks wide_frame_marks(const unsigned char* at) {
    return byte_blocks_avx2::frame_marks(at);
}
[[gnu::target(TEXTBAKE_AVX2_TARGET)]] std::uint64_t wide_cr_marks(const unsigned char* at) {
    return byte_blocks_avx2::cr_marks(at);
}
[[gnu::target(TEXTBAKE_AVX2_TARGET)]] byte_blocks::LineMarks wide_line_marks(const unsigned char* at) {
    return byte_blocks_avx2::line_marks(at);
}
[[gnu::target(TEXTBAKE_AVX2_TARGET)]] void wide_copy_text_block(unsigned char* to, const unsigned char* from) {
    byte_blocks_avx2::copy_text_block(to, from);
}
// The walk outside has no wide version.
const Blocks WIDE = {wide_text_marks, byte_blocks::outside_stops, wide_frame_marks, wide_cr_marks,
                     wide_line_marks, wide_copy_text_block};

// The AVX-512 functions need a wrapper of their own target: code compiled only for AVX2 could not
// inline them.
[[gnu::target(TEXTBAKE_AVX512_TARGET)]] byte_blocks::TextMarks widest_text_marks(const unsigned char* at) {
    return byte_blocks_avx512::text_marks(at);
}
[[gnu::target(TEXTBAKE_AVX512_TARGET)]] byte_blocks::FrameMarks widest_frame_marks(const unsigned char* at) {
    return byte_blocks_avx512::frame_marks(at);
}
[[gnu::target(TEXTBAKE_AVX512_TARGET)]] std::uint64_t widest_cr_marks(const unsigned char* at) {
    return byte_blocks_avx512::cr_marks(at);
}
[[gnu::target(TEXTBAKE_AVX512_TARGET)]] byte_blocks::LineMarks widest_line_marks(const unsigned char* at) {
    return byte_blocks_avx512::line_marks(at);
}
[[gnu::target(TEXTBAKE_AVX512_TARGET)]] void widest_copy_text_block(unsigned char* to, const unsigned char* from) {
    byte_blocks_avx512::copy_text_block(to, from);
}
const Blocks WIDEST = {widest_text_marks, byte_blocks::outside_stops, widest_frame_marks, widest_cr_marks,
                       widest_line_marks, widest_copy_text_block};
#endif

// Every byte value at every place of a block, among neighbours that are the bytes looked for or
// lie next to them in value (where a carry or borrow between bytes would show), against the
// bytes read one by one; a frame's head between the neighbours as well, so that whole heads
// turn up.
void check_marks(const Blocks& blocks) {
    // 0xA2 and 0xDC are the quote and the backslash with the high bit set. In the portable words
    // 0xA2 xor 0x22 gives 0x80, whose low seven bits are zero, so only the separate look at the
    // high bit keeps it from passing as a quote.
    const unsigned char neighbours[] = {0x00, 0x0A, 0x0C, 0x0D, 0x21, 0x22, 0x23, 0x2E, 0x2F, 0x30, 0x39, 0x3A,
                                        0x5B, 0x5C, 0x6E, 0x7F, 0x80, 0xA2, 0xDC, 0xFF};
    const char head[] = "\r\n\r\n01239:\r\n//";
    // The fixed seed gives every implementation the same blocks and makes a failure repeatable.
    std::mt19937 rng(3);
    // A block and the byte after it.
    std::vector<unsigned char> block(byte_blocks::TEXT_BLOCK + 1);
    for (int value = 0; value < 256; ++value) {
        // Runs to 64 inclusive: the last place is the byte after the block, which may change only
        // bit 63 of the line breaks.
        for (std::size_t at = 0; at < block.size(); ++at) {
            for (unsigned char& b : block) b = neighbours[rng() % sizeof neighbours];
            if (rng() % 4 == 0) std::copy(head, head + byte_blocks::FRAME_HEAD, block.begin());
            // Written after the head, so that the value also lands inside one: a colon at place 4
            // turns a full head of 0x3FFF into 0x3FEF, while a 5 there leaves it full.
            block[at] = static_cast<unsigned char>(value);
            const unsigned char* b = block.data();
            byte_blocks::TextMarks marks = blocks.text_marks(b);
            ASSERT_EQ(marks.quotes, bits_where(b, byte_blocks::TEXT_BLOCK, is_quote)) << value << " at " << at;
            ASSERT_EQ(marks.line_breaks, bits_where(b, byte_blocks::TEXT_BLOCK, is_line_break))
                << value << " at " << at;
            byte_blocks::OutsideStops found = blocks.outside_stops(b);
            // The reference has no bits from 32 up, so a mark set there by mistake fails too.
            ASSERT_EQ(found.stops, bits_where(b, byte_blocks::OUTSIDE_BLOCK, is_outside_stop)) << value << " at " << at;
            ASSERT_EQ(found.crs, bits_where(b, byte_blocks::OUTSIDE_BLOCK, is_cr)) << value << " at " << at;
            byte_blocks::FrameMarks frame = blocks.frame_marks(b);
            ASSERT_EQ(frame.head, head_where(b)) << value << " at " << at;
            ASSERT_EQ(frame.crs, bits_where(b, byte_blocks::FRAME_BLOCK, is_cr)) << value << " at " << at;
            ASSERT_EQ(blocks.cr_marks(b), bits_where(b, byte_blocks::LINE_BLOCK, is_cr)) << value << " at " << at;
            byte_blocks::LineMarks lines = blocks.line_marks(b);
            ASSERT_EQ(lines.crs, bits_where(b, byte_blocks::LINE_BLOCK, is_cr)) << value << " at " << at;
            ASSERT_EQ(lines.lfs, bits_where(b, byte_blocks::LINE_BLOCK, is_lf)) << value << " at " << at;
            ASSERT_EQ(lines.slashes, bits_where(b, byte_blocks::LINE_BLOCK, is_slash)) << value << " at " << at;
            ASSERT_EQ(lines.digits, bits_where(b, byte_blocks::LINE_BLOCK, is_digit)) << value << " at " << at;
        }
    }
}

void check_copy(const Blocks& blocks) {
    // One guard byte on either side shows a write outside the 64 bytes; starting at the second
    // byte also tries an odd offset into the buffer.
    std::vector<unsigned char> from(byte_blocks::TEXT_BLOCK), to(byte_blocks::TEXT_BLOCK + 2, 0xEE);
    // The 64 values all differ and none is 0xEE, so a piece swapped or left uncopied shows.
    for (std::size_t k = 0; k < from.size(); ++k) from[k] = static_cast<unsigned char>(k * 7 + 1);
    blocks.copy_text_block(to.data() + 1, from.data());
    EXPECT_EQ(to[0], 0xEE);
    EXPECT_EQ(std::vector<unsigned char>(to.begin() + 1, to.end() - 1), from);
    EXPECT_EQ(to.back(), 0xEE);
}

TEST(ByteBlocksTest, EveryByteAtEveryPlaceIsMarkedAsItIs) { check_marks(NARROW); }

TEST(ByteBlocksTest, ATextBlockIsCopiedWhole) { check_copy(NARROW); }

// Only where the build has wide blocks: the portable build has none to compare.
#ifdef TEXTBAKE_AVX2_BLOCKS
TEST(ByteBlocksTest, WideBlocksMarkAndCopyAsTheNarrowOnes) {
    // Must come before the checks: the skip returns from the test, and running the wrappers
    // without AVX2 would be an illegal instruction.
    if (!byte_blocks_avx2::host_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
    check_marks(WIDE);
    check_copy(WIDE);
}

TEST(ByteBlocksTest, WidestBlocksMarkAndCopyAsTheNarrowOnes) {
    if (!byte_blocks_avx512::host_has_avx512()) GTEST_SKIP() << "the processor has no AVX-512";
    check_marks(WIDEST);
    check_copy(WIDEST);
}
#endif

}  // namespace
