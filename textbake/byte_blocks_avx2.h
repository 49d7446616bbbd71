// The block functions of byte_blocks.h that the walk over strings uses, 32 bytes to an
// instruction with AVX2: compiled for that instruction set function by function, and run only
// where host_has_avx2() says the processor has it. x86-64 with GCC or clang only; elsewhere, and
// in the portable build, TEXTBAKE_AVX2_BLOCKS stays undefined.
#pragma once

#include "byte_blocks.h"

#if defined(TEXTBAKE_SSE2_BLOCKS) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TEXTBAKE_AVX2_BLOCKS 1

namespace byte_blocks_avx2 {

using byte_blocks::FrameMarks;
using byte_blocks::LineMarks;
using byte_blocks::TextMarks;

// Asked once: the answer covers the system's support for the wider registers as well. The walk
// is compiled for BMI1 too, whose tzcnt counts the zeros of a word without a branch; both are
// asked.
inline bool host_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return has;
}

// With BMI1, std::countr_zero is one instruction, no bits or not.
constexpr bool ZEROS_COUNTED_FAST = true;

// What the wide walk is compiled for.
#define TEXTBAKE_AVX2_TARGET "avx2,bmi"
#define TEXTBAKE_AVX2 [[gnu::target(TEXTBAKE_AVX2_TARGET), gnu::always_inline]] inline

TEXTBAKE_AVX2 __m256i load_32(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

TEXTBAKE_AVX2 std::uint64_t mask_32(__m256i bytes_equal) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes_equal));
}

TEXTBAKE_AVX2 TextMarks text_marks_32(const unsigned char* at) {
    __m256i bytes = load_32(at), next = load_32(at + 1);
    __m256i backslashes = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\'));
    return {mask_32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"'))),
            mask_32(_mm256_and_si256(backslashes, _mm256_cmpeq_epi8(next, _mm256_set1_epi8('n'))))};
}

TEXTBAKE_AVX2 TextMarks text_marks(const unsigned char* at) {
    TextMarks low = text_marks_32(at), high = text_marks_32(at + 32);
    return {low.quotes | high.quotes << 32, low.line_breaks | high.line_breaks << 32};
}

TEXTBAKE_AVX2 std::uint64_t cr_marks(const unsigned char* at) {
    __m256i cr = _mm256_set1_epi8(0x0D);
    return mask_32(_mm256_cmpeq_epi8(load_32(at), cr)) | mask_32(_mm256_cmpeq_epi8(load_32(at + 32), cr)) << 32;
}

TEXTBAKE_AVX2 LineMarks line_marks_32(const unsigned char* at) {
    __m256i bytes = load_32(at);
    // A byte below '0' wraps to far above 9.
    __m256i offsets = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    return {mask_32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x0D))),
            mask_32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x0A))),
            mask_32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('/'))),
            mask_32(_mm256_cmpeq_epi8(_mm256_min_epu8(offsets, _mm256_set1_epi8(9)), offsets))};
}

TEXTBAKE_AVX2 LineMarks line_marks(const unsigned char* at) {
    LineMarks low = line_marks_32(at), high = line_marks_32(at + 32);
    return {low.crs | high.crs << 32, low.lfs | high.lfs << 32, low.slashes | high.slashes << 32,
            low.digits | high.digits << 32};
}

TEXTBAKE_AVX2 FrameMarks frame_marks(const unsigned char* at) {
    __m256i bytes = load_32(at);
    const __m256i head = _mm256_setr_epi8(0x0D, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0, 0, ':', 0x0D, 0x0A, '/', '/', 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // A byte below '0' wraps to far above 9.
    __m256i offsets = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
    __m256i digits = _mm256_cmpeq_epi8(_mm256_min_epu8(offsets, _mm256_set1_epi8(9)), offsets);
    const std::uint32_t digit_bits = 0x1Fu << byte_blocks::FRAME_DIGITS_AT;
    std::uint32_t fixed = static_cast<std::uint32_t>(mask_32(_mm256_cmpeq_epi8(bytes, head)));
    std::uint32_t digit = static_cast<std::uint32_t>(mask_32(digits));
    return {((fixed & ~digit_bits) | (digit & digit_bits)) & byte_blocks::FRAME_HEAD_BITS,
            static_cast<std::uint32_t>(mask_32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x0D))))};
}

TEXTBAKE_AVX2 void copy_text_block(unsigned char* to, const unsigned char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), load_32(from));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), load_32(from + 32));
}

#undef TEXTBAKE_AVX2

}  // namespace byte_blocks_avx2

#endif
