#include "byte_chunks.h"

#include <algorithm>
#include <bit>

#include "sjis_utf8.h"
#include "vector_bytes.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define CHAINCHECK_X86_CHUNKS 1
#include <immintrin.h>
#endif

namespace {

enum ByteClass : uint16_t {
    C_CR = 1,
    C_LF = 2,
    C_HIGH = 4,
    C_LEAD = 8,
    C_NOT_TRAIL = 16,
    C_BAD_SINGLE = 32,
    C_PART_ROW = 64,
    C_QUOTE = 128,
};

constexpr bool in(unsigned b, unsigned lo, unsigned hi) {
    return b >= lo && b <= hi;
}

constexpr uint16_t class_of(unsigned b) {
    uint16_t c = 0;
    if (b == '\r') c |= C_CR;
    if (b == '\n') c |= C_LF;
    if (b == '"') c |= C_QUOTE;
    if (b >= 0x80) c |= C_HIGH;
    if (in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC)) c |= C_LEAD;
    if (!(in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC))) c |= C_NOT_TRAIL;
    if (b == 0 || b == 0x80 || b == 0xA0 || b >= 0xFD) c |= C_BAD_SINGLE;
    // The rows of code page 932 with holes, and 0xED (full) inside their range; every other
    // lead byte's row is full, as a unit test checks.
    if (in(b, 0x81, 0x88) || b == 0x98 || in(b, 0xEA, 0xEF) || b == 0xFC) c |= C_PART_ROW;
    return c;
}

struct ClassTable {
    uint16_t of[256] = {};
};

constexpr ClassTable make_classes() {
    ClassTable t;
    for (unsigned b = 0; b < 256; ++b) t.of[b] = class_of(b);
    return t;
}

constexpr ClassTable kClasses = make_classes();

// The pairs in holes, one lookup for each lead byte of a row with holes.
uint64_t part_row_holes(const unsigned char* bytes, uint64_t partRow) {
    uint64_t holes = 0;
    for (uint64_t part = partRow; part; part &= part - 1) {
        int at = std::countr_zero(part);
        unsigned char trail = bytes[at + 1];
        if (sjis_is_trail(trail) && sjis_pair(bytes[at], trail) == 0) holes |= uint64_t{1} << at;
    }
    return holes;
}

void classify_portable(const unsigned char* bytes, ChunkMasks& m) {
    m = ChunkMasks{};
    for (size_t i = 0; i < kChunk; ++i) {
        uint16_t c = kClasses.of[bytes[i]];
        uint64_t bit = uint64_t{1} << i;
        if (c & C_CR) m.cr |= bit;
        if (c & C_LF) m.lf |= bit;
        if (c & C_QUOTE) m.quote |= bit;
        if (c & C_HIGH) m.high |= bit;
        if (c & C_LEAD) m.lead |= bit;
        if (c & C_NOT_TRAIL) m.notTrail |= bit;
        if (c & C_BAD_SINGLE) m.badSingle |= bit;
        if (c & C_PART_ROW) m.partRow |= bit;
    }
    m.pairHole = part_row_holes(bytes, m.partRow);
}

#ifdef CHAINCHECK_X86_CHUNKS

void classify_sse2(const unsigned char* bytes, ChunkMasks& m) {
    m = ChunkMasks{};
    for (int at = 0; at < static_cast<int>(kChunk); at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        m.cr |= bits16(eq16(x, '\r'), at);
        m.lf |= bits16(eq16(x, '\n'), at);
        m.quote |= bits16(eq16(x, '"'), at);
        m.high |= bits16(x, at);
        m.lead |= bits16(_mm_or_si128(range16(x, 0x81, 0x9F), range16(x, 0xE0, 0xFC)), at);
        m.notTrail |= ~bits16(_mm_or_si128(range16(x, 0x40, 0x7E), range16(x, 0x80, 0xFC)), at) &
                      (uint64_t{0xFFFF} << at);
        m.badSingle |= bits16(
            _mm_or_si128(_mm_or_si128(_mm_or_si128(eq16(x, 0), eq16(x, 0x80)), eq16(x, 0xA0)),
                         range16(x, 0xFD, 0xFF)),
            at);
        m.partRow |= bits16(_mm_or_si128(_mm_or_si128(range16(x, 0x81, 0x88), eq16(x, 0x98)),
                                         _mm_or_si128(range16(x, 0xEA, 0xEF), eq16(x, 0xFC))),
                            at);
    }
    m.pairHole = part_row_holes(bytes, m.partRow);
}

