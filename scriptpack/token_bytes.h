// What the tokenizer knows of each byte, shared by reading byte by byte (reader.cpp) and
// reading ahead (read_ahead.cpp), so that both take the same bytes for the same tokens.
#pragma once

#include <cstddef>
#include <cstring>

#include "reader.h"
#include "scriptpack_state.h"

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// '#', '%', '-', digits, 0x40..0x7E (letters and '_' among them) and 0x80..0xFC; trail bytes
// of Shift-JIS all fall in these ranges.
constexpr bool is_accepted(int c) {
    return c == '#' || c == '%' || c == '-' || is_digit(c) || (c >= 0x40 && c <= 0x7E) ||
           (c >= 0x80 && c <= 0xFC);
}

// What the token loop needs to know of a byte, looked up once per byte in the runs taken from
// the buffer.
enum ByteClass : unsigned char {
    kWordByte = 1,      // neither a digit nor '-': makes the token a word
    kSjisLead = 2,
    kStopsTrail = 4,    // not accepted: even as a trail byte it needs the loop's look
    kStopsOutside = 8,  // not accepted, or '{' or '}', which end a token outside the trail position
};

struct ByteClasses {
    unsigned char of[256];
};

constexpr ByteClasses make_byte_classes() {
    ByteClasses classes{};
    for (int c = 0; c < 256; ++c) {
        unsigned char bits = 0;
        if (!is_digit(c) && c != '-') bits |= kWordByte;
        if (is_sjis_lead(c)) bits |= kSjisLead;
        if (!is_accepted(c)) bits |= kStopsTrail | kStopsOutside;
        if (c == '{' || c == '}') bits |= kStopsOutside;
        classes.of[c] = bits;
    }
    return classes;
}

constexpr ByteClasses kByteClasses = make_byte_classes();

// The tokens of one byte, by that byte; 0 for every other byte.
struct SingleByteTokens {
    signed char of[256];
};

constexpr SingleByteTokens make_single_byte_tokens() {
    SingleByteTokens tokens{};
    for (int c = 0; c < 256; ++c) {
        switch (c) {
            case '(': tokens.of[c] = TOKEN_LPAREN; break;
            case ')': tokens.of[c] = TOKEN_RPAREN; break;
            case ',': tokens.of[c] = TOKEN_COMMA; break;
            case '{': tokens.of[c] = TOKEN_LBRACE; break;
            case '}': tokens.of[c] = TOKEN_RBRACE; break;
            default: break;
        }
    }
    return tokens;
}

constexpr SingleByteTokens kSingleByteTokens = make_single_byte_tokens();

// The line ends from p to end.
inline long long count_line_ends(const unsigned char* p, const unsigned char* end) {
    long long lines = 0;
    while ((p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

constexpr size_t kIncludeLength = sizeof kKeywordInclude - 1;

inline bool is_include_word(const unsigned char* text, size_t length) {
    return length == kIncludeLength && std::memcmp(text, kKeywordInclude, kIncludeLength) == 0;
}

// Pass 1's tokens read ahead into the recording, where they lie whole in the buffer; false when
// none could be (read_ahead.cpp).
bool read_ahead(CompilerState& st, InFile& in);
