// The tokenizer. It works byte by byte on the buffered stream and writes token texts straight
// into the caller's fixed buffer, so reading allocates nothing.
#include "reader.h"

#include "diagnostics.h"

namespace {

constexpr int kMaxTokenChars = 257;
constexpr int kMaxQuotedReads = 9999;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// '#', '%', '-', digits, 0x40..0x7E (letters and '_' among them) and 0x80..0xFC; trail bytes
// of Shift-JIS all fall in these ranges.
bool is_accepted(int c) {
    return c == '#' || c == '%' || c == '-' || is_digit(c) || (c >= 0x40 && c <= 0x7E) ||
           (c >= 0x80 && c <= 0xFC);
}

}  // namespace

// A failed read is not the end of the file.
void report_read_error(CompilerState& st, InFile& in) {
    if (in.readError) report_error(st, ERR_FILE_READ, kAbsent);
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
        do c = read_char(st, in);
        while (c != '\n' && c != kEof);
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
        int c = read_code_char(st, in);
        if (c == ' ' || c == '\t' || c == '\n') continue;
        in_unget(in, c);  // plain push-back: the line count stays as it is
        return;
    }
}

TokenKind next_token(CompilerState& st, InFile& in, char* buffer) {
    skip_blanks(st, in);
    int c = read_code_char(st, in);
    buffer[0] = static_cast<char>(c);
    buffer[1] = '\0';
    if (!st.sjisTrailPending) {
        switch (c) {
            case '"': read_quoted(st, in, buffer); return TOKEN_STRING;
            case '(': return TOKEN_LPAREN;
            case ')': return TOKEN_RPAREN;
            case ',': return TOKEN_COMMA;
            case '{': return TOKEN_LBRACE;
            case '}': return TOKEN_RBRACE;
            default: break;
        }
    }
    in_unget(in, c);
    int count = 0;
    bool word = false;
    bool atEnd = false;
    for (;;) {
        c = read_code_char(st, in);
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
        if (!is_accepted(c)) report_error(st, ERR_UNDECODABLE_CODE, static_cast<uint16_t>(c));
        if (st.sjisTrailPending)
            st.sjisTrailPending = 0;
        else if (is_sjis_lead(c))
            st.sjisTrailPending = 1;
        if (!is_digit(c) && c != '-') word = true;
        buffer[count++] = static_cast<char>(c);
    }
    buffer[count] = '\0';
    if (atEnd) return TOKEN_EOF;
    return word ? TOKEN_WORD : TOKEN_NUMBER;
}

// No escapes: the body runs to the next '"'; line breaks and comment marks stay in it.
void read_quoted(CompilerState& st, InFile& in, char* buffer) {
    int allowed = kMaxQuotedReads;
    int count = 0;
    for (;;) {
        int c = read_char(st, in);
        if (c == kEof || allowed == 0) report_error(st, ERR_NO_CLOSING_QUOTE);
        --allowed;
        if (c == '"') break;
        buffer[count++] = static_cast<char>(c);
    }
    buffer[count] = '\0';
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

uint16_t number_value(const char* text) {
    bool negative = *text == '-';
    if (negative) ++text;
    uint16_t value = 0;
    for (; is_digit(static_cast<unsigned char>(*text)); ++text)
        value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    return negative ? static_cast<uint16_t>(0u - value) : value;
}
