// The tokenizer. It works byte by byte on the buffered stream, taking runs of plain bytes
// (comment bodies, blanks, the bytes of a word or a string) straight from the stream's buffer,
// and writes token texts into the caller's fixed buffer, so reading allocates nothing. In pass
// 1 most tokens are read ahead instead (read_ahead.cpp).
#include "reader.h"

#include <cstring>

#include "diagnostics.h"
#include "token_bytes.h"

namespace {

// The fast runs below take bytes straight from the stream's buffer, doing for each exactly what
// the byte-by-byte loop after them would do, and stop before any byte that needs that loop's
// closer look (a CR, the end of the buffer, a byte with a rule of its own); the loop then goes
// on from there. Nothing is pushed back while they run (in_span is empty otherwise). The
// reference build takes none of them; Tokenizer.BufferEndsChangeNothing (a buffer of one byte,
// where no run is longer than a byte, against every other size), the end-to-end cases run
// against the reference build and tests/scriptpack_differential.py check that they change no
// token, line or report.

// A line comment's body, up to its "\n". A CR in it is dropped like any other body byte,
// whether or not it starts a CR LF pair.
void skip_line_comment_run(InFile& in) {
    if constexpr (!kFastPaths) return;
    InSpan span = in_span(in);
    const void* lineEnd = std::memchr(span.begin, '\n', static_cast<size_t>(span.end - span.begin));
    in_consume_to(in, lineEnd ? static_cast<const unsigned char*>(lineEnd) : span.end);
}

// A block comment's body, up to its next '*', counting its lines.
void skip_block_comment_run(CompilerState& st, InFile& in) {
    if constexpr (!kFastPaths) return;
    InSpan span = in_span(in);
    const void* star = std::memchr(span.begin, '*', static_cast<size_t>(span.end - span.begin));
    const unsigned char* stop = star ? static_cast<const unsigned char*>(star) : span.end;
    st.lineNumber += count_line_ends(span.begin, stop);
    in_consume_to(in, stop);
}

void skip_blank_run(CompilerState& st, InFile& in) {
    if constexpr (!kFastPaths) return;
    InSpan span = in_span(in);
    const unsigned char* p = span.begin;
    while (p < span.end) {
        if (*p == ' ' || *p == '\t') {
            ++p;
        } else if (*p == '\n') {
            ++st.lineNumber;
            ++p;
        } else if (*p == '\r' && p + 1 < span.end && p[1] == '\n') {
            ++st.lineNumber;
            p += 2;
        } else {
            break;
        }
    }
    in_consume_to(in, p);
}

// The ordinary bytes of a word or number: accepted, and no delimiter in their position. A lead
// byte takes its trail byte along, as far as the buffer and the length limit allow; if either
// ends between them, the trail byte stays pending.
void take_token_run(CompilerState& st, InFile& in, char* buffer, int& count, bool& word) {
    if constexpr (!kFastPaths) return;
    InSpan span = in_span(in);
    const unsigned char* from = span.begin;
    size_t n = static_cast<size_t>(span.end - from);
    size_t room = static_cast<size_t>(kMaxTokenChars - count);
    if (n > room) n = room;
    const unsigned char* of = kByteClasses.of;
    bool pending = st.sjisTrailPending != 0;
    unsigned char seen = 0;
    size_t i = 0;
    for (;;) {
        if (pending) {
            if (i == n || (of[from[i]] & kStopsTrail)) break;
            seen |= of[from[i++]];
            pending = false;
        }
        while (i < n && !(of[from[i]] & (kStopsOutside | kSjisLead))) seen |= of[from[i++]];
        if (i == n || (of[from[i]] & kStopsOutside)) break;
        seen |= of[from[i++]];  // a lead byte
        pending = true;
    }
    std::memcpy(buffer + count, from, i);
    count += static_cast<int>(i);
    if (seen & kWordByte) word = true;
    st.sjisTrailPending = pending ? 1 : 0;
    in_consume_to(in, from + i);
}

// The body bytes of a quoted string before its closing quote, each using up one allowed read.
void take_quoted_run(CompilerState& st, InFile& in, char* buffer, int& count, int& allowed) {
    if constexpr (!kFastPaths) return;
    InSpan span = in_span(in);
    const unsigned char* p = span.begin;
    const unsigned char* end = span.end - p > allowed ? p + allowed : span.end;
    char* out = buffer + count;
    long long lines = 0;
    for (; p < end && *p != '"' && *p != '\r'; ++p) {
        lines += *p == '\n';
        *out++ = static_cast<char>(*p);
    }
    st.lineNumber += lines;
    allowed -= static_cast<int>(out - (buffer + count));
    count = static_cast<int>(out - buffer);
    in_consume_to(in, p);
}

// The rest of a word or number whose first byte is the next to read, with count bytes stored
// already: steps 4 and 5 of next_token.
TokenKind read_token_rest(CompilerState& st, InFile& in, char* buffer, int count, bool word,
                          size_t& length) {
    bool atEnd = false;
    for (;;) {
        take_token_run(st, in, buffer, count, word);
        int c = read_code_char(st, in);
        if (c == kEof) {
            atEnd = true;
            break;
        }
        if (count == kMaxTokenChars) {
            // The byte just read belongs to no token.
            buffer[count] = '\0';
            report_error(st, ERR_STRING_TOO_LONG, buffer);
            break;
        }
        if (!st.sjisTrailPending) {
            if (c == '{' || c == '}' || c == '(' || c == ')' || c == ',') {
                in_unget(in, c);
                break;
            }
            if (c == ' ' || c == '\t' || c == '\n') break;
        }
        if (!is_accepted(c)) report_fatal(st, ERR_UNDECODABLE_CODE, static_cast<uint16_t>(c));
        if (st.sjisTrailPending)
            st.sjisTrailPending = 0;
        else if (is_sjis_lead(c))
            st.sjisTrailPending = 1;
        if (!is_digit(c) && c != '-') word = true;
        buffer[count++] = static_cast<char>(c);
    }
    buffer[count] = '\0';
    length = static_cast<size_t>(count);
    if (atEnd) return TOKEN_EOF;
    return word ? TOKEN_WORD : TOKEN_NUMBER;
}

// Steps 1 to 5 of next_token, byte by byte.
TokenKind next_token_by_bytes(CompilerState& st, InFile& in, char* buffer, size_t& length) {
    skip_blanks(st, in);
    int c = read_code_char(st, in);
    buffer[0] = static_cast<char>(c);
    buffer[1] = '\0';
    if (!st.sjisTrailPending) {
        if (c == '"') {
            length = read_quoted(st, in, buffer);
            return TOKEN_STRING;
        }
        if (c >= 0 && kSingleByteTokens.of[c]) {
            length = 1;
            return static_cast<TokenKind>(kSingleByteTokens.of[c]);
        }
    }
    in_unget(in, c);
    return read_token_rest(st, in, buffer, 0, false, length);
}

}  // namespace

