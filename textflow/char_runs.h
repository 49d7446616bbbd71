// Runs of characters in the text that the layout's mixed run places without a test between them:
// two-byte characters, and plain one-byte characters (bytes below 0x80, which never lead a
// two-byte character, other than those the layout stops at: kRunStopBytes). Found a block of
// bytes at a time with SSE2 where the host has it; the *_portable functions are the
// character-by-character reference, which hosts without SSE2 use and the unit tests compare with.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textflow_io.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A name token's first byte, a speaker's separator, a CR that may end the text, a double quote
// and a space.
constexpr unsigned char kRunStopBytes[] = {'N', '/', '\r', '"', ' '};

// The caller must have this many readable bytes from any byte it asks about: the tests read
// whole blocks.
constexpr size_t kRunBlock = 32;

constexpr bool is_plain_single(unsigned char byte) {
    if (byte >= 0x80) return false;
    for (unsigned char stop : kRunStopBytes)
        if (byte == stop) return false;
    return true;
}

// How many of the `most` bytes from `at` are plain one-byte characters before the first that is
// not.
inline size_t plain_singles_portable(const unsigned char* at, size_t most) {
    size_t count = 0;
    while (count < most && is_plain_single(at[count])) ++count;
    return count;
}

// How many two-byte characters follow one another from `at`, at most `most` of them (the caller
// has at least 2 * most bytes).
inline size_t plain_pairs_portable(const unsigned char* at, size_t most) {
    size_t count = 0;
    while (count < most && is_char_pair(at[2 * count], at[2 * count + 1])) ++count;
    return count;
}

#if defined(__SSE2__)
static_assert(sizeof kRunStopBytes == 5, "plain_singles tests each stop byte");

// The bytes from `low` to `high`: unsigned, as the difference from `low` is at most their span.
inline __m128i bytes_between(__m128i bytes, unsigned char low, unsigned char high) {
    __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
    __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
}

inline std::uint32_t byte_mask(__m128i bytes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)); }

// Bit k: byte k of the 16 at `at` leads a two-byte character (lead) or may follow a lead byte
// (trail), by the ranges of kByteClasses.
inline void char_classes_16(const unsigned char* at, std::uint32_t& lead, std::uint32_t& trail) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    lead = byte_mask(_mm_or_si128(bytes_between(bytes, 0x81, 0x9F), bytes_between(bytes, 0xE0, 0xFC)));
    trail = byte_mask(_mm_or_si128(bytes_between(bytes, 0x40, 0x7E), bytes_between(bytes, 0x80, 0xFC)));
}

// As plain_singles_portable, 16 bytes at a time.
inline size_t plain_singles(const unsigned char* at, size_t most) {
    size_t count = 0;
    while (count < most) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + count));
        __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('N')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        // The high bit of each byte: set for the bytes from 0x80 up and for the stops.
        std::uint32_t ends = byte_mask(_mm_or_si128(bytes, stops));
        if (ends != 0) {
            count += static_cast<size_t>(std::countr_zero(ends));
            break;
        }
        count += 16;
    }
    return count < most ? count : most;
}

// As plain_pairs_portable, 16 characters (32 bytes) at a time: from a character's start, the
// characters are two-byte ones for as long as each even byte leads and the byte after it trails.
inline size_t plain_pairs(const unsigned char* at, size_t most) {
    constexpr std::uint32_t kEvenBytes = 0x55555555u;
    size_t count = 0;
    while (count < most) {
        const unsigned char* from = at + 2 * count;
        std::uint32_t lead, trail, leadHigh, trailHigh;
        char_classes_16(from, lead, trail);
        char_classes_16(from + 16, leadHigh, trailHigh);
        lead |= leadHigh << 16;
        trail |= trailHigh << 16;
        std::uint32_t notPairs = ~(lead & (trail >> 1)) & kEvenBytes;
        size_t found = static_cast<size_t>(std::countr_zero(notPairs)) / 2;
        count += found;
        if (found < 16) break;
    }
    return count < most ? count : most;
}
#else
inline size_t plain_singles(const unsigned char* at, size_t most) { return plain_singles_portable(at, most); }
inline size_t plain_pairs(const unsigned char* at, size_t most) { return plain_pairs_portable(at, most); }
#endif
