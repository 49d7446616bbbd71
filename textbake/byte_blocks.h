// The scanner's view of the source a block of bytes at a time: one bit per byte for the bytes
// that stop a stretch, so that each next stop is found by a bit search instead of byte by byte.
// SSE2 where the host has it; else words of 8 bytes, which is portable C++ and what the tests
// build as well (TEXTBAKE_PORTABLE_BLOCKS).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(TEXTBAKE_PORTABLE_BLOCKS)
#include <emmintrin.h>
#define TEXTBAKE_SSE2_BLOCKS 1
#endif

namespace byte_blocks {

// A string is looked at 64 bytes at a time, what lies outside strings 32 at a time: its
// stretches between strings are short.
constexpr std::size_t TEXT_BLOCK = 64;
constexpr std::size_t OUTSIDE_BLOCK = 32;

// Bit k stands for byte k of an outside block.
struct OutsideStops {
    std::uint64_t stops;  // quote, slash, colon
    std::uint64_t crs;    // CR, which may end a line comment
};

#ifdef TEXTBAKE_SSE2_BLOCKS

inline __m128i load_16(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

inline std::uint64_t mask_16(__m128i bytes_equal) {
    return static_cast<unsigned>(_mm_movemask_epi8(bytes_equal));
}

inline std::uint64_t text_stops_16(const unsigned char* at) {
    __m128i bytes = load_16(at);
    return mask_16(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
}

// Quotes and backslashes in the 64 bytes at `at`.
inline std::uint64_t text_stops(const unsigned char* at) {
    return text_stops_16(at) | text_stops_16(at + 16) << 16 | text_stops_16(at + 32) << 32 |
           text_stops_16(at + 48) << 48;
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

// The high bit of each byte of `word` that equals b, and of no other: the low seven bits are
// added apart from the high one, so no carry runs from byte to byte.
inline std::uint64_t bytes_equal(std::uint64_t word, unsigned char b) {
    std::uint64_t x = word ^ (b * ONES);
    return ~(((x & LOW7) + LOW7) | x) & HIGHS;
}

// The eight high bits as eight bits, the first byte's lowest: the product puts each on its own
// bit of the top byte, and no two partial products meet.
inline std::uint64_t gather_highs(std::uint64_t highs) { return (highs * 0x02040810204081u) >> 56; }

inline std::uint64_t text_stops(const unsigned char* at) {
    std::uint64_t stops = 0;
    for (unsigned k = 0; k < TEXT_BLOCK; k += 8) {
        std::uint64_t word = load_word(at + k);
        stops |= gather_highs(bytes_equal(word, '"') | bytes_equal(word, '\\')) << k;
    }
    return stops;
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

inline void copy_text_block(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, TEXT_BLOCK); }

#endif

}  // namespace byte_blocks