// The holes of the rows as a union of rectangles in the plane of the trail byte's two nibbles,
// each rectangle shared by the rows that have it: a pair is in a hole when one rectangle holds
// its trail byte (one lookup by the high nibble and one by the low) and its lead byte's row (one
// lookup by the row's class). Eight rectangles to a byte of lookups; built from the code page's
// table, so it cannot disagree with it.
constexpr int kHoleGroups = 6;
constexpr int kMaxRowClasses = 16;

struct HoleTables {
    bool fits = true;  // else the lookups one pair at a time are taken
    int groups = 0;
    // The class of a lead byte of a row with holes (C_PART_ROW), 0 for none, by its low nibble:
    // those with bit 4 clear and those with it set each differ in the low nibble.
    alignas(16) unsigned char classOf[2][16] = {};
    alignas(16) unsigned char highBits[kHoleGroups][16] = {};
    alignas(16) unsigned char lowBits[kHoleGroups][16] = {};
    alignas(16) unsigned char classBits[kHoleGroups][16] = {};
};

HoleTables make_hole_tables() {
    HoleTables t;
    // Per class, per high nibble of the trail byte: the low nibbles of the holes.
    uint16_t classHoles[kMaxRowClasses][16] = {};
    int classes = 1;
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!sjis_is_lead(static_cast<unsigned char>(lead))) continue;
        uint16_t holes[16] = {};
        bool any = false;
        for (unsigned trail = 0; trail < 256; ++trail) {
            auto b = static_cast<unsigned char>(trail);
            if (sjis_is_trail(b) && sjis_pair(static_cast<unsigned char>(lead), b) == 0) {
                holes[trail >> 4] = static_cast<uint16_t>(holes[trail >> 4] | 1u << (trail & 15));
                any = true;
            }
        }
        if (!any) continue;
        int c = 1;
        while (c < classes && !std::equal(holes, holes + 16, classHoles[c])) ++c;
        if (c == classes) {
            if (classes == kMaxRowClasses) return t.fits = false, t;
            std::copy(holes, holes + 16, classHoles[classes++]);
        }
        if (!(class_of(lead) & C_PART_ROW)) return t.fits = false, t;
        t.classOf[lead >> 4 & 1][lead & 15] = static_cast<unsigned char>(c);
    }
    // Every lead byte sorted as a row with holes has its own place.
    bool taken[2][16] = {};
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!(class_of(lead) & C_PART_ROW)) continue;
        bool& place = taken[lead >> 4 & 1][lead & 15];
        if (place) return t.fits = false, t;
        place = true;
    }
    // Rectangles: the high nibbles of a class that share one set of low nibbles.
    uint16_t rectHighs[8 * kHoleGroups] = {}, rectLows[8 * kHoleGroups] = {};
    int rects = 0;
    for (int c = 1; c < classes; ++c) {
        for (int h = 0; h < 16; ++h) {
            uint16_t lows = classHoles[c][h];
            if (lows == 0) continue;
            uint16_t highs = 0;
            for (int k = h; k < 16; ++k) {
                if (classHoles[c][k] != lows) continue;
                highs = static_cast<uint16_t>(highs | 1u << k);
                classHoles[c][k] = 0;
            }
            int r = 0;
            while (r < rects && !(rectHighs[r] == highs && rectLows[r] == lows)) ++r;
            if (r == rects) {
                if (rects == 8 * kHoleGroups) return t.fits = false, t;
                rectHighs[rects] = highs, rectLows[rects] = lows, ++rects;
            }
            t.classBits[r / 8][c] =
                static_cast<unsigned char>(t.classBits[r / 8][c] | 1u << (r % 8));
        }
    }
    for (int r = 0; r < rects; ++r) {
        for (int n = 0; n < 16; ++n) {
            if (rectHighs[r] >> n & 1)
                t.highBits[r / 8][n] =
                    static_cast<unsigned char>(t.highBits[r / 8][n] | 1u << (r % 8));
            if (rectLows[r] >> n & 1)
                t.lowBits[r / 8][n] =
                    static_cast<unsigned char>(t.lowBits[r / 8][n] | 1u << (r % 8));
        }
    }
    t.groups = (rects + 7) / 8;
    return t;
}

