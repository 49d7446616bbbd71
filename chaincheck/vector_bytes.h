// Byte compares of 16 and 32 bytes at once, as masks with a bit per byte, for the sorters that
// turn chunks into masks. Only on x86 hosts with SSE2 (VECTOR_BYTES_X86); the 32-byte ones are
// built for AVX2 and may only be called where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define VECTOR_BYTES_X86 1
#include <immintrin.h>

inline __m128i eq16(__m128i x, unsigned char b) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(b))); }

// Bytes lo..hi, unsigned: x - lo wraps below lo to a large value.
inline __m128i range16(__m128i x, unsigned char lo, unsigned char hi) {
    __m128i t = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(static_cast<char>(hi - lo))), t);
}

// The 16 bytes' top bits, placed from bit `at`.
inline uint64_t bits16(__m128i v, size_t at) {
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << at;
}

#define VECTOR_BYTES_AVX2 __attribute__((target("avx2")))

VECTOR_BYTES_AVX2 inline __m256i eq32(__m256i x, unsigned char b) {
    return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(b)));
}

VECTOR_BYTES_AVX2 inline __m256i range32(__m256i x, unsigned char lo, unsigned char hi) {
    __m256i t = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(lo)));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(static_cast<char>(hi - lo))), t);
}

VECTOR_BYTES_AVX2 inline uint64_t bits32(__m256i v, size_t at) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(v))) << at;
}

#undef VECTOR_BYTES_AVX2
#endif
