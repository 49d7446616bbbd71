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
// The bytes from `low` to `high`: their difference from `low`, unsigned, is at most the span.
inline __m128i pair_bytes_between(__m128i bytes, unsigned char low, unsigned char high) {
    __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))), offset);
}

// The ranges of kByteClasses, lead bytes kept at even places and trail bytes at odd ones.
inline std::uint32_t pair_places_of_block(const unsigned char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i lead = _mm_or_si128(pair_bytes_between(bytes, 0x81, 0x9F), pair_bytes_between(bytes, 0xE0, 0xFC));
    __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)), pair_bytes_between(bytes, 0x40, 0xFC));
    __m128i even = _mm_set1_epi16(0x00FF);
    __m128i fits = _mm_or_si128(_mm_and_si128(lead, even), _mm_andnot_si128(even, trail));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(fits));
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
    static_assert(kPairWindow == 32, "countr_zero of no misfit is the window");
    return static_cast<size_t>(std::countr_zero(~places)) & ~size_t{1};
}

inline size_t pair_run(const unsigned char* at) { return pair_run_of(pair_places(at)); }
inline size_t pair_run_portable(const unsigned char* at) { return pair_run_of(pair_places_portable(at)); }
