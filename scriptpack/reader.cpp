// The tokenizer. It works byte by byte on the buffered stream, taking runs of plain bytes
// (comment bodies, blanks, the bytes of a word or a string) straight from the stream's buffer,
// and writes token texts into the caller's fixed buffer, so reading allocates nothing.
#include "reader.h"

#include <cstring>

#include "diagnostics.h"

namespace {

constexpr int kMaxTokenChars = 257;
static_assert(kTokenBufferSize > kMaxTokenChars + static_cast<int>(kInSlack));
constexpr int kMaxQuotedReads = 9999;  // so a body holds at most 9998 bytes

constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// '#', '%', '-', digits, 0x40..0x7E (letters and '_' among them) and 0x80..0xFC; trail bytes
// of Shift-JIS all fall in these ranges.
constexpr bool is_accepted(int c) {
    return c == '#' || c == '%' || c == '-' || is_digit(c) || (c >= 0x40 && c <= 0x7E) ||
           (c >= 0x80 && c <= 0xFC);
}

// What the token loop needs to know of a byte, looked up once per byte in the fast runs.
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

// The fast runs below take bytes straight from the stream's buffer, doing for each exactly what
// the byte-by-byte loop after them would do, and stop before any byte that needs that loop's
// closer look (a CR, the end of the buffer, a byte with a rule of its own); the loop then goes
// on from there. Nothing is pushed back while they run (in_span is empty otherwise).

long long count_line_ends(const unsigned char* p, const unsigned char* end) {
    long long lines = 0;
    while ((p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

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

// The '*' of the "*/" that closes a block comment whose body starts at p, or nullptr when the
// buffer ends first.
const unsigned char* block_comment_close(const unsigned char* p, const unsigned char* end) {
    for (;;) {
        const void* star = std::memchr(p, '*', static_cast<size_t>(end - p));
        if (!star) return nullptr;
        p = static_cast<const unsigned char*>(star) + 1;
        if (p == end) return nullptr;
        if (*p == '/') return p - 1;
    }
}

// What skip_blanks skips, as far as it lies in the buffer whole: blanks, CR LF, and comments
// that end in it. A block comment is left alone when the buffer ends right after it or a '/'
// follows it, as that byte is read as it is, not as the start of a comment; so is a lone '/'.
// The NUL after the buffered bytes stops the loop, and makes every look one byte ahead safe.
const unsigned char* skip_blanks_in_buffer(long long& lines, const unsigned char* p,
                                           const unsigned char* end) {
    for (;;) {
        if (*p == ' ' || *p == '\t') {
            ++p;
        } else if (*p == '\n') {
            ++lines;
            ++p;
        } else if (*p == '\r' && p[1] == '\n') {
            ++lines;
            p += 2;
        } else if (*p == '/' && p[1] == '/') {
            const void* lineEnd = std::memchr(p + 2, '\n', static_cast<size_t>(end - p - 2));
            if (!lineEnd) break;
            ++lines;
            p = static_cast<const unsigned char*>(lineEnd) + 1;
        } else if (*p == '/' && p[1] == '*') {
            const unsigned char* close = block_comment_close(p + 2, end);
            if (!close || close + 2 == end || close[2] == '/') break;
            lines += count_line_ends(p + 2, close);
            p = close + 2;
        } else {
            break;
        }
    }
    return p;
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

// A word or number whose first byte is at p in the buffer. Its plain bytes are taken at once
// (the NUL after the buffered bytes stops the scan); when the byte after them ends the token,
// the token ends there as in read_token_rest: a blank is consumed, any other delimiter stays to
// be read. Otherwise read_token_rest goes on from that byte: a lead byte, the end of the buffer
// or any byte with a rule of its own; a token that reaches the length limit is left to it whole.
TokenKind read_word_from_buffer(CompilerState& st, InFile& in, char* buffer, const unsigned char* p,
                                size_t& length) {
    const unsigned char* const start = p;
    const unsigned char* of = kByteClasses.of;
    unsigned char seen = 0;
    while (!(of[*p] & (kStopsOutside | kSjisLead))) seen |= of[*p++];
    size_t count = static_cast<size_t>(p - start);
    if (count >= kMaxTokenChars) return read_token_rest(st, in, buffer, 0, false, length);
    // Most tokens are short: one move of fixed size takes them (and bytes after them, which the
    // NUL below cuts off).
    std::memcpy(buffer, start, kInSlack);
    if (count > kInSlack) std::memcpy(buffer + kInSlack, start + kInSlack, count - kInSlack);
    bool word = (seen & kWordByte) != 0;
    if (*p == ' ' || *p == '\t' || *p == '\n') {
        if (*p == '\n') ++st.lineNumber;
        in_consume_to(in, p + 1);
    } else if (*p == '{' || *p == '}' || *p == '(' || *p == ')' || *p == ',') {
        in_consume_to(in, p);
    } else {
        in_consume_to(in, p);
        return read_token_rest(st, in, buffer, static_cast<int>(count), word, length);
    }
    buffer[count] = '\0';
    length = count;
    return word ? TOKEN_WORD : TOKEN_NUMBER;
}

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

// What a byte is to read_ahead, where a token may start, and after a word or number. The order
// matters: blanks and line ends first, then the bytes that end a word or number where it is.
enum AheadClass : unsigned char {
    AHEAD_BLANK,     // a space or a TAB
    AHEAD_LINE,      // "\n"
    AHEAD_ONE_BYTE,  // a token of one byte
    AHEAD_SKIP,      // '/' or CR: maybe a comment or CR LF, for skip_blanks_in_buffer
    AHEAD_QUOTE,
    AHEAD_WORD,      // a byte that makes its token a word
    AHEAD_NUMBER,    // a digit or '-'
    AHEAD_STOP,      // the NUL after the buffered bytes, a lead byte, a byte not accepted
};

// The tables read_ahead looks bytes up in, side by side, so that one address reaches them all.
struct AheadTables {
    unsigned char of[256];      // AheadClass
    unsigned char bytes[256];   // as kByteClasses
    signed char single[256];    // as kSingleByteTokens
};

constexpr AheadTables make_ahead_tables() {
    AheadTables tables{};
    for (int c = 0; c < 256; ++c) {
        unsigned char bits = kByteClasses.of[c];
        tables.bytes[c] = bits;
        tables.single[c] = kSingleByteTokens.of[c];
        if (c == ' ' || c == '\t')
            tables.of[c] = AHEAD_BLANK;
        else if (c == '\n')
            tables.of[c] = AHEAD_LINE;
        else if (kSingleByteTokens.of[c])
            tables.of[c] = AHEAD_ONE_BYTE;
        else if (c == '/' || c == '\r')
            tables.of[c] = AHEAD_SKIP;
        else if (c == '"')
            tables.of[c] = AHEAD_QUOTE;
        else if (bits & (kStopsOutside | kSjisLead))
            tables.of[c] = AHEAD_STOP;
        else
            tables.of[c] = (bits & kWordByte) ? AHEAD_WORD : AHEAD_NUMBER;
    }
    return tables;
}

constexpr AheadTables kAheadClasses = make_ahead_tables();

bool is_include_word(const unsigned char* text, size_t length) {
    return length == 8 && std::memcmp(text, "#include", 8) == 0;
}

// What follows "#define " in most definitions: a name of at most 16 bytes, one blank, a number
// of at most 16 bytes, and the blank or line end after it (or a token of one byte, left to be
// read), taken at once, with their two records put at out as ahead_token would put them one
// by one; nullptr, putting nothing, for any other shape. The records, with the bytes a move of
// 16 may put after them, take far less than the room read_ahead keeps for one token.
const unsigned char* ahead_definition_operands(const unsigned char* p, unsigned char*& out) {
    const auto& of = kAheadClasses.bytes;
    constexpr unsigned char kStops = kStopsOutside | kSjisLead;
    constexpr unsigned char kEndsNumber = kStops | kWordByte;
    if (kAheadClasses.of[*p] != AHEAD_WORD) return nullptr;
    const unsigned char* q = p + 1;
    while (!(of[*q] & kStops)) ++q;
    size_t nameLength = static_cast<size_t>(q - p);
    if (kAheadClasses.of[*q] != AHEAD_BLANK || nameLength > 16 || is_include_word(p, nameLength))
        return nullptr;
    const unsigned char* number = q + 1;
    if (kAheadClasses.of[*number] != AHEAD_NUMBER) return nullptr;
    q = number + 1;
    while (!(of[*q] & kEndsNumber)) ++q;
    size_t numberLength = static_cast<size_t>(q - number);
    unsigned after = kAheadClasses.of[*q];
    if (after > AHEAD_ONE_BYTE || numberLength > 16) return nullptr;
    out = put_record(out, TOKEN_WORD, 0, p, nameLength);
    out = put_record(out, TOKEN_NUMBER, after == AHEAD_LINE, number, numberLength);
    return q + (after != AHEAD_ONE_BYTE);
}

// The end of the token that starts at p and lies whole in the buffer, after the byte that ends
// it if it takes that byte along, with its record put at out, below room; nullptr for a token
// that must be read the usual way (one that may be cut or reported, or run past the buffer, a
// "#include", one whose record would not fit).
const unsigned char* ahead_token(const unsigned char* p, const unsigned char* end, long long lines,
                                 unsigned char*& out, const unsigned char* room) {
    const auto& of = kAheadClasses.bytes;
    unsigned start = kAheadClasses.of[*p];
    // The most usual word of a script, with the blank after it, is known by one comparison (the
    // buffer may be read 8 bytes on from any byte up to its end) and gives the record that the
    // scan below would give; the name and number after it are most often taken with it.
    constexpr unsigned char kDefine[8] = {'#', 'd', 'e', 'f', 'i', 'n', 'e', ' '};
    if (std::memcmp(p, kDefine, 8) == 0) {
        out = put_record(out, TOKEN_WORD, lines, p, 7);
        const unsigned char* next = ahead_definition_operands(p + 8, out);
        return next ? next : p + 8;
    }
    if (start == AHEAD_WORD || start == AHEAD_NUMBER) {
        // As read_word_from_buffer takes it: a blank after it goes with it, a token of one byte
        // stays. Two bytes a step: most words are a few bytes long.
        constexpr unsigned char kStops = kStopsOutside | kSjisLead;
        const unsigned char* q = p + 1;
        bool word = start == AHEAD_WORD;
        if (!word) {
            // Digits and '-' up to a byte that ends the number or makes it a word.
            constexpr unsigned char kEndsNumber = kStops | kWordByte;
            while (!(of[q[0]] & kEndsNumber) && !(of[q[1]] & kEndsNumber)) q += 2;
            if (!(of[*q] & kEndsNumber)) ++q;
            word = !(of[*q] & kStops);
        }
        if (word) {
            while (!(of[q[0]] & kStops) && !(of[q[1]] & kStops)) q += 2;
            if (!(of[*q] & kStops)) ++q;
        }
        size_t length = static_cast<size_t>(q - p);
        unsigned after = kAheadClasses.of[*q];
        if (after > AHEAD_ONE_BYTE || is_include_word(p, length)) return nullptr;
        lines += after == AHEAD_LINE;
        static_assert(TOKEN_WORD == TOKEN_NUMBER + 2);
        unsigned code = TOKEN_NUMBER + 2 * static_cast<unsigned>(word);
        if (static_cast<unsigned long long>(lines) >= kLinesFollow || length >= kLengthFollows) {
            if (length >= kMaxTokenChars) return nullptr;
            out = put_record_long(out, code, static_cast<unsigned long long>(lines), p, length);
        } else {
            // put_record for a text, whose kind is known here.
            out[0] = static_cast<unsigned char>(code | static_cast<unsigned>(lines) << 4);
            out[1] = static_cast<unsigned char>(length);
            std::memcpy(out + 2, p, 16);
            for (size_t at = 16; at < length; at += 16) std::memcpy(out + 2 + at, p + at, 16);
            out += 2 + length;
        }
        return q + (after != AHEAD_ONE_BYTE);
    }
    if (start == AHEAD_ONE_BYTE) {
        out = put_record(out, static_cast<unsigned>(kAheadClasses.single[*p]), lines, p, 1);
        return p + 1;
    }
    if (start != AHEAD_QUOTE) return nullptr;
    // As read_quoted takes it: every byte to the closing quote; a CR may need the next fill.
    const unsigned char* q = p + 1;
    for (; q < end && *q != '"' && *q != '\r'; ++q) lines += *q == '\n';
    size_t length = static_cast<size_t>(q - (p + 1));
    if (q == end || *q != '"' || length >= kMaxQuotedReads ||
        static_cast<size_t>(room - out) < length + kRecordOverhead)
        return nullptr;
    out = put_record(out, TOKEN_STRING, lines, p + 1, length);
    return q + 1;
}

// Pass 1 reads ahead: the tokens that lie whole in the buffer from where reading stands are
// taken in one go into the recording, and next_token gives them out from there one by one, as
// pass 2 does (replay_token). They are the very tokens that reading them one at a time gives:
// tokens depend only on the bytes and the tokenizer's state, and only tokens that need nothing
// but the buffer are read ahead: nothing pushed back, no trail byte pending (a lead byte stops
// it), no report to make, no refill. The lines each counted are added as it is given out, so
// that a report in between shows the line it always did. It stops before a "#include", and does
// not go on after one (holdAhead), so that the included file's tokens come next in the
// recording, as they are taken. False when no token could be read ahead.
bool read_ahead(CompilerState& st, InFile& in) {
    TokenRecording& rec = st.recording;
    if (rec.holdAhead || in.pushCount != 0 || st.sjisTrailPending || !rec.put) return false;
    const unsigned char* const base = in.buffer.data();
    const unsigned char* const end = base + in.len;
    const unsigned char* p = base + in.pos;
    unsigned char* const first = rec.put;
    unsigned char* out = first;
    // Room for a record of any word; a block is far larger. A longer string checks for itself.
    unsigned char* const room = rec.room;  // a local: the records written might alias rec.room
    unsigned char* const last = room - (kMaxTokenChars + kRecordOverhead);
    while (out < last) {
        long long lines = 0;
        const unsigned char* q = p;
        for (;;) {
            unsigned start = kAheadClasses.of[*q];
            if (start <= AHEAD_LINE) {
                lines += start;  // AHEAD_LINE is 1
                ++q;
            } else if (start != AHEAD_SKIP) {
                break;
            } else if (q[1] == '/' && *q == '/') {
                // A line comment, to its line end in the buffer, the most usual comment.
                const void* lineEnd = std::memchr(q + 2, '\n', static_cast<size_t>(end - (q + 2)));
                if (!lineEnd) break;
                ++lines;
                q = static_cast<const unsigned char*>(lineEnd) + 1;
            } else {
                long long skipped = 0;  // not lines itself, which may then stay in a register
                const unsigned char* after = skip_blanks_in_buffer(skipped, q, end);
                if (after == q) break;  // a lone '/', a CR at the end, a comment that runs on
                lines += skipped;
                q = after;
            }
        }
        const unsigned char* next = ahead_token(q, end, lines, out, room);
        if (!next) break;
        p = next;
    }
    if (out == first) return false;
    in_consume_to(in, p);
    rec.get = first;
    rec.readyEnd = out;
    rec.put = out;
    return true;
}

// next_token where nothing is pushed back and no trail byte is pending, and the blanks and
// comments before the token lie whole in the buffer: the token's first byte is then looked at
// where it lies, which is what reading it and pushing it back would come to. Otherwise false,
// after skipping what lay whole in the buffer; next_token then goes the byte-by-byte way.
bool next_token_from_buffer(CompilerState& st, InFile& in, char* buffer, TokenKind& kind,
                            size_t& length) {
    InSpan span = in_span(in);
    const unsigned char* p = skip_blanks_in_buffer(st.lineNumber, span.begin, span.end);
    in_consume_to(in, p);
    if (p == span.end || *p == '/' || *p == '\r') return false;
    buffer[0] = static_cast<char>(*p);
    buffer[1] = '\0';
    if (kSingleByteTokens.of[*p]) {
        kind = static_cast<TokenKind>(kSingleByteTokens.of[*p]);
        length = 1;
        in_consume_to(in, p + 1);
    } else if (*p == '"') {
        in_consume_to(in, p + 1);
        length = read_quoted(st, in, buffer);
        kind = TOKEN_STRING;
    } else {
        kind = read_word_from_buffer(st, in, buffer, p, length);
    }
    return true;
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
    TokenKind kind;
    size_t length;
    if (!(kFastPaths && in.pushCount == 0 && !st.sjisTrailPending &&
          next_token_from_buffer(st, in, buffer, kind, length)))
        kind = next_token_by_bytes(st, in, buffer, length);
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
