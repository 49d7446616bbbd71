// Runs of two-byte characters read from a given byte on: how many bytes from there are lead and
// trail bytes in turn. The whole-line shortcuts test a row's worth at a time this way, with no
// branch between the characters, instead of one table look-up and test per character.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textflow_io.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes a run is looked for in; the text is followed by kLineSlack readable bytes, so a
// window from any byte up to the text's end can be read.
constexpr size_t kPairWindow = 32;
static_assert(kPairWindow <= kLineSlack, "a window from the text's end is readable");

// Bit k of the window from `at`: byte k is a lead byte (k even) or a trail byte (k odd), as a run
// of two-byte characters from `at` needs it. Byte by byte, for hosts without SSE2 and the tests.
inline std::uint32_t pair_places_portable(const unsigned char* at) {
    std::uint32_t places = 0;
    for (unsigned k = 0; k < kPairWindow; ++k) {
        bool fits = k % 2 == 0 ? is_lead_byte(at[k]) : is_trail_byte(at[k]);
        places |= std::uint32_t{fits} << k;
    }
    return places;
}

#if defined(__SSE2__)
// Two bytes a lane: the even one for a lead byte's place, the odd one for a trail byte's.
constexpr short lane_pair(unsigned char even, unsigned char odd) {
    return static_cast<short>(static_cast<unsigned short>(odd << 8 | even));
}

// Each place's byte in one of its two ranges of kByteClasses: lead bytes 0x81-0x9F and 0xE0-0xFC
// at even places, trail bytes 0x40-0x7E and 0x80-0xFC at odd ones, each range tested by the
// byte's difference from its low end, unsigned, being at most its span.
inline std::uint32_t pair_places_of_block(const unsigned char* at) {
    const __m128i lowA = _mm_set1_epi16(lane_pair(0x81, 0x40)), spanA = _mm_set1_epi16(lane_pair(0x1E, 0x3E));
    const __m128i lowB = _mm_set1_epi16(lane_pair(0xE0, 0x80)), spanB = _mm_set1_epi16(lane_pair(0x1C, 0x7C));
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i offA = _mm_sub_epi8(bytes, lowA), offB = _mm_sub_epi8(bytes, lowB);
    __m128i inA = _mm_cmpeq_epi8(_mm_min_epu8(offA, spanA), offA);
    __m128i inB = _mm_cmpeq_epi8(_mm_min_epu8(offB, spanB), offB);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(inA, inB)));
}

inline std::uint32_t pair_places(const unsigned char* at) {
    static_assert(kPairWindow == 32, "two blocks of 16");
    return pair_places_of_block(at) | pair_places_of_block(at + 16) << 16;
}
#else
inline std::uint32_t pair_places(const unsigned char* at) { return pair_places_portable(at); }
#endif

// The bytes from `at` that are two-byte characters one after another, up to kPairWindow: an
// even count, the first character that is none (its first byte no lead byte, or its second no
// trail byte) ending it.
inline size_t pair_run_of(std::uint32_t places) {
    // A misfit past the window: the count never tests for no bit at all, a branch that would
    // go either way as often as rows hold two-byte characters only.
    std::uint64_t misfits = std::uint64_t{~places} | std::uint64_t{1} << kPairWindow;
    return static_cast<size_t>(std::countr_zero(misfits)) & ~size_t{1};
}

inline size_t pair_run(const unsigned char* at) { return pair_run_of(pair_places(at)); }
inline size_t pair_run_portable(const unsigned char* at) { return pair_run_of(pair_places_portable(at)); }