const HoleTables kHoles = make_hole_tables();

#define CHAINCHECK_AVX2 __attribute__((target("avx2")))

CHAINCHECK_AVX2 inline __m256i table32(const unsigned char* table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The pairs in holes among the 32 lead candidates at `bytes` and the bytes after them; right only
// where a lead byte of a row with holes stands.
CHAINCHECK_AVX2 uint32_t pair_holes32(const unsigned char* bytes) {
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    __m256i lead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    __m256i trail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 1));
    __m256i leadLow = _mm256_and_si256(lead, low4);
    __m256i odd = _mm256_slli_epi16(lead, 3);  // bit 4 to the sign bit, for the blend
    __m256i rowClass =
        _mm256_blendv_epi8(_mm256_shuffle_epi8(table32(kHoles.classOf[0]), leadLow),
                           _mm256_shuffle_epi8(table32(kHoles.classOf[1]), leadLow), odd);
    __m256i trailLow = _mm256_and_si256(trail, low4);
    __m256i trailHigh = _mm256_and_si256(_mm256_srli_epi16(trail, 4), low4);
    __m256i hit = _mm256_setzero_si256();
    for (int g = 0; g < kHoles.groups; ++g) {
        __m256i in = _mm256_and_si256(_mm256_shuffle_epi8(table32(kHoles.highBits[g]), trailHigh),
                                      _mm256_shuffle_epi8(table32(kHoles.lowBits[g]), trailLow));
        hit = _mm256_or_si256(
            hit, _mm256_and_si256(in, _mm256_shuffle_epi8(table32(kHoles.classBits[g]), rowClass)));
    }
    return ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, _mm256_setzero_si256())));
}

// A byte in all 32 places, loaded from memory: one instruction, often folded into its user,
// where a register built from an immediate takes three.
struct Splat32 {
    alignas(32) unsigned char bytes[32];
};

template <unsigned char V>
struct Splat {
    static constexpr Splat32 value = [] {
        Splat32 s{};
        for (unsigned char& b : s.bytes) b = V;
        return s;
    }();
};

template <unsigned char V>
CHAINCHECK_AVX2 inline __m256i splat32() {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(Splat<V>::value.bytes));
}

template <unsigned char Lo, unsigned char Hi>
CHAINCHECK_AVX2 inline __m256i range32(__m256i x) {
    __m256i t = _mm256_sub_epi8(x, splat32<Lo>());
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, splat32<static_cast<unsigned char>(Hi - Lo)>()), t);
}

template <unsigned char B>
CHAINCHECK_AVX2 inline __m256i eq32(__m256i x) {
    return _mm256_cmpeq_epi8(x, splat32<B>());
}

// Both halves of the chunk as one mask.
CHAINCHECK_AVX2 inline uint64_t bits64(__m256i low, __m256i high) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

CHAINCHECK_AVX2 inline __m256i lead32(__m256i x) {
    return _mm256_or_si256(range32<0x81, 0x9F>(x), range32<0xE0, 0xFC>(x));
}

CHAINCHECK_AVX2 inline __m256i trail32(__m256i x) {
    return _mm256_or_si256(range32<0x40, 0x7E>(x), range32<0x80, 0xFC>(x));
}

CHAINCHECK_AVX2 inline __m256i bad_single32(__m256i x) {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(eq32<0>(x), eq32<0x80>(x)), eq32<0xA0>(x)),
        range32<0xFD, 0xFF>(x));
}

