// Pass 1 records every token it reads; pass 2 takes them from the recording instead of reading
// and tokenizing the files again, whenever that provably gives it the same tokens.
#pragma once

#include <cstddef>
#include <cstring>

#include "scriptpack_state.h"

// Room kept after the last token of a block: its end mark, and the bytes a fixed-size copy of a
// short text may read past the text.
constexpr size_t kReplaySlack = 32;
// The most bytes a token's record takes besides its text: code, lines and length, with the
// counts that may follow them.
constexpr size_t kRecordOverhead = 24;

// A record is a byte of code and lines, [code | lines << 4], then for a token with a text a byte
// of length and the text. Lines are those counted while the token was read; 15 means the count
// follows. A length of 255 means the length follows. Counts that follow are unsigned LEB128.
enum RecordCode : unsigned char {
    CODE_EOF = 0,
    // 1 to 8: the token kinds of those values
    CODE_NEXT_BLOCK = 9,
    CODE_END = 10,
    CODE_SKIP = 11,  // lines counted by tokens pass 2 need not take
};
// The codes of the tokens with a text: EOF, NUMBER, STRING and WORD.
constexpr unsigned kTextCodes = 1u << CODE_EOF | 1u << TOKEN_NUMBER | 1u << TOKEN_STRING | 1u << TOKEN_WORD;
constexpr unsigned kLinesFollow = 15;
constexpr unsigned kLengthFollows = 255;

void recording_start(CompilerState& st);
// Drops the recording; pass 2 will read the files.
void recording_drop(CompilerState& st);
// A file pass 1 has opened, and the same file when pass 1 has read it to its end.
void recording_opened(CompilerState& st, const char* name, const InFile& in);
void recording_read_whole(CompilerState& st, const char* name, const InFile& in);
void recording_end_pass1(CompilerState& st);
// Where pass 1 stands in the recording: get points into the blocks it writes, not into a
// recording of its own.
inline unsigned char* recording_now(TokenRecording& rec) {
    return rec.get != rec.readyEnd ? const_cast<unsigned char*>(rec.get) : rec.put;
}

// Where pass 1 stands before it takes a statement's first token.
struct RecordMark {
    const unsigned char* at;  // where that token's record is or will be put
    long long line;
    unsigned long long epoch;
};

inline RecordMark recording_mark(TokenRecording& rec, long long line) {
    return {recording_now(rec), line, rec.skipEpoch};
}

// The way of recording_skip when records were kept since the last that were dropped.
void recording_skip_after_kept(CompilerState& st, const RecordMark& mark);

// The tokens of the statement that pass 1 has just read, which pass 2 takes without using them:
// their records are dropped, and only the lines they counted are kept; the records kept since
// the last dropped ones are moved down over those. Records that were moved while the statement
// was read, or that span a new block or a cut token (which pass 2 reports again), are kept.
inline void recording_skip(CompilerState& st, const RecordMark& mark) {
    TokenRecording& rec = st.recording;
    if (mark.epoch != rec.skipEpoch || st.lineNumber < mark.line) return;
    if (mark.at != rec.statement) {
        recording_skip_after_kept(st, mark);
        return;
    }
    rec.droppedLines += static_cast<unsigned long long>(st.lineNumber - mark.line);
    rec.statement = recording_now(rec);
}

// In pass 1, in a skipped section, where no records are kept since the last dropped ones: the
// tokens read ahead up to the first that may be a conditional directive are taken and dropped
// at once, as the statement loop would have taken and dropped them one by one. A directive is
// known by its text whatever the token's kind, and a text that may hold a NUL is seen up to it,
// so every text beginning with '#' stops this, as does a record for the slow way.
void recording_drop_skipped(CompilerState& st);

// Called before pass 1 puts a token's record where nothing is read ahead: the records kept
// since the last dropped ones are moved down over those, so that the recording grows by the
// records pass 2 takes.
void recording_settle(CompilerState& st);
// Chooses at the start of pass 2 between the recording and reading the files again.
bool replay_begin(CompilerState& st);
// A record at out, its text from a buffer that has room for 16 bytes more (so has the block);
// the end of the record.
unsigned char* put_record_long(unsigned char* out, unsigned code, unsigned long long lines,
                               const unsigned char* text, size_t length);

