// Shift-JIS (code page 932) to UTF-8, for reading the chain's texts on a terminal. A byte that
// begins no character is shown as the four characters \xNN, so nothing is ever dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr unsigned SJIS_LEAD_COUNT = 60;    // 0x81-0x9F and 0xE0-0xFC
constexpr unsigned SJIS_TRAIL_COUNT = 189;  // 0x40-0xFC; 0x7F is never a trail byte
extern const std::uint16_t SJIS_PAIRS[SJIS_LEAD_COUNT][SJIS_TRAIL_COUNT];  // 0: no character

// A lead byte that ended one piece of a text, waiting for its trail byte in the next.
struct SjisCarry {
    bool held = false;
    unsigned char lead = 0;
};

// The code point of a two-byte character, or 0 when the pair is none.
std::uint16_t sjis_pair(unsigned char lead, unsigned char trail);

// Appends the UTF-8 of the next piece of a text to out.
void sjis_to_utf8(SjisCarry& carry, const unsigned char* bytes, std::size_t n, std::string& out);

// Ends a text: a lead byte still held had no trail byte.
void sjis_finish(SjisCarry& carry, std::string& out);