CHAINCHECK_AVX2 inline __m256i part_row32(__m256i x) {
    return _mm256_or_si256(_mm256_or_si256(range32<0x81, 0x88>(x), eq32<0x98>(x)),
                           _mm256_or_si256(range32<0xEA, 0xEF>(x), eq32<0xFC>(x)));
}

CHAINCHECK_AVX2 void classify_avx2(const unsigned char* bytes, ChunkMasks& m) {
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    m.cr = bits64(eq32<'\r'>(x0), eq32<'\r'>(x1));
    m.lf = bits64(eq32<'\n'>(x0), eq32<'\n'>(x1));
    m.quote = bits64(eq32<'"'>(x0), eq32<'"'>(x1));
    m.high = bits64(x0, x1);
    m.notTrail = ~bits64(trail32(x0), trail32(x1));
    m.pairHole = 0;
    if (m.high == 0) {  // nothing at or above 0x80: no lead, no byte that is no character but NUL
        m.lead = m.partRow = 0;
        m.badSingle = bits64(eq32<0>(x0), eq32<0>(x1));
        return;
    }
    m.lead = bits64(lead32(x0), lead32(x1));
    m.badSingle = bits64(bad_single32(x0), bad_single32(x1));
    m.partRow = bits64(part_row32(x0), part_row32(x1));
    if (!m.partRow) return;
    if (!kHoles.fits) {
        m.pairHole = part_row_holes(bytes, m.partRow);
        return;
    }
    m.pairHole =
        (pair_holes32(bytes) | static_cast<uint64_t>(pair_holes32(bytes + 32)) << 32) & m.partRow;
}

// AVX-512 with the byte permutes: a byte's classes in one lookup of a 256-byte table, and the
// pairs in holes from lookups by the lead byte (which class of row, one bit) and by the trail
// byte (the classes it is a hole of). The rows without any character share the trail bit, set
// for every trail byte. Built from the code page's table, so it cannot disagree with it.
constexpr int kWideRowClasses = 15;
constexpr unsigned char kTrailBit = 0x80;  // of holesHi and rowHi

// Each table on whole cache lines: a load of 64 bytes split over two lines costs two.
struct WideTables {
    alignas(64) unsigned char classes[256] = {};
    alignas(64) unsigned char rowLo[128] = {};  // by lead byte less 0x80
    alignas(64) unsigned char rowHi[128] = {};
    alignas(64) unsigned char holesLo[256] = {};  // by trail byte
    alignas(64) unsigned char holesHi[256] = {};
    bool fits = true;  // else the lookups one pair at a time are taken
};

static_assert(C_QUOTE < 256, "a byte's classes fit in one byte");

WideTables make_wide_tables() {
    WideTables t;
    for (unsigned b = 0; b < 256; ++b) t.classes[b] = static_cast<unsigned char>(class_of(b));
    bool rowHoles[kWideRowClasses][256] = {};
    int classes = 0;
    for (unsigned lead = 0x80; lead < 256; ++lead) {
        auto l = static_cast<unsigned char>(lead);
        if (!sjis_is_lead(l)) continue;
        bool holes[256] = {};
        bool any = false, all = true;
        for (unsigned trail = 0; trail < 256; ++trail) {
            auto b = static_cast<unsigned char>(trail);
            if (!sjis_is_trail(b)) continue;
            holes[trail] = sjis_pair(l, b) == 0;
            any |= holes[trail];
            all &= holes[trail];
        }
        if (!any) continue;
        if (!(class_of(lead) & C_PART_ROW)) return t.fits = false, t;
        if (all) {
            t.rowHi[lead - 0x80] = kTrailBit;
            continue;
        }
        int c = 0;
        while (c < classes && !std::equal(holes, holes + 256, rowHoles[c])) ++c;
        if (c == classes) {
            if (classes == kWideRowClasses) return t.fits = false, t;
            std::copy(holes, holes + 256, rowHoles[classes++]);
        }
        (c < 8 ? t.rowLo : t.rowHi)[lead - 0x80] = static_cast<unsigned char>(1u << (c % 8));
    }
    for (unsigned trail = 0; trail < 256; ++trail) {
        if (sjis_is_trail(static_cast<unsigned char>(trail))) t.holesHi[trail] = kTrailBit;
        for (int c = 0; c < classes; ++c) {
            if (!rowHoles[c][trail]) continue;
            unsigned char& to = c < 8 ? t.holesLo[trail] : t.holesHi[trail];
            to = static_cast<unsigned char>(to | 1u << (c % 8));
        }
    }
    return t;
}