// A failed read is not the end of the file.
void report_read_error(CompilerState& st, InFile& in) {
    if (in.readError) report_fatal(st, ERR_FILE_READ, kAbsent);
}

void unread_char(CompilerState& st, int c, InFile& in) {
    if (c == kEof) return;
    if (c == '\n') --st.lineNumber;
    in_unget(in, c);
}

// Called after a '/': a comment is skipped, a lone '/' is returned as it is.
int read_comment_or_slash(CompilerState& st, InFile& in) {
    int c;
    int d = read_char(st, in);
    if (d == '/') {
        do {
            skip_line_comment_run(in);
            c = read_char(st, in);
        } while (c != '\n' && c != kEof);
        return c;
    }
    unread_char(st, d, in);
    int e = read_char(st, in);
    if (e != '*') {
        unread_char(st, e, in);
        return '/';
    }
    for (;;) {
        do {
            skip_block_comment_run(st, in);
            c = read_char(st, in);
            if (c == kEof) return kEof;
        } while (c != '*');
        int f = read_char(st, in);
        // The byte after "*/" is returned as it is, not examined for another comment.
        if (f == '/') return read_char(st, in);
        if (f == kEof) return kEof;
        unread_char(st, f, in);
    }
}

void skip_blanks(CompilerState& st, InFile& in) {
    for (;;) {
        skip_blank_run(st, in);
        int c = read_code_char(st, in);
        if (c == ' ' || c == '\t' || c == '\n') continue;
        in_unget(in, c);  // plain push-back: the line count stays as it is
        return;
    }
}

// Pass 1 records each token it reads, mostly by reading ahead.
TokenKind read_token(CompilerState& st, InFile& in, char* buffer) {
    TokenRecording& rec = st.recording;
    if (rec.mode == RECORDING && rec.kept != rec.statement) recording_settle(st);
    if (kFastPaths && rec.mode == RECORDING && read_ahead(st, in)) return replay_token(st, buffer);
    long long linesBefore = st.lineNumber;
    size_t length;
    TokenKind kind = next_token_by_bytes(st, in, buffer, length);
    st.textLength = length;
    if (rec.mode == RECORDING) {
        record_token(st, kind, buffer, length, st.lineNumber - linesBefore);
        rec.holdAhead = kind == TOKEN_WORD && is_include_word(reinterpret_cast<unsigned char*>(buffer), length);
    }
    return kind;
}

// No escapes: the body runs to the next '"'; line breaks and comment marks stay in it.
size_t read_quoted(CompilerState& st, InFile& in, char* buffer) {
    int allowed = kMaxQuotedReads;
    int count = 0;
    for (;;) {
        take_quoted_run(st, in, buffer, count, allowed);
        int c = read_char(st, in);
        if (c == kEof || allowed == 0) report_fatal(st, ERR_NO_CLOSING_QUOTE);
        --allowed;
        if (c == '"') break;
        buffer[count++] = static_cast<char>(c);
    }
    buffer[count] = '\0';
    return static_cast<size_t>(count);
}

bool is_all_digits(const char* text) {
    for (; *text; ++text)
        if (!is_digit(static_cast<unsigned char>(*text))) return false;
    return true;
}

void strip_tabs(char* text) {
    char* out = text;
    for (; *text; ++text)
        if (*text != '\t') *out++ = *text;
    *out = '\0';
}

// Unsigned arithmetic wraps, and its low 16 bits are those of the value however long the digits.
uint16_t number_value(const char* text) {
    bool negative = *text == '-';
    if (negative) ++text;
    unsigned value = 0;
    for (unsigned digit; (digit = static_cast<unsigned char>(*text) - 0x30u) <= 9; ++text)
        value = value * 10u + digit;
    return static_cast<uint16_t>(negative ? 0u - value : value);
}
