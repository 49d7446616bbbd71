// Shift-JIS (code page 932) to UTF-8, for reading the chain's texts on a terminal. A byte that
// begins no character is shown as the four characters \xNN, so nothing is ever dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sjis_pairs.h"

// A lead byte that ended one piece of a text, waiting for its trail byte in the next.
struct SjisCarry {
    bool held = false;
    unsigned char lead = 0;
};

// Whether the byte leads a two-byte character: 0x81-0x9F and 0xE0-0xFC.
constexpr bool sjis_is_lead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether the byte can follow a lead byte: 0x40-0xFC but 0x7F.
constexpr bool sjis_is_trail(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

namespace sjis_detail {

inline void put_hex_byte(unsigned char b, std::string& out) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

inline void put_code_point(std::uint16_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One byte that is not the trail of a held lead: ASCII, a half-width katakana, or neither.
inline void put_single(unsigned char b, std::string& out) {
    if (b < 0x80)
        out += static_cast<char>(b);
    else if (b >= 0xA1 && b <= 0xDF)
        put_code_point(static_cast<std::uint16_t>(0xFF61 + (b - 0xA1)), out);
    else
        put_hex_byte(b, out);
}

}  // namespace sjis_detail

// The code point of a two-byte character, or 0 when the pair is none.
inline std::uint16_t sjis_pair(unsigned char lead, unsigned char trail) {
    if (!sjis_is_lead(lead) || !sjis_is_trail(trail)) return 0;
    unsigned row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return SJIS_PAIRS[row][trail - 0x40];
}

namespace sjis_detail {

// A lead and the byte after it. A pair in the trail range without a character is shown as two
// bytes; a byte that cannot be a trail (never a lead either) stands on its own.
inline void put_after_lead(unsigned char lead, unsigned char b, std::string& out) {
    if (!sjis_is_trail(b)) {
        put_hex_byte(lead, out);
        put_single(b, out);
        return;
    }
    std::uint16_t c = sjis_pair(lead, b);
    if (c) {
        put_code_point(c, out);
    } else {
        put_hex_byte(lead, out);
        put_hex_byte(b, out);
    }
}

}  // namespace sjis_detail

// Appends the UTF-8 of the next piece of a text to out.
inline void sjis_to_utf8(SjisCarry& carry, const unsigned char* bytes, std::size_t n,
                         std::string& out) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = bytes[i];
        if (carry.held) {
            carry.held = false;
            sjis_detail::put_after_lead(carry.lead, b, out);
        } else if (sjis_is_lead(b)) {
            carry.held = true;
            carry.lead = b;
        } else {
            sjis_detail::put_single(b, out);
        }
    }
}

// Ends a text: a lead byte still held had no trail byte.
inline void sjis_finish(SjisCarry& carry, std::string& out) {
    if (carry.held) sjis_detail::put_hex_byte(carry.lead, out);
    carry.held = false;
}
