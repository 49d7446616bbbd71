// The records of the token recording: the one place that knows how a record's bytes are laid
// out. The recording (recording.cpp) and reading ahead (read_ahead.cpp) put records only through
// put_record_short and put_record_long; the replay and the statement loop read them only through
// the accessors below.
//
// A record is a byte of code and lines, [code | lines << 4], then for a token with a text a byte
// of length and the text. Lines are those counted while the token was read; 15 means the count
// follows. A length of 255 means the length follows. Counts that follow are unsigned LEB128.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>

#include "scriptpack_state.h"

enum RecordCode : unsigned char {
    CODE_EOF = 0,
    // 1 to 8: the token kinds of those values
    CODE_NEXT_BLOCK = 9,
    CODE_END = 10,
    CODE_SKIP = 11,  // lines counted by tokens pass 2 need not take
};
// The codes of the tokens with a text: EOF, NUMBER, STRING and WORD.
constexpr unsigned kTextCodes = 1u << CODE_EOF | 1u << TOKEN_NUMBER | 1u << TOKEN_STRING | 1u << TOKEN_WORD;
constexpr unsigned kLastTokenCode = TOKEN_COMMA;
static_assert(kLastTokenCode < CODE_NEXT_BLOCK, "the codes of tokens and marks differ");
constexpr unsigned kLinesFollow = 15;
constexpr unsigned kLengthFollows = 255;

// The most bytes an unsigned LEB128 count of 64 bits takes.
constexpr size_t kMaxVarintBytes = 10;
// The most bytes a record takes besides its text: code and lines, the count of lines that may
// follow, the length byte and the length that may follow.
constexpr size_t kRecordOverhead = 24;
static_assert(1 + kMaxVarintBytes + 1 + kMaxVarintBytes <= kRecordOverhead);

// A short text is moved as one group of kCopyWidth bytes, and the rest of a longer one exactly,
// so that a text shorter than a group is read and written up to kCopyWidth - 1 bytes past its
// end: the buffers that texts come from have that much room after any text (the input buffer's
// slack, the token buffers), and so do the blocks after any record (kReplaySlack).
constexpr size_t kCopyWidth = 16;
static_assert(kCopyWidth <= kInSlack, "a text read ahead may be read this far past its end");
static_assert(kCopyWidth <= static_cast<size_t>(kTokenBufferSize), "a token buffer holds a group");
// Room kept after the last record of a block: its end mark, and what a group may write past the
// record.
constexpr size_t kReplaySlack = 32;
static_assert(kReplaySlack >= 1 + kCopyWidth);
// The replay's short way takes texts of at most one group (replay_token).
constexpr size_t kShortReplayText = kCopyWidth;

constexpr bool record_has_text(unsigned code) {
    return (kTextCodes >> code) & 1u;
}

constexpr unsigned record_code(unsigned header) {
    return header & 15u;
}

// The lines of the first byte, kLinesFollow when the count follows it.
constexpr unsigned record_short_lines(unsigned header) {
    return header >> 4;
}

constexpr unsigned record_code_of(TokenKind kind) {
    return kind == TOKEN_EOF ? static_cast<unsigned>(CODE_EOF) : static_cast<unsigned>(kind);
}

constexpr TokenKind record_kind(unsigned code) {
    return code == CODE_EOF ? TOKEN_EOF : static_cast<TokenKind>(code);
}

// A record of these lines and this length takes the short form.
constexpr bool record_fits_short(unsigned long long lines, size_t length) {
    return lines < kLinesFollow && length < kLengthFollows;
}

