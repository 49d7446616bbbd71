#include "box_read.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "box_fault.h"
#include "sjis_utf8.h"
#include "vector_bytes.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define BOX_READ_X86 1
#include <immintrin.h>
#endif

namespace {

constexpr size_t kOutputWords = marks_words(kMarkedOutput);

// The masks of the n bytes from `bytes` (at most 64), a byte at a time: the reference.
void masks_portable(const unsigned char* bytes, size_t n, OutputMasks& m) {
    m = OutputMasks{};
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = bytes[i];
        uint64_t bit = uint64_t{1} << i;
        m.quote |= b == '"' ? bit : 0;
        m.cr |= b == '\r' ? bit : 0;
        m.lf |= b == '\n' ? bit : 0;
        m.backslash |= b == '\\' ? bit : 0;
        m.name |= b == 'N' ? bit : 0;
        m.lead |= sjis_is_lead(b) ? bit : 0;
        m.paren |= b == ')' ? bit : 0;
    }
}

using ChunkMasker = void (*)(const unsigned char* bytes, OutputMasks& m);

void chunk_portable(const unsigned char* bytes, OutputMasks& m) { masks_portable(bytes, kChunk, m); }

#ifdef BOX_READ_X86

void chunk_sse2(const unsigned char* bytes, OutputMasks& m) {
    m = OutputMasks{};
    for (size_t at = 0; at < kChunk; at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        m.quote |= bits16(eq16(x, '"'), at);
        m.cr |= bits16(eq16(x, '\r'), at);
        m.lf |= bits16(eq16(x, '\n'), at);
        m.backslash |= bits16(eq16(x, '\\'), at);
        m.name |= bits16(eq16(x, 'N'), at);
        m.paren |= bits16(eq16(x, ')'), at);
        m.lead |= bits16(_mm_or_si128(range16(x, 0x81, 0x9F), range16(x, 0xE0, 0xFC)), at);
    }
}

#define BOX_READ_AVX2 __attribute__((target("avx2")))

BOX_READ_AVX2 void chunk_avx2(const unsigned char* bytes, OutputMasks& m) {
    m = OutputMasks{};
    for (size_t at = 0; at < kChunk; at += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        m.quote |= bits32(eq32(x, '"'), at);
        m.cr |= bits32(eq32(x, '\r'), at);
        m.lf |= bits32(eq32(x, '\n'), at);
        m.backslash |= bits32(eq32(x, '\\'), at);
        m.name |= bits32(eq32(x, 'N'), at);
        m.paren |= bits32(eq32(x, ')'), at);
        m.lead |= bits32(_mm256_or_si256(range32(x, 0x81, 0x9F), range32(x, 0xE0, 0xFC)), at);
    }
}

#define BOX_READ_AVX512 __attribute__((target("avx512f,avx512bw")))

BOX_READ_AVX512 inline uint64_t eq64(__m512i x, unsigned char b) {
    return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(b)));
}

BOX_READ_AVX512 inline uint64_t range64(__m512i x, unsigned char lo, unsigned char hi) {
    __m512i t = _mm512_sub_epi8(x, _mm512_set1_epi8(static_cast<char>(lo)));
    return _mm512_cmple_epu8_mask(t, _mm512_set1_epi8(static_cast<char>(hi - lo)));
}

BOX_READ_AVX512 void masks_of64(__m512i x, OutputMasks& m) {
    m.quote = eq64(x, '"');
    m.cr = eq64(x, '\r');
    m.lf = eq64(x, '\n');
    m.backslash = eq64(x, '\\');
    m.name = eq64(x, 'N');
    m.paren = eq64(x, ')');
    m.lead = range64(x, 0x81, 0x9F) | range64(x, 0xE0, 0xFC);
}

// The last bytes, short of a chunk, by a load that reads only them.
BOX_READ_AVX512 void output_masks_avx512(const unsigned char* bytes, size_t size, OutputMasks* masks) {
    size_t at = 0;
    for (; size - at >= kChunk; at += kChunk) masks_of64(_mm512_loadu_si512(bytes + at), masks[at / kChunk]);
    if (at == size) return;
    __mmask64 keep = ~uint64_t{0} >> (kChunk - (size - at));
    masks_of64(_mm512_maskz_loadu_epi8(keep, bytes + at), masks[at / kChunk]);
}

