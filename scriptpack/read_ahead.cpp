// Reading ahead, in pass 1: the tokens that lie whole in the buffer, taken in one go into the
// recording, as reading them one by one would take them.
#include <cstring>

#include "record_format.h"
#include "token_bytes.h"
#include "token_replay.h"

namespace {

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

// The one way the fast paths skip blanks and comments: what skip_blanks skips byte by byte, as
// far as it lies in the buffer whole: blanks, line ends, CR LF, and comments that end in it. A
// block comment is left alone when the buffer ends right after it or a '/' follows it, as that
// byte is read as it is, not as the start of a comment; so is a lone '/', and a CR that may start
// a CR LF pair across the end of the buffer. The NUL after the buffered bytes stops the loop, and
// makes every look one byte ahead safe.
inline const unsigned char* skip_blanks_in_buffer(long long& lines, const unsigned char* p,
                                                  const unsigned char* end) {
    static_assert(AHEAD_BLANK == 0 && AHEAD_LINE == 1, "a blank counts no line, a line end one");
    for (;;) {
        unsigned kind = kAheadClasses.of[*p];
        if (kind <= AHEAD_LINE) {
            lines += kind;
            ++p;
        } else if (kind != AHEAD_SKIP) {
            break;
        } else if (*p == '\r') {
            if (p[1] != '\n') break;
            ++lines;
            p += 2;
        } else if (p[1] == '/') {
            // A line comment, to its line end in the buffer, the most usual comment.
            const void* lineEnd = std::memchr(p + 2, '\n', static_cast<size_t>(end - (p + 2)));
            if (!lineEnd) break;
            ++lines;
            p = static_cast<const unsigned char*>(lineEnd) + 1;
        } else if (p[1] == '*') {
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

// What follows "#define " in most definitions: a name of at most one group (kCopyWidth), one
// blank, a number of at most one group, and the blank or line end after it (or a token of one
// byte, left to be read), taken at once, with their two records put at out as ahead_token would
// put them one by one; nullptr, putting nothing, for any other shape.
constexpr size_t kOperandLength = kCopyWidth;
// The two records, with what a group may write past the second, take less than the room
// read_ahead keeps for one token.
static_assert(2 * (2 + kOperandLength) + kCopyWidth <= kMaxTokenChars + kRecordOverhead);
const unsigned char* ahead_definition_operands(const unsigned char* p, unsigned char*& out) {
    const auto& of = kAheadClasses.bytes;
    constexpr unsigned char kStops = kStopsOutside | kSjisLead;
    constexpr unsigned char kEndsNumber = kStops | kWordByte;
    if (kAheadClasses.of[*p] != AHEAD_WORD) return nullptr;
    const unsigned char* q = p + 1;
    while (!(of[*q] & kStops)) ++q;
    size_t nameLength = static_cast<size_t>(q - p);
    if (kAheadClasses.of[*q] != AHEAD_BLANK || nameLength > kOperandLength || is_include_word(p, nameLength))
        return nullptr;
    const unsigned char* number = q + 1;
    if (kAheadClasses.of[*number] != AHEAD_NUMBER) return nullptr;
    q = number + 1;
    while (!(of[*q] & kEndsNumber)) ++q;
    size_t numberLength = static_cast<size_t>(q - number);
    unsigned after = kAheadClasses.of[*q];
    if (after > AHEAD_ONE_BYTE || numberLength > kOperandLength) return nullptr;
    out = put_record_short(out, TOKEN_WORD, 0, p, nameLength);
    out = put_record_short(out, TOKEN_NUMBER, after == AHEAD_LINE, number, numberLength);
    return q + (after != AHEAD_ONE_BYTE);
}

// Reading ahead's shortcut for a definition, the most usual statement of a script: "#define "
// known by one comparison (the buffer may be read kInSlack bytes on from any byte up to its end),
// and the name and number after it most often taken with it (ahead_definition_operands). It
// must put exactly the records, and stop exactly where, ahead_token would put them and stop
// taking the three tokens one by one; the end-to-end cases run against the reference build
// (which has no such shortcut) and tests/scriptpack_differential.py check that it does.
constexpr unsigned char kDefineAndBlank[] = {'#', 'd', 'e', 'f', 'i', 'n', 'e', ' '};
static_assert(sizeof kDefineAndBlank <= kInSlack);

constexpr bool is_keyword_define_and_blank() {
    for (size_t i = 0; i + 1 < sizeof kKeywordDefine; ++i)
        if (kDefineAndBlank[i] != static_cast<unsigned char>(kKeywordDefine[i])) return false;
    return sizeof kDefineAndBlank == sizeof kKeywordDefine && kDefineAndBlank[sizeof kKeywordDefine - 1] == ' ';
}
static_assert(is_keyword_define_and_blank());

inline const unsigned char* ahead_definition(const unsigned char* p, long long lines, unsigned char*& out) {
    if (std::memcmp(p, kDefineAndBlank, sizeof kDefineAndBlank) != 0) return nullptr;
    out = put_record_short(out, TOKEN_WORD, static_cast<unsigned long long>(lines), p, sizeof kKeywordDefine - 1);
    const unsigned char* next = ahead_definition_operands(p + sizeof kDefineAndBlank, out);
    return next ? next : p + sizeof kDefineAndBlank;
}

// The end of the token that starts at p and lies whole in the buffer, after the byte that ends
// it if it takes that byte along, with its record put at out, below room; nullptr for a token
// that must be read the usual way (one that may be cut or reported, or run past the buffer, a
// "#include", one whose record would not fit).
const unsigned char* ahead_token(const unsigned char* p, const unsigned char* end, long long lines,
                                 unsigned char*& out, const unsigned char* room) {
    const auto& of = kAheadClasses.bytes;
    unsigned start = kAheadClasses.of[*p];
    if (record_fits_short(static_cast<unsigned long long>(lines), sizeof kKeywordDefine - 1))
        if (const unsigned char* next = ahead_definition(p, lines, out)) return next;
    if (start == AHEAD_WORD || start == AHEAD_NUMBER) {
        // As read_token_rest takes it: a blank after it goes with it, a token of one byte stays.
        // Two bytes a step: most words are a few bytes long.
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
        if (length >= static_cast<size_t>(kMaxTokenChars)) return nullptr;
        out = put_record(out, code, static_cast<unsigned long long>(lines), p, length);
        return q + (after != AHEAD_ONE_BYTE);
    }
    if (start == AHEAD_ONE_BYTE) {
        out = put_record(out, static_cast<unsigned>(kAheadClasses.single[*p]), static_cast<unsigned long long>(lines), p, 1);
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
    out = put_record(out, TOKEN_STRING, static_cast<unsigned long long>(lines), p + 1, length);
    return q + 1;
}

}  // namespace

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
        const unsigned char* q = skip_blanks_in_buffer(lines, p, end);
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