inline void put_varint(unsigned char*& p, unsigned long long value) {
    while (value >= 0x80) {
        *p++ = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<unsigned char>(value);
}

inline unsigned long long take_varint(const unsigned char*& p) {
    unsigned long long value = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char byte = *p++;
        value |= static_cast<unsigned long long>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
}

// The record at out, where it fits the short form (record_fits_short); the end of the record.
// The text's first group is moved whole (kCopyWidth), so text and the record need room for one
// group from their start.
inline unsigned char* put_record_short(unsigned char* out, unsigned code, unsigned long long lines,
                                       const unsigned char* text, size_t length) {
    assert(record_fits_short(lines, length));
    out[0] = static_cast<unsigned char>(code | static_cast<unsigned>(lines) << 4);
    if (!record_has_text(code)) return out + 1;
    out[1] = static_cast<unsigned char>(length);
    std::memcpy(out + 2, text, kCopyWidth);
    if (length > kCopyWidth) std::memcpy(out + 2 + kCopyWidth, text + kCopyWidth, length - kCopyWidth);
    return out + 2 + length;
}

// The record at out in whichever form it needs, its text moved exactly; the end of the record.
inline unsigned char* put_record_long(unsigned char* out, unsigned code, unsigned long long lines,
                                      const unsigned char* text, size_t length) {
    *out++ = static_cast<unsigned char>(code | (lines < kLinesFollow ? lines : kLinesFollow) << 4);
    if (lines >= kLinesFollow) put_varint(out, lines);
    if (!record_has_text(code)) return out;
    *out++ = static_cast<unsigned char>(length < kLengthFollows ? length : kLengthFollows);
    if (length >= kLengthFollows) put_varint(out, length);
    std::memcpy(out, text, length);
    return out + length;
}

inline unsigned char* put_record(unsigned char* out, unsigned code, unsigned long long lines,
                                 const unsigned char* text, size_t length) {
    if (record_fits_short(lines, length)) return put_record_short(out, code, lines, text, length);
    return put_record_long(out, code, lines, text, length);
}

// Adds lines to the record at p, in place, where its first byte can take them: a token's
// record whose count does not follow and stays below kLinesFollow.
inline bool record_add_lines(unsigned char* p, unsigned long long lines) {
    if (record_code(*p) > kLastTokenCode || record_short_lines(*p) + lines >= kLinesFollow) return false;
    *p = static_cast<unsigned char>(*p + (lines << 4));
    return true;
}

// What any record holds, read whole.
struct RecordRead {
    unsigned code;
    unsigned long long lines;
    const unsigned char* text;  // for a code with a text
    size_t length;
    const unsigned char* end;
};

inline RecordRead read_record(const unsigned char* p) {
    RecordRead r{};
    r.code = record_code(*p);
    r.lines = record_short_lines(*p++);
    if (r.lines == kLinesFollow) r.lines = take_varint(p);
    if (record_has_text(r.code)) {
        r.length = *p++;
        if (r.length == kLengthFollows) r.length = static_cast<size_t>(take_varint(p));
        r.text = p;
        p += r.length;
    }
    r.end = p;
    return r;
}

// How a record is taken by its first byte: the short way of a text (whose length is the byte
// after), of a token of one byte, or the long way (the count of lines follows, or a mark).
enum RecordShape : unsigned char { SHAPE_LONG, SHAPE_TEXT, SHAPE_ONE_BYTE };

struct RecordShapes {
    unsigned char of[256];
};

constexpr RecordShapes make_record_shapes() {
    RecordShapes shapes{};
    for (unsigned header = 0; header < 256; ++header) {
        unsigned code = record_code(header);
        if (record_short_lines(header) >= kLinesFollow || code > kLastTokenCode)
            shapes.of[header] = SHAPE_LONG;
        else
            shapes.of[header] = record_has_text(code) ? SHAPE_TEXT : SHAPE_ONE_BYTE;
    }
    return shapes;
}

constexpr RecordShapes kRecordShapes = make_record_shapes();

constexpr RecordShape record_shape(unsigned header) {
    return static_cast<RecordShape>(kRecordShapes.of[header]);
}

// For a record of SHAPE_TEXT: the length byte, which may still say that the length follows, and
// the text of a short length.
inline size_t record_short_length(const unsigned char* p) {
    return p[1];
}

// For a record of SHAPE_TEXT: its length follows the length byte, and its text that.
inline bool record_length_follows(const unsigned char* p) {
    return record_short_length(p) == kLengthFollows;
}

inline const unsigned char* record_short_text(const unsigned char* p) {
    return p + 2;
}

// A record in the short form of this code, with a text or not.
inline bool record_is_short(const unsigned char* p, unsigned code) {
    return record_code(*p) == code && record_short_lines(*p) < kLinesFollow &&
           (!record_has_text(code) || !record_length_follows(p));
}

// The end of a record of the short form: of one with a text, of one without.
inline const unsigned char* record_text_end(const unsigned char* p) {
    return record_short_text(p) + record_short_length(p);
}

inline const unsigned char* record_one_byte_end(const unsigned char* p) {
    return p + 1;
}

// The statement "#define NAME NUMBER" as three records of the short form, where the records
// from p to end lie whole (those read ahead): the texts of name and number (a record's text is
// followed by the next record, not by a NUL), the lines the three counted, and where the third
// ends.
struct DefinitionRecords {
    const unsigned char* name;
    size_t nameLength;
    const unsigned char* number;
    size_t numberLength;
    unsigned lines;
    const unsigned char* end;
};

inline bool read_definition_records(const unsigned char* p, const unsigned char* end, DefinitionRecords& d) {
    constexpr size_t kDefineLength = sizeof kKeywordDefine - 1;
    if (p == end || !record_is_short(p, TOKEN_WORD) || record_short_length(p) != kDefineLength ||
        std::memcmp(record_short_text(p), kKeywordDefine, kDefineLength) != 0)
        return false;
    const unsigned char* name = record_text_end(p);
    if (name == end || !record_is_short(name, TOKEN_WORD)) return false;
    const unsigned char* number = record_text_end(name);
    if (number == end || !record_is_short(number, TOKEN_NUMBER)) return false;
    d.name = record_short_text(name);
    d.nameLength = record_short_length(name);
    d.number = record_short_text(number);
    d.numberLength = record_short_length(number);
    d.lines = record_short_lines(*p) + record_short_lines(*name) + record_short_lines(*number);
    d.end = record_text_end(number);
    return true;
}