#endif

ChunkMasker chunk_masker(ChunkLevel level) {
#ifdef BOX_READ_X86
    if (level >= CHUNKS_AVX2) return chunk_avx2;
    if (level == CHUNKS_SSE2) return chunk_sse2;
#endif
    (void)level;
    return chunk_portable;
}

// The bits of [from, to) in word w.
inline uint64_t range_bits(size_t w, size_t from, size_t to) {
    size_t lo = w * kChunk;
    uint64_t bits = ~uint64_t{0};
    if (from > lo) bits &= ~uint64_t{0} << (from - lo);
    if (to < lo + kChunk) bits &= ~(~uint64_t{0} << (to - lo));
    return bits;
}

// The first set bit of `words` in [from, to), or `to`.
size_t next_bit(const uint64_t* words, size_t from, size_t to) {
    for (size_t w = from / kChunk; w * kChunk < to && from < to; ++w) {
        uint64_t bits = words[w] & range_bits(w, from, to);
        if (bits) return w * kChunk + static_cast<size_t>(std::countr_zero(bits));
    }
    return to;
}

// The whole output's bits that reading its boxes needs, one word per 64 bytes.
struct OutputBits {
    size_t words;
    uint64_t quotes[kOutputWords];
    uint64_t breaks[kOutputWords];  // the CR of every CR LF
    uint64_t headerEnds[kOutputWords];  // the CR of every ")\r\n"
    uint64_t names[kOutputWords];
};

// One pass over the words of masks: the breaks, and whether every line of the output (between
// CR LFs and quotes) is at most 22 bytes, ends on a whole character, and no backslash is
// followed by n. A line starts after an LF or a quote, neither a lead byte nor a trail byte, so
// the characters of every line are those of the output from its start (a CR LF in the middle
// of a pair is a break as box_fault reads it, and the pair's lead byte a half character).
bool lines_plain(const unsigned char* bytes, size_t size, const OutputMasks* masks, OutputBits& bits) {
    constexpr size_t kRun = static_cast<size_t>(kBoxColumns) + 1;  // a line this long cannot fit
    size_t run = 0;                 // bytes of the line that runs into the current word
    uint64_t leadCarry = 0;         // the last byte before the word starts a pair
    uint64_t breakCarry = 0;        // the last byte before the word is the CR of a break
    uint64_t parenCarry = 0;        // the last byte before the word is ')'
    for (size_t w = 0; w < bits.words; ++w) {
        const OutputMasks& m = masks[w];
        uint64_t lfNext = w + 1 < bits.words ? masks[w + 1].lf << (kChunk - 1) : 0;
        uint64_t breaks = m.cr & (m.lf >> 1 | lfNext);
        uint64_t ends = breaks | breaks << 1 | breakCarry | m.quote;
        if (w * kChunk + kChunk > size) ends |= ~range_bits(w, 0, size);
        bits.quotes[w] = m.quote;
        bits.breaks[w] = breaks;
        bits.headerEnds[w] = breaks & (m.paren << 1 | parenCarry);
        parenCarry = m.paren >> (kChunk - 1);
        bits.names[w] = m.name;
        breakCarry = breaks >> (kChunk - 1);
        // Runs of kRun bytes without an end: within the word, and from the word before.
        if (ends == 0) {
            run += kChunk;
            if (run >= kRun) return false;
        } else {
            if (run + static_cast<size_t>(std::countr_zero(ends)) >= kRun) return false;
            // Bit i of `open` stays set while bytes i to i + 1, + 3, + 7, + 15 and + 22 are in one line.
            static_assert(kRun == 23);
            uint64_t open = ~ends;
            open &= open >> 1;
            open &= open >> 2;
            open &= open >> 4;
            open &= open >> 8;
            open &= open >> 7;
            if (open) return false;
            run = static_cast<size_t>(std::countl_zero(ends));
        }
        uint64_t trail = leadCarry ? trail_bytes(m.lead >> 1) << 1 | 1 : trail_bytes(m.lead);
        uint64_t starts = m.lead & ~trail;
        if ((starts << 1 | leadCarry) & ends) return false;  // a line ends in half a character
        leadCarry = starts >> (kChunk - 1);
        for (uint64_t b = m.backslash; b; b &= b - 1) {
            size_t at = w * kChunk + static_cast<size_t>(std::countr_zero(b));
            if (at + 1 < size && bytes[at + 1] == 'n') return false;
        }
    }
    return true;
}

