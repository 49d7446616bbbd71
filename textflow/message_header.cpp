// Message headers: built once from a number, then counted up in their digits.
#include <cstring>

#include "message_header.h"

// Appends `value` in decimal, zero-padded to at least `width` digits.
static size_t put_decimal(char* out, int64_t value, int width) {
    char digits[24];
    int count = 0;
    uint64_t rest = value < 0 ? 0 : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    size_t size = 0;
    for (int pad = count; pad < width; ++pad) out[size++] = '0';
    while (count > 0) out[size++] = digits[--count];
    return size;
}

// header -> CR LF number-padded-to-5 ":" CR LF "// MES(" number ")" CR LF
void build_header(MessageHeader& header, int64_t number) {
    char* output = header.text;
    size_t size = 0;
    output[size++] = '\r';
    output[size++] = '\n';
    header.padded = size;
    size += put_decimal(output + size, number, 5);
    std::memcpy(output + size, ":\r\n// MES(", 10);
    size += 10;
    header.plain = size;
    header.digits = put_decimal(output + size, number, 1);
    size += header.digits;
    std::memcpy(output + size, ")\r\n", 3);
    size += 3;
    header.size = size;
    header.number = number;
}

// Adds one to the decimal digits that end just before `end`; false when the carry runs out of
// digits (all were 9).
static bool count_digits_up(char* text, size_t first, size_t end) {
    for (size_t at = end; at > first; --at) {
        if (text[at - 1] != '9') {
            ++text[at - 1];
            return true;
        }
        text[at - 1] = '0';
    }
    return false;
}

// Both digit fields count up alike; a number that gains a digit is built again, which also moves
// the second field.
void count_header_up_carrying(MessageHeader& header) {
    size_t colon = header.plain - 10;
    if (header.number < 0 || !count_digits_up(header.text, header.plain, header.plain + header.digits)) {
        build_header(header, header.number + 1);
        return;
    }
    count_digits_up(header.text, header.padded, colon);
    ++header.number;
}