const WideTables kWide = make_wide_tables();

#define CHAINCHECK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

CHAINCHECK_AVX512 inline __m512i load64(const unsigned char* bytes) {
    return _mm512_loadu_si512(bytes);
}

// The entries of a 128-byte table at the low 7 bits of each byte.
CHAINCHECK_AVX512 inline __m512i lookup128(const unsigned char* table, __m512i x) {
    return _mm512_permutex2var_epi8(load64(table), x, load64(table + 64));
}

CHAINCHECK_AVX512 inline __m512i lookup256(const unsigned char* table, __m512i x) {
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lookup128(table, x),
                                  lookup128(table + 128, x));
}

CHAINCHECK_AVX512 inline uint64_t with_class(__m512i classes, unsigned char c) {
    return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(c)));
}

// The masks of a chunk's bytes `x` from their classes `c`, all but the holes among pairs.
CHAINCHECK_AVX512 inline void take_classes(__m512i x, __m512i c, ChunkMasks& m) {
    m.cr = with_class(c, C_CR);
    m.lf = with_class(c, C_LF);
    m.quote = with_class(c, C_QUOTE);
    m.high = _mm512_movepi8_mask(x);
    m.lead = with_class(c, C_LEAD);
    m.notTrail = with_class(c, C_NOT_TRAIL);
    m.badSingle = with_class(c, C_BAD_SINGLE);
    m.partRow = with_class(c, C_PART_ROW);
}

CHAINCHECK_AVX512 void classify_avx512(const unsigned char* bytes, ChunkMasks& m) {
    __m512i x = load64(bytes);
    __m512i c = lookup256(kWide.classes, x);
    take_classes(x, c, m);
    m.pairHole = 0;
    if (!m.partRow) return;
    if (!kWide.fits) {
        m.pairHole = part_row_holes(bytes, m.partRow);
        return;
    }
    __m512i y = load64(bytes + 1);
    __m512i hits =
        _mm512_or_si512(_mm512_and_si512(lookup128(kWide.rowLo, x), lookup256(kWide.holesLo, y)),
                        _mm512_and_si512(lookup128(kWide.rowHi, x), lookup256(kWide.holesHi, y)));
    m.pairHole = _mm512_test_epi8_mask(hits, hits) & m.partRow;
}

#endif

// The LFs of one block of a span, `ends` a mask of them from bit 0 at `at`.
inline void add_lines(Span& span, uint64_t ends, size_t at) {
    if (!ends) return;
    span.lastLf = at + static_cast<size_t>(63 - std::countl_zero(ends));
    for (; ends; ends &= ends - 1) ++span.lines;  // few; no popcount instruction assumed
}

// The span from `at` on, a byte at a time.
Span span_portable(const unsigned char* bytes, size_t size, unsigned char stop, size_t at,
                   Span span) {
    for (; at < size && bytes[at] != stop; ++at)
        if (bytes[at] == '\n') ++span.lines, span.lastLf = at;
    span.length = at;
    return span;
}

#ifdef CHAINCHECK_X86_CHUNKS

Span span_sse2(const unsigned char* bytes, size_t size, unsigned char stop) {
    Span span;
    const __m128i stops = _mm_set1_epi8(static_cast<char>(stop)), lfs = _mm_set1_epi8('\n');
    size_t at = 0;
    for (; size - at >= 16; at += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        uint64_t ends = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lfs)));
        auto hit = static_cast<uint64_t>(
            static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, stops))));
        if (hit) {
            int first = std::countr_zero(hit);
            add_lines(span, ends & ((uint64_t{1} << first) - 1), at);
            span.length = at + static_cast<size_t>(first);
            return span;
        }
        add_lines(span, ends, at);
    }
    return span_portable(bytes, size, stop, at, span);
}

