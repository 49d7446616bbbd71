// A map of a stretch of a line's characters, one bit per byte: where each character starts, read
// from the stretch's first byte on as the layout reads them (a lead byte followed by a trail byte
// is one two-byte character, any other byte one), and which of them start with a byte that the
// layout's mixed run stops at. The mixed run places whole runs of characters between its stops
// by the map, instead of testing them one by one.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "textflow_io.h"

// Bytes before which a mixed run stops: a name token's first byte, a speaker's separator, a CR
// that may end the text, a double quote and a space.
constexpr unsigned char kRunStopBytes[] = {'N', '/', '\r', '"', ' '};

// How many bytes a map covers at most: a few rows' worth, so that a long line is mapped only as
// far as the mixed run goes.
constexpr size_t kMapBytes = 256;
constexpr size_t kMapWords = kMapBytes / 64;

struct CharMap {
    std::uint64_t starts[kMapWords];
    std::uint64_t stops[kMapWords];  // starts whose byte is one of kRunStopBytes
    size_t base;  // the bytes mapped: from base, which starts a character, to end
    size_t end;
};

// Bit k of each: byte k of the 16 at `at` leads a two-byte character, may follow a lead byte,
// or is one of kRunStopBytes. The SSE2 build compares 16 at a time where the host has it; the
// portable one looks each byte up, and the unit tests compare the two.
struct BlockClasses {
    std::uint32_t lead, trail, stop;
};
BlockClasses block_classes_portable(const unsigned char* at);
BlockClasses block_classes(const unsigned char* at);

// Maps the bytes of the line `text` of `length` bytes from `base` on, as many as the map holds;
// the line is followed by kLineSlack readable bytes.
void map_chars(CharMap& map, const unsigned char* text, size_t base, size_t length);

// For bytes from map.base to map.end.
inline bool char_starts_at(const CharMap& map, size_t at) {
    assert(at >= map.base && at < map.end);
    size_t bit = at - map.base;
    return (map.starts[bit / 64] >> (bit % 64)) & 1;
}

// The first character from `from` on (from map.base on) that starts with a stop byte, or map.end.
inline size_t next_stop(const CharMap& map, size_t from) {
    assert(from >= map.base && from <= map.end);
    for (size_t bit = from - map.base, word = bit / 64; word * 64 + map.base < map.end; ++word) {
        std::uint64_t bits = map.stops[word];
        if (word == bit / 64) bits &= ~std::uint64_t{0} << (bit % 64);
        if (bits) return map.base + word * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
    return map.end;
}

// The last character that starts before `before`, which lies after map.base and no further than
// map.end.
inline size_t last_start_before(const CharMap& map, size_t before) {
    assert(before > map.base && before <= map.end);
    size_t bit = before - 1 - map.base, word = bit / 64;
    std::uint64_t bits = map.starts[word] & (~std::uint64_t{0} >> (63 - bit % 64));
    while (bits == 0) bits = map.starts[--word];  // map.base starts a character
    return map.base + word * 64 + 63 - static_cast<size_t>(std::countl_zero(bits));
}
