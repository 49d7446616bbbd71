#include "line_masks.h"

#include <cstring>

#include "bit_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(kLineSlack >= 17, "a block's masks read 17 bytes from any byte of the line");

BlockMasks block_masks_portable(const unsigned char* at, bool separators) {
    BlockMasks masks{0, 0, 0};
    for (unsigned k = 0; k < 16; ++k) {
        unsigned char byte = at[k], next = at[k + 1];
        bool apart = byte == '"' || byte == '\r' || (byte == 'N' && next == 'M') ||
                     (separators && byte == '/' && next == '/');
        masks.couldPair |= std::uint32_t{is_char_pair(byte, next)} << k;
        masks.space |= std::uint32_t{byte == ' '} << k;
        masks.apart |= std::uint32_t{apart} << k;
    }
    return masks;
}

#if defined(__SSE2__)
static __m128i equal_to(__m128i bytes, char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); }

static std::uint32_t bits_of(__m128i bytes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)); }

// Bytes below `limit` once `offset` is added, both taken as signed: one compare for a range that
// the addition moves to the bottom of the signed bytes.
static __m128i below_after_adding(__m128i bytes, unsigned char offset, unsigned char limit) {
    __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(offset)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(limit)));
}

// The ranges of kByteClasses. With bit 5 flipped, the two ranges of lead bytes, 0x81 to 0x9F and
// 0xE0 to 0xFC, are one, 0xA1 to 0xDC, which less 0x21 are the signed bytes below -68 (0xBC).
// The bytes that follow no lead byte, 0xFD to 0x3F with 0x7F apart, plus 0x83 are those below
// -61 (0xC3).
// A byte and the one after it.
static __m128i pair_of(__m128i bytes, __m128i next, char first, char second) {
    return _mm_and_si128(equal_to(bytes, first), equal_to(next, second));
}

static inline BlockMasks masks_of_block(const unsigned char* at, bool separators) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    __m128i lead = below_after_adding(_mm_xor_si128(bytes, _mm_set1_epi8(0x20)), 0xDF, 0xBC);
    __m128i noTrail = _mm_or_si128(below_after_adding(next, 0x83, 0xC3), equal_to(next, 0x7F));
    __m128i slashes = _mm_and_si128(pair_of(bytes, next, '/', '/'), _mm_set1_epi8(separators ? -1 : 0));
    __m128i single = _mm_or_si128(equal_to(bytes, '"'), equal_to(bytes, '\r'));
    __m128i apart = _mm_or_si128(_mm_or_si128(single, pair_of(bytes, next, 'N', 'M')), slashes);
    return {bits_of(_mm_andnot_si128(noTrail, lead)), bits_of(equal_to(bytes, ' ')), bits_of(apart)};
}
#else
static inline BlockMasks masks_of_block(const unsigned char* at, bool separators) {
    return block_masks_portable(at, separators);
}
#endif

BlockMasks block_masks(const unsigned char* at, bool separators) { return masks_of_block(at, separators); }

// A word of a line's block masks: the first `inWord` blocks (four at most) of the bytes at
// `from`, block k at bits 16k, made in registers and stored once: a word read back from
// smaller stores waits until they are done.
struct WordMasks {
    std::uint64_t couldPair, space, apart;
};

template <bool Portable>
static inline WordMasks masks_of_word(const unsigned char* from, size_t inWord, bool separators) {
    WordMasks word{0, 0, 0};
    for (size_t k = 0; k < inWord; ++k) {
        BlockMasks bits = Portable ? block_masks_portable(from + 16 * k, separators)
                                   : masks_of_block(from + 16 * k, separators);
        word.couldPair |= std::uint64_t{bits.couldPair & 0xFFFF} << (16 * k);
        word.space |= std::uint64_t{bits.space & 0xFFFF} << (16 * k);
        word.apart |= std::uint64_t{bits.apart & 0xFFFF} << (16 * k);
    }
    return word;
}