CHAINCHECK_AVX2 Span span_avx2(const unsigned char* bytes, size_t size, unsigned char stop) {
    Span span;
    const __m256i stops = _mm256_set1_epi8(static_cast<char>(stop)), lfs = _mm256_set1_epi8('\n');
    size_t at = 0;
    for (; size - at >= 32; at += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        uint64_t ends = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, lfs)));
        uint64_t hit = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, stops)));
        if (hit) {
            int first = std::countr_zero(hit);
            add_lines(span, ends & ((uint64_t{1} << first) - 1), at);
            span.length = at + static_cast<size_t>(first);
            return span;
        }
        add_lines(span, ends, at);
    }
    return span_portable(bytes, size, stop, at, span);
}

#endif

// The marks of the n bytes from `from` (at most 64), a byte at a time.
uint64_t marks_portable(const unsigned char* bytes, size_t from, size_t n, unsigned char a,
                        unsigned char b, unsigned char c) {
    uint64_t word = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = bytes[from + i];
        if (x == a || x == b || x == c) word |= uint64_t{1} << i;
    }
    return word;
}

// Each word of marks is built in a register and stored once: adding to a word in memory makes
// each step wait on the store before it.

#ifdef CHAINCHECK_X86_CHUNKS

struct Wanted16 {
    __m128i a, b, c;
};

inline uint64_t hits16(const unsigned char* bytes, size_t from, const Wanted16& w) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, w.a), _mm_cmpeq_epi8(x, w.b)),
                               _mm_cmpeq_epi8(x, w.c));
    return static_cast<uint16_t>(_mm_movemask_epi8(hit));
}

// The marks of the n bytes from `from` (at most 64), 16 bytes a step; a last step short of 16
// loads the 16 bytes that end with the span, from `from` on or earlier, where there are 16.
uint64_t marks_sse2(const unsigned char* bytes, size_t from, size_t n, const Wanted16& w,
                    unsigned char a, unsigned char b, unsigned char c) {
    uint64_t word = 0;
    size_t off = 0;
    for (; n - off >= 16; off += 16) word |= hits16(bytes, from + off, w) << off;
    size_t rest = n - off;
    if (rest == 0) return word;
    if (from + n < 16) return word | marks_portable(bytes, from + off, rest, a, b, c) << off;
    return word | hits16(bytes, from + n - 16, w) >> (16 - rest) << off;
}

void mark_sse2(const unsigned char* bytes, size_t size, unsigned char a, unsigned char b,
               unsigned char c, uint64_t* marks) {
    const Wanted16 w{_mm_set1_epi8(static_cast<char>(a)), _mm_set1_epi8(static_cast<char>(b)),
                     _mm_set1_epi8(static_cast<char>(c))};
    for (size_t at = 0; at < size; at += kChunk)
        marks[at / kChunk] = marks_sse2(bytes, at, std::min(kChunk, size - at), w, a, b, c);
}

CHAINCHECK_AVX2 inline uint64_t hits32(const unsigned char* bytes, size_t from, __m256i va,
                                       __m256i vb, __m256i vc) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + from));
    __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(x, vb)),
                                  _mm256_cmpeq_epi8(x, vc));
    return static_cast<uint32_t>(_mm256_movemask_epi8(hit));
}

// 32 bytes a step; a last step short of 32 as marks_sse2 takes it, but from the 32 bytes that
// end with the span where there are 32.
CHAINCHECK_AVX2 void mark_avx2(const unsigned char* bytes, size_t size, unsigned char a,
                               unsigned char b, unsigned char c, uint64_t* marks) {
    const __m256i va = _mm256_set1_epi8(static_cast<char>(a)),
                  vb = _mm256_set1_epi8(static_cast<char>(b)),
                  vc = _mm256_set1_epi8(static_cast<char>(c));
    size_t at = 0;
    for (; size - at >= kChunk; at += kChunk)
        marks[at / kChunk] = hits32(bytes, at, va, vb, vc) | hits32(bytes, at + 32, va, vb, vc) << 32;
    size_t rest = size - at;
    if (rest == 0) return;
    uint64_t word = 0;
    size_t off = 0;
    if (rest >= 32) word = hits32(bytes, at, va, vb, vc), off = 32;
    if (rest > off) {
        size_t left = rest - off;
        if (size >= 32) {
            word |= hits32(bytes, size - 32, va, vb, vc) >> (32 - left) << off;
        } else {
            const Wanted16 w{_mm256_castsi256_si128(va), _mm256_castsi256_si128(vb),
                             _mm256_castsi256_si128(vc)};
            word |= marks_sse2(bytes, at + off, left, w, a, b, c) << off;
        }
    }
    marks[at / kChunk] = word;
}

