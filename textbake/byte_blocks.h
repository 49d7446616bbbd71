// The scanner's view of the source a block of bytes at a time: one bit per byte for the bytes
// that stop a stretch, so that each next stop is found by a bit search instead of byte by byte.
// SSE2 where the host has it; else words of 8 bytes, which is portable C++ and what the tests
// build as well (TEXTBAKE_PORTABLE_BLOCKS). byte_blocks_avx2.h has the wider ones that the walk
// over strings uses where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(TEXTBAKE_PORTABLE_BLOCKS)
#include <emmintrin.h>
#define TEXTBAKE_SSE2_BLOCKS 1
#endif

namespace byte_blocks {

// Whether std::countr_zero of a word of no bits costs no branch: not on every host of its kind.
constexpr bool ZEROS_COUNTED_FAST = false;

// A string is looked at 64 bytes at a time, what lies outside strings 32 at a time: its
// stretches between strings are short.
constexpr std::size_t TEXT_BLOCK = 64;
constexpr std::size_t OUTSIDE_BLOCK = 32;

// Bit k stands for byte k of a text block, which is read with the byte after it.
struct TextMarks {
    std::uint64_t quotes;
    std::uint64_t line_breaks;  // a backslash followed by an n, which may be the byte after the block
};

// Bit k stands for byte k of an outside block.
struct OutsideStops {
    std::uint64_t stops;  // quote, slash, colon
    std::uint64_t crs;    // CR, which may end a line comment
};

// What textflow writes between two strings, from the byte after the closing quote: CR LF CR LF,
// five digits, colon, CR LF, two slashes; then the comment's text, CR LF and the opening quote,
// which all lie in the frame's 32 bytes when the comment is "// MES(N)".
constexpr std::size_t FRAME_BLOCK = 32;
constexpr std::size_t FRAME_HEAD = 14;        // up to the comment's text
constexpr std::size_t FRAME_DIGITS_AT = 4;    // the five digits
constexpr std::uint32_t FRAME_HEAD_BITS = (1u << FRAME_HEAD) - 1;

// The lines between two strings are looked at 64 bytes at a time, for the CR that ends each.
constexpr std::size_t LINE_BLOCK = 64;

// Bit k stands for byte k of a line block: what tells the lines that a scenario's comments and
// a writer's blank lines put before textflow's frame.
struct LineMarks {
    std::uint64_t crs;
    std::uint64_t lfs;
    std::uint64_t slashes;
    std::uint64_t digits;
};

// Bit k stands for byte k of a frame.
struct FrameMarks {
    std::uint32_t head;  // the byte is the head's byte at k (a digit where the digits stand); k < 14
    std::uint32_t crs;   // CR
};

#ifdef TEXTBAKE_SSE2_BLOCKS

inline __m128i load_16(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

inline std::uint64_t mask_16(__m128i bytes_equal) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes_equal));
}

inline TextMarks text_marks_16(const unsigned char* at) {
    __m128i bytes = load_16(at), next = load_16(at + 1);
    __m128i backslashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return {mask_16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
            mask_16(_mm_and_si128(backslashes, _mm_cmpeq_epi8(next, _mm_set1_epi8('n'))))};
}

inline TextMarks text_marks(const unsigned char* at) {
    TextMarks found{0, 0};
    for (unsigned k = 0; k < TEXT_BLOCK; k += 16) {
        TextMarks part = text_marks_16(at + k);
        found.quotes |= part.quotes << k;
        found.line_breaks |= part.line_breaks << k;
    }
    return found;
}

inline OutsideStops outside_stops_16(const unsigned char* at) {
    __m128i bytes = load_16(at);
    __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    __m128i slashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'));
    __m128i colons = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'));
    return {mask_16(_mm_or_si128(quotes, _mm_or_si128(slashes, colons))),
            mask_16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0D)))};
}

// The stops outside strings in the 32 bytes at `at`.
inline OutsideStops outside_stops(const unsigned char* at) {
    OutsideStops low = outside_stops_16(at), high = outside_stops_16(at + 16);
    return {low.stops | high.stops << 16, low.crs | high.crs << 16};
}

// The CRs in the 64 bytes at `at`.
inline std::uint64_t cr_marks(const unsigned char* at) {
    std::uint64_t crs = 0;
    for (unsigned k = 0; k < LINE_BLOCK; k += 16)
        crs |= mask_16(_mm_cmpeq_epi8(load_16(at + k), _mm_set1_epi8(0x0D))) << k;
    return crs;
}

inline LineMarks line_marks(const unsigned char* at) {
    LineMarks found{0, 0, 0, 0};
    for (unsigned k = 0; k < LINE_BLOCK; k += 16) {
        __m128i bytes = load_16(at + k);
        // A byte below '0' wraps to far above 9.
        __m128i offsets = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        found.crs |= mask_16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0D))) << k;
        found.lfs |= mask_16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0A))) << k;
        found.slashes |= mask_16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))) << k;
        found.digits |= mask_16(_mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets)) << k;
    }
    return found;
}

