/*
 * Marks the bytes equal to one of three values, a bit per byte and a word per chunk, with AVX-512
 * only where the build is x86 with SSE2 and the caller passes that level; otherwise mark_bytes
 * does the work.
 */
#include "wide_marks.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define WIDE_MARKS_X86 1
#include <immintrin.h>
#endif

#ifdef WIDE_MARKS_X86

namespace {

#define WIDE_MARKS_AVX512 __attribute__((target("avx512f,avx512bw")))

WIDE_MARKS_AVX512 inline uint64_t hits64(__m512i x, __m512i va, __m512i vb, __m512i vc) {
    return _mm512_cmpeq_epi8_mask(x, va) | _mm512_cmpeq_epi8_mask(x, vb) | _mm512_cmpeq_epi8_mask(x, vc);
}

WIDE_MARKS_AVX512 void mark_avx512(const unsigned char* bytes, size_t size, unsigned char a,
                                   unsigned char b, unsigned char c, uint64_t* marks) {
    const __m512i va = _mm512_set1_epi8(static_cast<char>(a)), vb = _mm512_set1_epi8(static_cast<char>(b)),
                  vc = _mm512_set1_epi8(static_cast<char>(c));
    size_t at = 0;
    for (; size - at >= kChunk; at += kChunk)
        marks[at / kChunk] = hits64(_mm512_loadu_si512(bytes + at), va, vb, vc);
    // With no tail left, the shift below would be by 64 bits, which is undefined.
    if (at == size) return;
    // For size 70, at is 64 and 6 bytes remain: the shift is 58 and keep is 0x3F, so the load
    // touches only those 6.
    __mmask64 keep = ~uint64_t{0} >> (kChunk - (size - at));
    marks[at / kChunk] = hits64(_mm512_maskz_loadu_epi8(keep, bytes + at), va, vb, vc);
}

}  // namespace

#endif

void mark_bytes_wide(ChunkLevel level, const unsigned char* bytes, size_t size, unsigned char a,
                     unsigned char b, unsigned char c, uint64_t* marks) {
#ifdef WIDE_MARKS_X86
    if (level == CHUNKS_AVX512) return mark_avx512(bytes, size, a, b, c, marks);
#endif
    mark_bytes(level, bytes, size, a, b, c, marks);
}
