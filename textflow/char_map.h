// A map of a line's characters, one bit per byte: where each character starts, read from the
// line's first byte on as the layout reads them (a lead byte followed by a trail byte is one
// two-byte character, any other byte one), and which of them start with a byte that the layout's
// mixed run stops at. The mixed run places whole stretches of characters between its stops by
// the map, instead of testing them one by one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textflow_io.h"

// Bytes before which a mixed run stops: a name token's first byte, a speaker's separator, a CR
// that may end the text, a double quote and a space.
constexpr unsigned char kRunStopBytes[] = {'N', '/', '\r', '"', ' '};

// Lines up to this long are mapped; the mixed run leaves longer ones to the ordinary steps.
constexpr size_t kMapBytes = 1024;
constexpr size_t kMapWords = kMapBytes / 64;

struct CharMap {
    std::uint64_t starts[kMapWords];
    std::uint64_t stops[kMapWords];  // starts whose byte is one of kRunStopBytes
    size_t length;
};

// Bit k of each: byte k of the 16 at `at` leads a two-byte character, may follow a lead byte,
// or is one of kRunStopBytes. The SSE2 build compares 16 at a time where the host has it; the
// portable one looks each byte up, and the unit tests compare the two.
struct BlockClasses {
    std::uint32_t lead, trail, stop;
};
BlockClasses block_classes_portable(const unsigned char* at);
BlockClasses block_classes(const unsigned char* at);

// Maps the `length` bytes of `text` (at most kMapBytes), which are followed by kLineSlack
// readable bytes.
void map_chars(CharMap& map, const unsigned char* text, size_t length);

inline bool char_starts_at(const CharMap& map, size_t at) { return (map.starts[at / 64] >> (at % 64)) & 1; }

// The first character from `from` on that starts with a stop byte, or the map's length.
inline size_t next_stop(const CharMap& map, size_t from) {
    for (size_t word = from / 64; word * 64 < map.length; ++word) {
        std::uint64_t bits = map.stops[word];
        if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
        if (bits) return word * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
    return map.length;
}

// The last character that starts before `before`, which must not be the line's first byte.
inline size_t last_start_before(const CharMap& map, size_t before) {
    size_t word = (before - 1) / 64;
    std::uint64_t bits = map.starts[word] & (~std::uint64_t{0} >> (63 - (before - 1) % 64));
    while (bits == 0) bits = map.starts[--word];  // byte 0 starts a character
    return word * 64 + 63 - static_cast<size_t>(std::countl_zero(bits));
}