CHAINCHECK_AVX512 inline uint64_t hits64(__m512i x, __m512i va, __m512i vb, __m512i vc) {
    return _mm512_cmpeq_epi8_mask(x, va) | _mm512_cmpeq_epi8_mask(x, vb) | _mm512_cmpeq_epi8_mask(x, vc);
}

// One compare per 64 bytes; the last ones by a load that reads only them.
CHAINCHECK_AVX512 void mark_avx512(const unsigned char* bytes, size_t size, unsigned char a,
                                   unsigned char b, unsigned char c, uint64_t* marks) {
    const __m512i va = _mm512_set1_epi8(static_cast<char>(a)), vb = _mm512_set1_epi8(static_cast<char>(b)),
                  vc = _mm512_set1_epi8(static_cast<char>(c));
    size_t at = 0;
    for (; size - at >= kChunk; at += kChunk) marks[at / kChunk] = hits64(load64(bytes + at), va, vb, vc);
    if (at == size) return;
    __mmask64 keep = ~uint64_t{0} >> (kChunk - (size - at));
    marks[at / kChunk] = hits64(_mm512_maskz_loadu_epi8(keep, bytes + at), va, vb, vc);
}

#endif

}  // namespace

void mark_bytes(ChunkLevel level, const unsigned char* bytes, size_t size, unsigned char a,
                unsigned char b, unsigned char c, uint64_t* marks) {
#ifdef CHAINCHECK_X86_CHUNKS
    if (level == CHUNKS_AVX512) return mark_avx512(bytes, size, a, b, c, marks);
    if (level == CHUNKS_AVX2) return mark_avx2(bytes, size, a, b, c, marks);
    if (level == CHUNKS_SSE2) return mark_sse2(bytes, size, a, b, c, marks);
#endif
    for (size_t at = 0; at < size; at += kChunk)
        marks[at / kChunk] = marks_portable(bytes, at, std::min(kChunk, size - at), a, b, c);
}

Span span_to(ChunkLevel level, const unsigned char* bytes, size_t size, unsigned char stop) {
#ifdef CHAINCHECK_X86_CHUNKS
    if (level >= CHUNKS_AVX2) return span_avx2(bytes, size, stop);
    if (level == CHUNKS_SSE2) return span_sse2(bytes, size, stop);
#endif
    return span_portable(bytes, size, stop, 0, Span{});
}

bool host_bit_instructions() {
#ifdef CHAINCHECK_X86_CHUNKS
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    }();
    return has;
#else
    return false;
#endif
}

ChunkLevel best_chunk_level() {
#ifdef CHAINCHECK_X86_CHUNKS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        return CHUNKS_AVX512;
    if (__builtin_cpu_supports("avx2")) return CHUNKS_AVX2;
    return CHUNKS_SSE2;
#endif
    return CHUNKS_PORTABLE;
}

void classify_chunk(ChunkLevel level, const unsigned char* bytes, ChunkMasks& masks) {
#ifdef CHAINCHECK_X86_CHUNKS
    if (level == CHUNKS_AVX512) return classify_avx512(bytes, masks);
    if (level == CHUNKS_AVX2) return classify_avx2(bytes, masks);
    if (level == CHUNKS_SSE2) return classify_sse2(bytes, masks);
#endif
    classify_portable(bytes, masks);
}