inline unsigned char* put_record(unsigned char* out, unsigned code, long long lines,
                                 const unsigned char* text, size_t length) {
    if (static_cast<unsigned long long>(lines) >= kLinesFollow || length >= kLengthFollows)
        return put_record_long(out, code, static_cast<unsigned long long>(lines), text, length);
    out[0] = static_cast<unsigned char>(code | static_cast<unsigned>(lines) << 4);
    if (!((kTextCodes >> code) & 1u)) return out + 1;
    out[1] = static_cast<unsigned char>(length);
    // Moves of fixed size take the text, and maybe bytes after it.
    std::memcpy(out + 2, text, 16);
    for (size_t at = 16; at < length; at += 16) std::memcpy(out + 2 + at, text + at, 16);
    return out + 2 + length;
}

// The way of record_token for what does not fit its short one.
void record_token_slow(CompilerState& st, TokenKind kind, const char* text, size_t length,
                       long long lines);

constexpr unsigned record_code(TokenKind kind) {
    return kind == TOKEN_EOF ? static_cast<unsigned>(CODE_EOF) : static_cast<unsigned>(kind);
}

// The token just read, with the lines its reading counted.
inline void record_token(CompilerState& st, TokenKind kind, const char* text, size_t length,
                         long long lines) {
    TokenRecording& rec = st.recording;
    unsigned char* p = rec.put;
    unsigned code = record_code(kind);
    bool hasText = (kTextCodes >> code) & 1u;
    if (static_cast<unsigned long long>(lines) >= kLinesFollow || length >= kLengthFollows ||
        rec.room - p < static_cast<ptrdiff_t>(kLengthFollows + kRecordOverhead)) {
        record_token_slow(st, kind, text, length, lines);
        return;
    }
    *p++ = static_cast<unsigned char>(code | static_cast<unsigned>(lines) << 4);
    if (hasText) {
        *p++ = static_cast<unsigned char>(length);
        // Most texts are short: one move of fixed size takes them (the token buffer and the
        // block both have room for it).
        std::memcpy(p, text, 16);
        if (length > 16) std::memcpy(p + 16, text + 16, length - 16);
        p += length;
    }
    rec.put = p;
}

// The kinds of the tokens by record code, and the texts of those of one byte.
constexpr TokenKind kKindOf[] = {TOKEN_EOF,    TOKEN_LBRACE, TOKEN_RBRACE, TOKEN_LPAREN, TOKEN_RPAREN,
                                 TOKEN_NUMBER, TOKEN_STRING, TOKEN_WORD,   TOKEN_COMMA};
constexpr char kOneByte[] = {0, '{', '}', '(', ')', 0, 0, 0, ','};

// The way of replay_token for what does not fit its short one: any record, and the end of a
// block; it reports a cut token (257 bytes) again.
TokenKind replay_token_slow(CompilerState& st, char* buffer);

// How replay_token takes a record, by its first byte: the short way of a text, of a token of one
// byte, or the slow way (15 lines or more, a code that is not a token's).
enum ReplayWay : unsigned char { REPLAY_SLOW, REPLAY_TEXT, REPLAY_ONE_BYTE };

struct ReplayWays {
    unsigned char of[256];
};

constexpr ReplayWays make_replay_ways() {
    ReplayWays ways{};
    for (unsigned header = 0; header < 256; ++header) {
        unsigned code = header & 15u;
        if (header >= kLinesFollow << 4 || code > 8)
            ways.of[header] = REPLAY_SLOW;
        else
            ways.of[header] = (kTextCodes >> code) & 1u ? REPLAY_TEXT : REPLAY_ONE_BYTE;
    }
    return ways;
}

constexpr ReplayWays kReplayWays = make_replay_ways();

// The next token of the recording, its text in the buffer and its lines counted, as reading it
// would give them. The short way takes a token of one byte, or one with a text of at most 16
// bytes, with fewer than 15 lines.
inline TokenKind replay_token(CompilerState& st, char* buffer) {
    TokenRecording& rec = st.recording;
    const unsigned char* p = rec.get;
    unsigned header = p[0];
    unsigned way = kReplayWays.of[header];
    if (way == REPLAY_TEXT) {
        size_t length = p[1];
        if (length > 16) return replay_token_slow(st, buffer);
        // One move of fixed size (the block and the token buffer both have room for it).
        std::memcpy(buffer, p + 2, 16);
        buffer[length] = '\0';
        st.textLength = length;
        rec.get = p + 2 + length;
    } else if (way == REPLAY_ONE_BYTE) {
        buffer[0] = kOneByte[header & 15u];
        buffer[1] = '\0';
        st.textLength = 1;
        rec.get = p + 1;
    } else {
        return replay_token_slow(st, buffer);
    }
    st.lineNumber += header >> 4;
    return kKindOf[header & 15u];
}