// A run of bytes each of which could start a two-byte character begins on a character: the
// byte before it is a one-byte character or the second byte of a two-byte one. From there on
// every second byte of the run starts a two-byte character, and the bytes between, with the
// byte after the run when it lies an odd distance from the run's start, are second bytes.
// Adding a run's first bit to the run's bits carries through it to the byte after it, so that
// the sum differs from the runs in exactly the bytes of the runs so started and the bytes after
// them: of those of the runs that start on even bytes and, apart, on odd bytes, the second
// bytes are at odd and at even places.
// Puts the word of masks `w` of `words` (of the `count` bytes at `from`) in place, with the
// characters' starts found from its bytes that could pair, the carries going on from the word
// before.
struct Carries {
    bool even, odd, lastCouldPair;
};

static inline void finish_word(LineMasks& masks, size_t w, size_t words, const unsigned char* from,
                               size_t count, WordMasks word, Carries& carries) {
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    std::uint64_t could = word.couldPair;
    if (w + 1 == words) {
        // Nothing from the line's end on, and no character or pair of bytes apart goes on past
        // it; a single byte apart stays.
        size_t inLine = count - 64 * w;
        std::uint64_t lastBit = std::uint64_t{1} << (inLine - 1);
        unsigned char last = from[count - 1];
        word.space &= low_bits(inLine);
        word.apart = (word.apart & (lastBit - 1)) | (last == '"' || last == '\r' ? lastBit : 0);
        could &= lastBit - 1;
    }
    std::uint64_t runStarts = could & ~(could << 1 | std::uint64_t{carries.lastCouldPair});
    carries.lastCouldPair = could >> 63;
    std::uint64_t evenRuns = could ^ add_with_carry(could, runStarts & kEven, carries.even);
    std::uint64_t oddRuns = could ^ add_with_carry(could, runStarts & ~kEven, carries.odd);
    std::uint64_t seconds = (evenRuns & ~kEven) | (oddRuns & kEven);
    std::uint64_t starts = ~seconds;
    if (w + 1 == words) starts &= low_bits(count - 64 * w);
    masks.starts[w] = starts;
    masks.pairs[w] = starts & could;
    masks.spaces[w] = word.space;
    masks.apart[w] = word.apart;
}

// Clears the spare word, and finds where the text ends and whether a place apart comes before: at
// the CR LF that ends the line, as read lines end. Any other CR is apart, as the text may end
// there.
static inline void finish_line(LineMasks& masks, size_t words, const unsigned char* from, size_t count) {
    masks.starts[words] = masks.pairs[words] = masks.spaces[words] = masks.apart[words] = 0;
    bool lineEnd = count >= 2 && from[count - 2] == '\r' && from[count - 1] == '\n';
    size_t end = lineEnd ? count - 2 : count;
    std::uint64_t before = 0;
    for (size_t w = 0; 64 * w < end; ++w) before |= masks.apart[w] & low_bits(end - 64 * w);
    masks.textEnd = end;
    masks.clean = before == 0;
}

// Not inlined: mask_line stays a dispatch of a few instructions, without the frame of the
// others, ahead of the 32-byte one.
template <bool Portable>
[[gnu::noinline]] static void mask_words(LineMasks& masks, const unsigned char* from, size_t count,
                                         bool separators) {
    size_t words = (count + 63) / 64, blocks = (count + 15) / 16;
    Carries carries{false, false, false};
    for (size_t w = 0; w < words; ++w) {
        // Whole words take four blocks, a count the compiler unrolls; the last reads no block
        // past the line's.
        size_t inWord = blocks - 4 * w;
        WordMasks word = inWord >= 4 ? masks_of_word<Portable>(from + 64 * w, 4, separators)
                                     : masks_of_word<Portable>(from + 64 * w, inWord, separators);
        finish_word(masks, w, words, from, count, word, carries);
    }
    finish_line(masks, words, from, count);
}

