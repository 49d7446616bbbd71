// Source reading: line counting, comment removal, tokens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scriptpack_state.h"
#include "token_replay.h"

void unread_char(CompilerState& st, int c, InFile& in);
void report_read_error(CompilerState& st, InFile& in);
int read_comment_or_slash(CompilerState& st, InFile& in);
void skip_blanks(CompilerState& st, InFile& in);
// The tokenizer proper: the next token read from the stream.
TokenKind read_token(CompilerState& st, InFile& in, char* buffer);
// Pass 2 takes its tokens from pass 1's recording when it can (token_replay.cpp), and pass 1
// those it has read ahead (read_token).
inline TokenKind next_token(CompilerState& st, InFile& in, char* buffer) {
    if (kFastPaths && st.recording.get != st.recording.readyEnd) return replay_token(st, buffer);
    return read_token(st, in, buffer);
}
// The body's length, which may hold NUL bytes.
size_t read_quoted(CompilerState& st, InFile& in, char* buffer);
bool is_all_digits(const char* text);
void strip_tabs(char* text);
// Decimal conversion of a number token: optional '-', digits, stop at anything else; low 16 bits.
uint16_t number_value(const char* text);

constexpr bool is_sjis_lead(int c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The per-byte paths are inline; comments and the end of input go out of line.
inline int read_char(CompilerState& st, InFile& in) {
    int c = in_get(in);
    if (c == '\n')
        ++st.lineNumber;
    else if (c == kEof)
        report_read_error(st, in);
    return c;
}

inline int read_code_char(CompilerState& st, InFile& in) {
    int c = read_char(st, in);
    return c == '/' ? read_comment_or_slash(st, in) : c;
}
