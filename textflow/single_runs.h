// Runs of plain one-byte characters in the text: bytes below 0x80, which never lead a two-byte
// character, other than those the layout stops at (kRunStopBytes). Found 16 bytes at a time with
// SSE2 where the host has it; plain_singles_portable is the byte-by-byte reference, which hosts
// without SSE2 use and the unit tests compare it with.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A name token's first byte, a speaker's separator, a CR that may end the text, a double quote
// and a space.
constexpr unsigned char kRunStopBytes[] = {'N', '/', '\r', '"', ' '};

// The bytes a block test reads at once: the caller must have this many readable bytes from any
// byte it asks about.
constexpr size_t kSingleBlock = 16;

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

#if defined(__SSE2__)
static_assert(sizeof kRunStopBytes == 5, "plain_singles tests each stop byte");

// As plain_singles_portable; reads whole blocks of kSingleBlock bytes, up to kSingleBlock - 1
// bytes past `most`.
inline size_t plain_singles(const unsigned char* at, size_t most) {
    size_t count = 0;
    while (count < most) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + count));
        __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('N')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        // movemask takes each byte's high bit: set for the bytes from 0x80 up and for the stops.
        auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, stops)));
        if (ends != 0) {
            count += static_cast<size_t>(std::countr_zero(ends));
            break;
        }
        count += kSingleBlock;
    }
    return count < most ? count : most;
}
#else
inline size_t plain_singles(const unsigned char* at, size_t most) { return plain_singles_portable(at, most); }
#endif