// What one box holds from its text's start: where its closing quote stands (or `size`), how many
// breaks come before it, and whether an N stands in a text line (after the name line of a
// speaker's box), read in one pass over the words it spans.
struct BoxSpan {
    size_t close;
    int64_t breaks = 0;
    size_t text;  // where its text lines start (after the name line), or SIZE_MAX
    bool names = false;
};

BoxSpan box_span(const OutputBits& bits, size_t start, size_t size, bool speaker) {
    BoxSpan box{size, 0, speaker ? SIZE_MAX : start};
    for (size_t w = start / kChunk; w < bits.words; ++w) {
        size_t lo = w * kChunk;
        uint64_t keep = start > lo ? ~uint64_t{0} << (start - lo) : ~uint64_t{0};
        uint64_t quotes = bits.quotes[w] & keep;
        if (quotes) keep &= (quotes & (0 - quotes)) - 1;  // the bytes before the closing quote
        uint64_t breaks = bits.breaks[w] & keep;
        box.breaks += count_bits(breaks);
        if (breaks && box.text == SIZE_MAX) box.text = lo + static_cast<size_t>(std::countr_zero(breaks)) + 2;
        if (box.text != SIZE_MAX) {
            uint64_t names = bits.names[w] & keep;
            if (box.text > lo) names &= box.text - lo >= kChunk ? 0 : ~uint64_t{0} << (box.text - lo);
            box.names |= names != 0;
        }
        if (quotes) {
            box.close = lo + static_cast<size_t>(std::countr_zero(quotes));
            return box;
        }
    }
    return box;
}

// Whether the lines of a box's text from `start` to `close` that hold an N fit, as box_fault
// counts their name tokens; every line is known to be short and to end on a whole character.
bool name_lines_fit(const unsigned char* bytes, const OutputBits& bits, size_t start, size_t close) {
    while (start < close) {
        size_t end = next_bit(bits.breaks, start, close);
        if (next_bit(bits.names, start, end) < end && !box_line_fits(bytes + start, end - start, true))
            return false;
        start = end + 2;
    }
    return true;
}

}  // namespace

void output_masks(ChunkLevel level, const unsigned char* bytes, size_t size, OutputMasks* masks) {
#ifdef BOX_READ_X86
    if (level == CHUNKS_AVX512) return output_masks_avx512(bytes, size, masks);
#endif
    ChunkMasker mask = chunk_masker(level);
    size_t at = 0;
    for (; size - at >= kChunk; at += kChunk) mask(bytes + at, masks[at / kChunk]);
    if (at == size) return;
    // The last bytes, short of a chunk, are sorted from a copy: nothing past them is read.
    unsigned char tail[kChunk] = {};
    std::memcpy(tail, bytes + at, size - at);
    mask(tail, masks[at / kChunk]);
}

bool boxes_fit(ChunkLevel level, const char* out, size_t size, int64_t count, bool speaker) {
    if (size > kMarkedOutput || count <= 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(out);
    OutputMasks masks[kOutputWords];
    output_masks(level, bytes, size, masks);
    OutputBits bits;
    bits.words = marks_words(size);
    if (!lines_plain(bytes, size, masks, bits)) return false;
    size_t at = 0;
    for (int64_t k = 0; k < count; ++k) {
        // A header as the box-by-box reading finds it: CR LF, then up to the first ")\r\n".
        if (size - at < 2 || bytes[at] != '\r' || bytes[at + 1] != '\n') return false;
        size_t quote = next_bit(bits.headerEnds, at + 3, size) + 2;
        if (quote >= size || bytes[quote] != '"') return false;
        BoxSpan box = box_span(bits, quote + 1, size, speaker);
        size_t close = box.close;
        if (size - close < 3 || bytes[close + 1] != '\r' || bytes[close + 2] != '\n') return false;
        if (box.breaks + (speaker ? 0 : 1) > kBoxLines) return false;
        if (box.names && !name_lines_fit(bytes, bits, box.text, close)) return false;
        at = close + 3;
    }
    return true;
}
