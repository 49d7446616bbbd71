#include "script_chunks.h"

#include "vector_bytes.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define SCRIPT_X86_CHUNKS 1
#include <immintrin.h>
#endif

namespace {

enum ScriptClass : uint8_t {
    S_WORD = 1,
    S_NUMBER = 2,
    S_BLANK = 4,
    S_CR = 8,
    S_DELIMITER = 16,
    S_QUOTE = 32,
    S_SLASH = 64,
    S_STAR = 128,
};

constexpr uint8_t class_of(unsigned b) {
    uint8_t c = 0;
    bool digit = b >= '0' && b <= '9';
    if (b == '#' || b == '%' || b == '-' || digit || (b >= 0x40 && b <= 0x7E && b != '{' && b != '}'))
        c |= S_WORD;
    if (digit || b == '-') c |= S_NUMBER;
    if (b == ' ' || b == '\t' || b == '\n') c |= S_BLANK;
    if (b == '\r') c |= S_CR;
    if (b == '{' || b == '}' || b == '(' || b == ')' || b == ',') c |= S_DELIMITER;
    if (b == '"') c |= S_QUOTE;
    if (b == '/') c |= S_SLASH;
    if (b == '*') c |= S_STAR;
    return c;
}

// The classes of the ASCII bytes; every byte above them has none.
struct ClassTable {
    alignas(64) uint8_t of[128] = {};
};

constexpr ClassTable make_classes() {
    ClassTable t;
    for (unsigned b = 0; b < 128; ++b) t.of[b] = class_of(b);
    return t;
}

constexpr ClassTable kClasses = make_classes();

void sort_portable(const unsigned char* bytes, ScriptChunk& m) {
    m = ScriptChunk{};
    for (size_t i = 0; i < kChunk; ++i) {
        unsigned char b = bytes[i];
        uint8_t c = b < 0x80 ? kClasses.of[b] : 0;
        uint64_t bit = uint64_t{1} << i;
        if (c & S_WORD) m.word |= bit;
        if (c & S_NUMBER) m.number |= bit;
        if (c & S_BLANK) m.blank |= bit;
        if (b == '\n') m.lf |= bit;
        if (c & S_CR) m.cr |= bit;
        if (c & S_DELIMITER) m.delimiter |= bit;
        if (c & S_QUOTE) m.quote |= bit;
        if (c & S_SLASH) m.slash |= bit;
        if (c & S_STAR) m.star |= bit;
    }
}

bool ascii_portable(const unsigned char* bytes, size_t size) {
    unsigned char bad = 0;
    for (size_t i = 0; i < size; ++i) bad |= static_cast<unsigned char>((bytes[i] == 0) << 7 | bytes[i]);
    return bad < 0x80;
}

#ifdef SCRIPT_X86_CHUNKS

void sort_sse2(const unsigned char* bytes, ScriptChunk& m) {
    m = ScriptChunk{};
    for (int at = 0; at < static_cast<int>(kChunk); at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i braces = _mm_or_si128(eq16(x, '{'), eq16(x, '}'));
        __m128i number = _mm_or_si128(range16(x, '0', '9'), eq16(x, '-'));
        __m128i word = _mm_or_si128(_mm_or_si128(number, range16(x, 0x40, 0x7E)),
                                    _mm_or_si128(eq16(x, '#'), eq16(x, '%')));
        __m128i lf = eq16(x, '\n');
        m.word |= bits16(_mm_andnot_si128(braces, word), at);
        m.number |= bits16(number, at);
        m.blank |= bits16(_mm_or_si128(lf, _mm_or_si128(eq16(x, ' '), eq16(x, '\t'))), at);
        m.lf |= bits16(lf, at);
        m.cr |= bits16(eq16(x, '\r'), at);
        m.delimiter |= bits16(
            _mm_or_si128(braces, _mm_or_si128(range16(x, '(', ')'), eq16(x, ','))), at);
        m.quote |= bits16(eq16(x, '"'), at);
        m.slash |= bits16(eq16(x, '/'), at);
        m.star |= bits16(eq16(x, '*'), at);
    }
}

bool ascii_sse2(const unsigned char* bytes, size_t size) {
    __m128i high = _mm_setzero_si128(), nul = _mm_setzero_si128();
    size_t i = 0;
    for (; size - i >= 16; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        high = _mm_or_si128(high, x);
        nul = _mm_or_si128(nul, _mm_cmpeq_epi8(x, _mm_setzero_si128()));
    }
    return _mm_movemask_epi8(_mm_or_si128(high, nul)) == 0 && ascii_portable(bytes + i, size - i);
}

#define SCRIPT_AVX2 __attribute__((target("avx2")))

SCRIPT_AVX2 void sort_avx2(const unsigned char* bytes, ScriptChunk& m) {
    m = ScriptChunk{};
    for (int at = 0; at < static_cast<int>(kChunk); at += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        __m256i braces = _mm256_or_si256(eq32(x, '{'), eq32(x, '}'));
        __m256i number = _mm256_or_si256(range32(x, '0', '9'), eq32(x, '-'));
        __m256i word = _mm256_or_si256(_mm256_or_si256(number, range32(x, 0x40, 0x7E)),
                                       _mm256_or_si256(eq32(x, '#'), eq32(x, '%')));
        __m256i lf = eq32(x, '\n');
        m.word |= bits32(_mm256_andnot_si256(braces, word), at);
        m.number |= bits32(number, at);
        m.blank |= bits32(_mm256_or_si256(lf, _mm256_or_si256(eq32(x, ' '), eq32(x, '\t'))), at);
        m.lf |= bits32(lf, at);
        m.cr |= bits32(eq32(x, '\r'), at);
        m.delimiter |= bits32(
            _mm256_or_si256(braces, _mm256_or_si256(range32(x, '(', ')'), eq32(x, ','))), at);
        m.quote |= bits32(eq32(x, '"'), at);
        m.slash |= bits32(eq32(x, '/'), at);
        m.star |= bits32(eq32(x, '*'), at);
    }
}

SCRIPT_AVX2 bool ascii_avx2(const unsigned char* bytes, size_t size) {
    __m256i high = _mm256_setzero_si256(), nul = _mm256_setzero_si256();
    size_t i = 0;
    for (; size - i >= 32; i += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        high = _mm256_or_si256(high, x);
        nul = _mm256_or_si256(nul, _mm256_cmpeq_epi8(x, _mm256_setzero_si256()));
    }
    return _mm256_movemask_epi8(_mm256_or_si256(high, nul)) == 0 && ascii_portable(bytes + i, size - i);
}

#define SCRIPT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

SCRIPT_AVX512 inline uint64_t class_mask(__mmask64 ascii, __m512i classes, uint8_t cls) {
    return _mm512_mask_test_epi8_mask(ascii, classes, _mm512_set1_epi8(static_cast<char>(cls)));
}

// One look-up of the 128-byte class table for all 64 bytes, then one test a class.
SCRIPT_AVX512 void sort_avx512(const unsigned char* bytes, ScriptChunk& m) {
    const __m512i table0 = _mm512_load_si512(kClasses.of), table1 = _mm512_load_si512(kClasses.of + 64);
    __m512i x = _mm512_loadu_si512(bytes);
    __mmask64 ascii = ~_mm512_movepi8_mask(x);
    __m512i c = _mm512_permutex2var_epi8(table0, x, table1);
    m.word = class_mask(ascii, c, S_WORD);
    m.number = class_mask(ascii, c, S_NUMBER);
    m.blank = class_mask(ascii, c, S_BLANK);
    m.lf = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\n'));
    m.cr = class_mask(ascii, c, S_CR);
    m.delimiter = class_mask(ascii, c, S_DELIMITER);
    m.quote = class_mask(ascii, c, S_QUOTE);
    m.slash = class_mask(ascii, c, S_SLASH);
    m.star = class_mask(ascii, c, S_STAR);
}

SCRIPT_AVX512 bool ascii_avx512(const unsigned char* bytes, size_t size) {
    __m512i high = _mm512_setzero_si512();
    __mmask64 nul = 0;
    size_t i = 0;
    for (; size - i >= kChunk; i += kChunk) {
        __m512i x = _mm512_loadu_si512(bytes + i);
        high = _mm512_or_si512(high, x);
        nul |= _mm512_testn_epi8_mask(x, x);
    }
    return (_mm512_movepi8_mask(high) | nul) == 0 && ascii_portable(bytes + i, size - i);
}

#endif

}  // namespace

ScriptChunkSorter script_chunk_sorter(ChunkLevel level) {
#ifdef SCRIPT_X86_CHUNKS
    if (level == CHUNKS_AVX512) return sort_avx512;
    if (level == CHUNKS_AVX2) return sort_avx2;
    if (level == CHUNKS_SSE2) return sort_sse2;
#endif
    (void)level;
    return sort_portable;
}

bool plain_ascii(ChunkLevel level, const unsigned char* bytes, size_t size) {
#ifdef SCRIPT_X86_CHUNKS
    if (level == CHUNKS_AVX512) return ascii_avx512(bytes, size);
    if (level == CHUNKS_AVX2) return ascii_avx2(bytes, size);
    if (level == CHUNKS_SSE2) return ascii_sse2(bytes, size);
#endif
    return ascii_portable(bytes, size);
}