inline FrameMarks frame_marks(const unsigned char* at) {
    __m128i low = load_16(at), high = load_16(at + 16);
    const __m128i head = _mm_setr_epi8(0x0D, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0, 0, ':', 0x0D, 0x0A, '/', '/', 0, 0);
    // A byte below '0' wraps to far above 9.
    __m128i offsets = _mm_sub_epi8(low, _mm_set1_epi8('0'));
    __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offsets, _mm_set1_epi8(9)), offsets);
    const std::uint32_t digit_bits = 0x1Fu << FRAME_DIGITS_AT;
    std::uint32_t fixed = static_cast<std::uint32_t>(mask_16(_mm_cmpeq_epi8(low, head)));
    std::uint32_t digit = static_cast<std::uint32_t>(mask_16(digits));
    __m128i cr = _mm_set1_epi8(0x0D);
    return {((fixed & ~digit_bits) | (digit & digit_bits)) & FRAME_HEAD_BITS,
            static_cast<std::uint32_t>(mask_16(_mm_cmpeq_epi8(low, cr)) | mask_16(_mm_cmpeq_epi8(high, cr)) << 16)};
}

inline void copy_16(unsigned char* to, const unsigned char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), load_16(from));
}

inline void copy_text_block(unsigned char* to, const unsigned char* from) {
    copy_16(to, from);
    copy_16(to + 16, from + 16);
    copy_16(to + 32, from + 32);
    copy_16(to + 48, from + 48);
}

#else

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t HIGHS = 0x8080808080808080u;

// Eight bytes as a little-endian word, whatever the host: the first byte is the lowest.
inline std::uint64_t load_word(const unsigned char* at) {
    using W = std::uint64_t;
    return W{at[0]} | W{at[1]} << 8 | W{at[2]} << 16 | W{at[3]} << 24 | W{at[4]} << 32 |
           W{at[5]} << 40 | W{at[6]} << 48 | W{at[7]} << 56;
}

// The high bit of each byte of `word` below `limit` (1 to 128), and of no other: the low seven
// bits are added apart from the high one, so no carry runs from byte to byte.
inline std::uint64_t bytes_below(std::uint64_t word, unsigned limit) {
    return ~(((word & LOW7) + (0x80 - limit) * ONES) | word) & HIGHS;
}

// The high bit of each byte of `word` that equals b, and of no other.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char b) { return bytes_below(word ^ (b * ONES), 1); }

// The eight high bits as eight bits, the first byte's lowest: the product puts each on its own
// bit of the top byte, and no two partial products meet.
inline std::uint64_t gather_highs(std::uint64_t highs) { return (highs * 0x02040810204081u) >> 56; }

inline TextMarks text_marks(const unsigned char* at) {
    TextMarks found{0, 0};
    for (unsigned k = 0; k < TEXT_BLOCK; k += 8) {
        std::uint64_t word = load_word(at + k), next = load_word(at + k + 1);
        found.quotes |= gather_highs(bytes_equal(word, '"')) << k;
        found.line_breaks |= gather_highs(bytes_equal(word, '\\') & bytes_equal(next, 'n')) << k;
    }
    return found;
}

inline OutsideStops outside_stops(const unsigned char* at) {
    OutsideStops found{0, 0};
    for (unsigned k = 0; k < OUTSIDE_BLOCK; k += 8) {
        std::uint64_t word = load_word(at + k);
        std::uint64_t stops = bytes_equal(word, '"') | bytes_equal(word, '/') | bytes_equal(word, ':');
        found.stops |= gather_highs(stops) << k;
        found.crs |= gather_highs(bytes_equal(word, 0x0D)) << k;
    }
    return found;
}

inline std::uint64_t cr_marks(const unsigned char* at) {
    std::uint64_t crs = 0;
    for (unsigned k = 0; k < LINE_BLOCK; k += 8) crs |= gather_highs(bytes_equal(load_word(at + k), 0x0D)) << k;
    return crs;
}

inline LineMarks line_marks(const unsigned char* at) {
    LineMarks found{0, 0, 0, 0};
    for (unsigned k = 0; k < LINE_BLOCK; k += 8) {
        std::uint64_t word = load_word(at + k);
        found.crs |= gather_highs(bytes_equal(word, 0x0D)) << k;
        found.lfs |= gather_highs(bytes_equal(word, 0x0A)) << k;
        found.slashes |= gather_highs(bytes_equal(word, '/')) << k;
        // A digit, xor '0', lies below 10.
        found.digits |= gather_highs(bytes_below(word ^ ('0' * ONES), 10)) << k;
    }
    return found;
}

inline FrameMarks frame_marks(const unsigned char* at) {
    // The head's bytes as two words; where the digits stand, '0', and the bytes past the head
    // are compared with themselves.
    constexpr std::uint64_t head_low = 0x0A0D0A0Du | std::uint64_t{0x30303030} << 32;
    constexpr std::uint64_t head_high = 0x30u | 0x3A00u | 0x0D0000u | 0x0A000000u | std::uint64_t{0x2F2F} << 32;
    constexpr std::uint64_t digit_low = 0xFFFFFFFFull << 32, digit_high = 0xFF;
    std::uint64_t low = load_word(at), high = load_word(at + 8);
    // A digit, xor '0', lies below 10; a head byte, xor its own, is 0.
    std::uint64_t low_ok =
        (bytes_below(low ^ head_low, 1) & ~digit_low) | (bytes_below(low ^ head_low, 10) & digit_low);
    std::uint64_t high_ok =
        (bytes_below(high ^ head_high, 1) & ~digit_high) | (bytes_below(high ^ head_high, 10) & digit_high);
    std::uint32_t crs = 0;
    for (unsigned k = 0; k < FRAME_BLOCK; k += 8)
        crs |= static_cast<std::uint32_t>(gather_highs(bytes_equal(load_word(at + k), 0x0D)) << k);
    return {static_cast<std::uint32_t>(gather_highs(low_ok) | gather_highs(high_ok) << 8) & FRAME_HEAD_BITS, crs};
}

inline void copy_text_block(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, TEXT_BLOCK); }

#endif

}  // namespace byte_blocks
