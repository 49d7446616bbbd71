// Source reading: line counting, comment removal, tokens.
#pragma once

#include <cstdint>

#include "state.h"

int read_char(CompilerState& st, InFile& in);
void unread_char(CompilerState& st, int c, InFile& in);
int read_code_char(CompilerState& st, InFile& in);
void skip_blanks(CompilerState& st, InFile& in);
TokenKind next_token(CompilerState& st, InFile& in, char* buffer);
void read_quoted(CompilerState& st, InFile& in, char* buffer);
bool is_all_digits(const char* text);
void strip_tabs(char* text);
// Decimal conversion of a number token: optional '-', digits, stop at anything else; low 16 bits.
uint16_t number_value(const char* text);

inline bool is_sjis_lead(int c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