// The same 32 bytes at a time, with AVX2 instructions in these functions only, so that the
// program runs on any x86-64 processor. Every load is unaligned: the stack of some hosts is
// not aligned for 32-byte values. A block of 32 reads 33 bytes, which the line's slack holds
// from any byte of the line on.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TEXTFLOW_WIDE_BLOCKS 1
#include <immintrin.h>

static_assert(kLineSlack >= 32, "a 32-byte block's masks read 33 bytes from any byte of the line");

[[gnu::target("avx2")]] static inline __m256i equal_to_32(__m256i bytes, char byte) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte));
}

[[gnu::target("avx2")]] static inline __m256i below_after_adding_32(__m256i bytes, unsigned char offset,
                                                                     unsigned char limit) {
    __m256i moved = _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(offset)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(limit)), moved);
}

[[gnu::target("avx2")]] static inline std::uint64_t bits_of_32(__m256i bytes) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

[[gnu::target("avx2")]] static inline __m256i pair_of_32(__m256i bytes, __m256i next, char first, char second) {
    return _mm256_and_si256(equal_to_32(bytes, first), equal_to_32(next, second));
}

// As masks_of_block, for 32 bytes; only a speaker's text has separators to compare.
template <bool Separators>
[[gnu::target("avx2")]] static inline WordMasks masks_of_block_32(const unsigned char* at) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    __m256i lead = below_after_adding_32(_mm256_xor_si256(bytes, _mm256_set1_epi8(0x20)), 0xDF, 0xBC);
    __m256i noTrail = _mm256_or_si256(below_after_adding_32(next, 0x83, 0xC3), equal_to_32(next, 0x7F));
    __m256i single = _mm256_or_si256(equal_to_32(bytes, '"'), equal_to_32(bytes, '\r'));
    __m256i apart = _mm256_or_si256(single, pair_of_32(bytes, next, 'N', 'M'));
    if (Separators) apart = _mm256_or_si256(apart, pair_of_32(bytes, next, '/', '/'));
    return {bits_of_32(_mm256_andnot_si256(noTrail, lead)), bits_of_32(equal_to_32(bytes, ' ')),
            bits_of_32(apart)};
}

template <bool Separators>
[[gnu::target("avx2")]] static void mask_words_32(LineMasks& masks, const unsigned char* from, size_t count) {
    size_t words = (count + 63) / 64;
    Carries carries{false, false, false};
    for (size_t w = 0; w < words; ++w) {
        WordMasks word = masks_of_block_32<Separators>(from + 64 * w);
        // The second half lies in the line but in the last word.
        if (64 * w + 32 < count) {
            WordMasks high = masks_of_block_32<Separators>(from + 64 * w + 32);
            word.couldPair |= high.couldPair << 32;
            word.space |= high.space << 32;
            word.apart |= high.apart << 32;
        }
        finish_word(masks, w, words, from, count, word, carries);
    }
    finish_line(masks, words, from, count);
}

bool wide_mask_blocks_at_hand() {
    static const bool atHand = __builtin_cpu_supports("avx2");
    return atHand;
}
#else
bool wide_mask_blocks_at_hand() { return false; }
#endif

void mask_line(LineMasks& masks, const unsigned char* text, size_t base, size_t length, bool separators,
               MaskBlocks blocks) {
    assert(base <= length && length - base < kMaskBytes);
    size_t count = length - base;
    masks.base = base;
    masks.length = count;
    if (blocks == MASK_BLOCKS_PORTABLE) return mask_words<true>(masks, text + base, count, separators);
#if defined(TEXTFLOW_WIDE_BLOCKS)
    if (blocks == MASK_BLOCKS_WIDEST && wide_mask_blocks_at_hand())
        return separators ? mask_words_32<true>(masks, text + base, count)
                          : mask_words_32<false>(masks, text + base, count);
#endif
    mask_words<false>(masks, text + base, count, separators);
}
