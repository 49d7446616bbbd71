#include "char_map.h"

#include "bit_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

BlockClasses block_classes_portable(const unsigned char* at) {
    BlockClasses classes{0, 0, 0};
    for (unsigned k = 0; k < 16; ++k) {
        classes.lead |= std::uint32_t{is_lead_byte(at[k])} << k;
        classes.trail |= std::uint32_t{is_trail_byte(at[k])} << k;
        classes.stop |= std::uint32_t{byte_in(kRunStopBytes, at[k])} << k;
    }
    return classes;
}

#if defined(__SSE2__)
static_assert(sizeof kRunStopBytes == 5, "block_classes compares each stop byte");

// The bytes from `low` to `high`: their difference from `low`, unsigned, is at most the span.
static __m128i bytes_between(__m128i bytes, unsigned char low, unsigned char high) {
    __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(high - low))), offset);
}

static std::uint32_t byte_mask(__m128i bytes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)); }

static __m128i bytes_equal(__m128i bytes, char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); }

// The ranges of kByteClasses.
static inline BlockClasses classes_of_block(const unsigned char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i lead = _mm_or_si128(bytes_between(bytes, 0x81, 0x9F), bytes_between(bytes, 0xE0, 0xFC));
    __m128i trail = _mm_or_si128(bytes_between(bytes, 0x40, 0x7E), bytes_between(bytes, 0x80, 0xFC));
    __m128i stop = _mm_or_si128(_mm_or_si128(bytes_equal(bytes, 'N'), bytes_equal(bytes, '/')),
                                _mm_or_si128(_mm_or_si128(bytes_equal(bytes, '\r'), bytes_equal(bytes, '"')),
                                             bytes_equal(bytes, ' ')));
    return {byte_mask(lead), byte_mask(trail), byte_mask(stop)};
}
#else
static inline BlockClasses classes_of_block(const unsigned char* at) { return block_classes_portable(at); }
#endif

BlockClasses block_classes(const unsigned char* at) { return classes_of_block(at); }

static_assert(kMapBytes % 64 == 0 && kLineSlack >= 16, "blocks of 16 from any byte of the line are readable");

// The classes of the 64 bytes from `at`, of those before `length`.
struct WordClasses {
    std::uint64_t lead, trail, stop;
};

static inline WordClasses word_classes(const unsigned char* text, size_t at, size_t length) {
    WordClasses word{0, 0, 0};
    for (unsigned k = 0; k < 64 && at + k < length; k += 16) {
        BlockClasses block = classes_of_block(text + at + k);
        word.lead |= std::uint64_t{block.lead} << k;
        word.trail |= std::uint64_t{block.trail} << k;
        word.stop |= std::uint64_t{block.stop} << k;
    }
    if (length - at < 64) {
        // Nothing from the line's end on: a byte read past it neither follows a lead byte nor stops.
        std::uint64_t inLine = ~(~std::uint64_t{0} << (length - at));
        word.lead &= inLine;
        word.trail &= inLine;
        word.stop &= inLine;
    }
    return word;
}

// A run of bytes each of which could start a two-byte character (a lead byte followed by a trail
// byte) begins on a character: the byte before it is a one-byte character or the second byte of
// a two-byte one. From there on, every second byte of the run starts a two-byte character, and
// the bytes between, with the byte after the run when it lies an odd distance from the run's
// start, are second bytes. Adding a run's first bit to the run's bits carries through it to the
// byte after it, so that the sum differs from the runs in exactly the bytes of the runs so
// started and the bytes after them: those of the runs that start on even bytes, and apart those
// on odd bytes, are their second bytes at odd or at even places.
void map_chars(CharMap& map, const unsigned char* text, size_t base, size_t length) {
    assert(base <= length);
    constexpr std::uint64_t kEven = 0x5555555555555555u;
    size_t end = length - base < kMapBytes ? length : base + kMapBytes;
    bool carryEven = false, carryOdd = false, lastCouldPair = false;
    // The byte after the map is read too, as a two-byte character may end on it; nothing after
    // the line's end.
    WordClasses word = word_classes(text, base, length);
    for (size_t w = 0; base + 64 * w < end; ++w) {
        size_t at = base + 64 * w;
        WordClasses next = at + 64 < length ? word_classes(text, at + 64, length) : WordClasses{0, 0, 0};
        std::uint64_t couldPair = word.lead & (word.trail >> 1 | next.trail << 63);
        std::uint64_t runStarts = couldPair & ~(couldPair << 1 | std::uint64_t{lastCouldPair});
        lastCouldPair = couldPair >> 63;
        std::uint64_t evenRuns = couldPair ^ add_with_carry(couldPair, runStarts & kEven, carryEven);
        std::uint64_t oddRuns = couldPair ^ add_with_carry(couldPair, runStarts & ~kEven, carryOdd);
        std::uint64_t seconds = (evenRuns & ~kEven) | (oddRuns & kEven);
        map.starts[w] = ~seconds;
        map.stops[w] = word.stop & ~seconds;
        word = next;
    }
    map.base = base;
    map.end = end;
}
