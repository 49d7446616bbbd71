// The block functions of byte_blocks.h that the walk over strings uses, a whole text block to an
// instruction with AVX-512 (its byte and 256-bit forms): a compare leaves its bits in a mask
// register, so no step gathers them from the bytes. Compiled for that instruction set function
// by function, and run only where host_has_avx512() says the processor has it; defined where
// the AVX2 ones are.
#pragma once

#include "byte_blocks_avx2.h"

#ifdef TEXTBAKE_AVX2_BLOCKS
#define TEXTBAKE_AVX512_BLOCKS 1

namespace byte_blocks_avx512 {

using byte_blocks::FrameMarks;
using byte_blocks::LineMarks;
using byte_blocks::TextMarks;

// Asked once: the answer is yes only where the system saves the mask and 512-bit registers
// as well.
inline bool host_has_avx512() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("bmi");
    return has;
}

constexpr bool ZEROS_COUNTED_FAST = true;

#define TEXTBAKE_AVX512_TARGET "avx512f,avx512bw,avx512vl,avx2,bmi"
#define TEXTBAKE_AVX512 [[gnu::target(TEXTBAKE_AVX512_TARGET), gnu::always_inline]] inline

static_assert(byte_blocks::TEXT_BLOCK == 64 && byte_blocks::LINE_BLOCK == 64 && byte_blocks::FRAME_BLOCK == 32);

TEXTBAKE_AVX512 __m512i load_64(const unsigned char* at) { return _mm512_loadu_si512(at); }

// The n of a line break may be the byte after the block: the second compare reads from at + 1,
// and only where the first found a backslash.
TEXTBAKE_AVX512 TextMarks text_marks(const unsigned char* at) {
    __m512i bytes = load_64(at);
    __mmask64 backslashes = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\\'));
    return {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')),
            _mm512_mask_cmpeq_epi8_mask(backslashes, load_64(at + 1), _mm512_set1_epi8('n'))};
}

TEXTBAKE_AVX512 std::uint64_t cr_marks(const unsigned char* at) {
    return _mm512_cmpeq_epi8_mask(load_64(at), _mm512_set1_epi8(0x0D));
}

TEXTBAKE_AVX512 LineMarks line_marks(const unsigned char* at) {
    __m512i bytes = load_64(at);
    // A byte below '0' wraps to far above 9.
    __m512i offsets = _mm512_sub_epi8(bytes, _mm512_set1_epi8('0'));
    return {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(0x0D)),
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(0x0A)),
            _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('/')),
            _mm512_cmple_epu8_mask(offsets, _mm512_set1_epi8(9))};
}

TEXTBAKE_AVX512 FrameMarks frame_marks(const unsigned char* at) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i head = _mm256_setr_epi8(0x0D, 0x0A, 0x0D, 0x0A, 0, 0, 0, 0, 0, ':', 0x0D, 0x0A, '/', '/', 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // A byte below '0' wraps to far above 9.
    __mmask32 digits =
        _mm256_cmple_epu8_mask(_mm256_sub_epi8(bytes, _mm256_set1_epi8('0')), _mm256_set1_epi8(9));
    const std::uint32_t digit_bits = 0x1Fu << byte_blocks::FRAME_DIGITS_AT;
    std::uint32_t fixed = _mm256_cmpeq_epi8_mask(bytes, head);
    return {((fixed & ~digit_bits) | (digits & digit_bits)) & byte_blocks::FRAME_HEAD_BITS,
            _mm256_cmpeq_epi8_mask(bytes, _mm256_set1_epi8(0x0D))};
}

TEXTBAKE_AVX512 void copy_text_block(unsigned char* to, const unsigned char* from) {
    _mm512_storeu_si512(to, load_64(from));
}

#undef TEXTBAKE_AVX512

}  // namespace byte_blocks_avx512

#endif