ChunkSorter chunk_sorter(ChunkLevel level) {
#ifdef CHAINCHECK_X86_CHUNKS
    if (level == CHUNKS_AVX512) return classify_avx512;
    if (level == CHUNKS_AVX2) return classify_avx2;
    if (level == CHUNKS_SSE2) return classify_sse2;
#endif
    return classify_portable;
}

std::vector<ChunkLevel> host_chunk_levels() {
    std::vector<ChunkLevel> levels;
    for (int level = CHUNKS_PORTABLE; level <= best_chunk_level(); ++level)
        levels.push_back(static_cast<ChunkLevel>(level));
    return levels;
}

bool full_row(unsigned char lead) {
    uint16_t c = kClasses.of[lead];
    return (c & C_LEAD) && !(c & C_PART_ROW);
}

// Many chunks in one call: the loop over them is the compiler's to overlap, and at AVX-512 the
// tables stay in registers from one chunk to the next.
namespace {

#ifdef CHAINCHECK_X86_CHUNKS
// The entries of a 256-byte table held in four registers.
CHAINCHECK_AVX512 inline __m512i pick(__m512i x, __m512i t0, __m512i t1, __m512i t2, __m512i t3) {
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_permutex2var_epi8(t0, x, t1),
                                  _mm512_permutex2var_epi8(t2, x, t3));
}

CHAINCHECK_AVX512 void classify_many_avx512(const unsigned char* bytes, size_t count,
                                            ChunkMasks* out) {
    if (!kWide.fits) {
        for (size_t k = 0; k < count; ++k) classify_avx512(bytes + k * kChunk, out[k]);
        return;
    }
    const __m512i classes0 = load64(kWide.classes), classes1 = load64(kWide.classes + 64);
    const __m512i classes2 = load64(kWide.classes + 128), classes3 = load64(kWide.classes + 192);
    const __m512i rowLo0 = load64(kWide.rowLo), rowLo1 = load64(kWide.rowLo + 64);
    const __m512i rowHi0 = load64(kWide.rowHi), rowHi1 = load64(kWide.rowHi + 64);
    const __m512i holesLo0 = load64(kWide.holesLo), holesLo1 = load64(kWide.holesLo + 64);
    const __m512i holesLo2 = load64(kWide.holesLo + 128), holesLo3 = load64(kWide.holesLo + 192);
    const __m512i holesHi0 = load64(kWide.holesHi), holesHi1 = load64(kWide.holesHi + 64);
    const __m512i holesHi2 = load64(kWide.holesHi + 128), holesHi3 = load64(kWide.holesHi + 192);
    for (size_t k = 0; k < count; ++k) {
        const unsigned char* at = bytes + k * kChunk;
        ChunkMasks& m = out[k];
        __m512i x = load64(at), y = load64(at + 1);
        __m512i c = pick(x, classes0, classes1, classes2, classes3);
        take_classes(x, c, m);
        __m512i lo = _mm512_and_si512(_mm512_permutex2var_epi8(rowLo0, x, rowLo1),
                                      pick(y, holesLo0, holesLo1, holesLo2, holesLo3));
        __m512i hi = _mm512_and_si512(_mm512_permutex2var_epi8(rowHi0, x, rowHi1),
                                      pick(y, holesHi0, holesHi1, holesHi2, holesHi3));
        __m512i hits = _mm512_or_si512(lo, hi);
        m.pairHole = _mm512_test_epi8_mask(hits, hits) & m.partRow;
    }
}
#endif

}  // namespace

void classify_chunks(ChunkLevel level, const unsigned char* bytes, size_t count,
                     ChunkMasks* masks) {
#ifdef CHAINCHECK_X86_CHUNKS
    if (level == CHUNKS_AVX512) return classify_many_avx512(bytes, count, masks);
    if (level == CHUNKS_AVX2) {
        for (size_t k = 0; k < count; ++k) classify_avx2(bytes + k * kChunk, masks[k]);
        return;
    }
    if (level == CHUNKS_SSE2) {
        for (size_t k = 0; k < count; ++k) classify_sse2(bytes + k * kChunk, masks[k]);
        return;
    }
#endif
    for (size_t k = 0; k < count; ++k) classify_portable(bytes + k * kChunk, masks[k]);
}
