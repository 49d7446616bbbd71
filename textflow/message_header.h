// The message header kept ready as text and counted up in its digits.
#pragma once

#include <cstddef>
#include <cstdint>

// The header of the next message, kept ready as text: after each message its number is counted
// up in the decimal digits themselves, so no header is formatted from a number in the run.
struct MessageHeader {
    int64_t number = 0;  // the number the text holds
    char text[64] = {};
    size_t size = 0;     // 0: not built yet
    size_t padded = 0;   // where the five-digit field starts (its digits end before the colon)
    size_t plain = 0;    // where the digits in "// MES(" start (they end before the ")")
    size_t digits = 0;   // the count of digits of the number
};

// Builds the header of `number` from scratch, and counts a built header up by one.
void build_header(MessageHeader& header, int64_t number);
// The part of count_header_up for a last digit 9, or a number below 0.
void count_header_up_carrying(MessageHeader& header);

// Nine times in ten only the last digit of each field changes; that much is inline, as every
// message counts up.
inline void count_header_up(MessageHeader& header) {
    char& lastPlain = header.text[header.plain + header.digits - 1];
    if (header.number < 0 || lastPlain == '9') return count_header_up_carrying(header);
    ++lastPlain;
    ++header.text[header.plain - 11];  // the last of the padded digits, before ":\r\n// MES("
    ++header.number;
}
