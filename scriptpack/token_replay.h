// Pass 1 records every token it reads; pass 2 takes them from the recording instead of reading
// and tokenizing the files again, whenever that provably gives it the same tokens.
#pragma once

#include <cstddef>
#include <cstring>

#include "record_format.h"
#include "scriptpack_state.h"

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

// Checks, in the builds with assertions (Debug, the sanitizer builds), the marks pass 1 keeps:
// in the last block, kept <= statement <= where pass 1 stands <= put <= room, with the tokens
// read ahead and not yet taken, if any, ending at put.
#ifdef NDEBUG
inline void recording_check_marks(const TokenRecording&) {}
#else
void recording_check_marks(const TokenRecording& rec);
#endif

inline RecordMark recording_mark(TokenRecording& rec, long long line) {
    recording_check_marks(rec);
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
    recording_check_marks(rec);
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

// Where a block's records begin: after the block, at a multiple of 16.
constexpr size_t kBlockHeader = (sizeof(RecordBlock) + 15) / 16 * 16;

inline unsigned char* block_records(RecordBlock* block) {
    return reinterpret_cast<unsigned char*>(block) + kBlockHeader;
}

// The way of record_token for what does not fit its short one.
void record_token_slow(CompilerState& st, TokenKind kind, const char* text, size_t length,
                       long long lines);

// The token just read, with the lines its reading counted.
inline void record_token(CompilerState& st, TokenKind kind, const char* text, size_t length,
                         long long lines) {
    TokenRecording& rec = st.recording;
    if (lines < 0 || !record_fits_short(static_cast<unsigned long long>(lines), length) ||
        rec.room - rec.put < static_cast<ptrdiff_t>(kLengthFollows + kRecordOverhead)) {
        record_token_slow(st, kind, text, length, lines);
        return;
    }
    rec.put = put_record_short(rec.put, record_code_of(kind), static_cast<unsigned long long>(lines),
                               reinterpret_cast<const unsigned char*>(text), length);
}

// The kinds of the tokens by record code, and the texts of those of one byte.
constexpr TokenKind kKindOf[] = {TOKEN_EOF,    TOKEN_LBRACE, TOKEN_RBRACE, TOKEN_LPAREN, TOKEN_RPAREN,
                                 TOKEN_NUMBER, TOKEN_STRING, TOKEN_WORD,   TOKEN_COMMA};
constexpr char kOneByte[] = {0, '{', '}', '(', ')', 0, 0, 0, ','};

// The way of replay_token for what does not fit its short one: any record, and the end of a
// block; it reports a cut token (kMaxTokenChars bytes) again.
TokenKind replay_token_slow(CompilerState& st, char* buffer);

// The next token of the recording, its text in the buffer and its lines counted, as reading it
// would give them. The short way takes a token of one byte, or one with a text of at most one
// group (kShortReplayText), with fewer than kLinesFollow lines.
inline TokenKind replay_token(CompilerState& st, char* buffer) {
    TokenRecording& rec = st.recording;
    const unsigned char* p = rec.get;
    unsigned header = p[0];
    RecordShape shape = record_shape(header);
    if (shape == SHAPE_TEXT) {
        size_t length = record_short_length(p);
        if (length > kShortReplayText) return replay_token_slow(st, buffer);
        // One move of a group (the block and the token buffer both have room for it).
        std::memcpy(buffer, record_short_text(p), kCopyWidth);
        buffer[length] = '\0';
        st.textLength = length;
        rec.get = record_text_end(p);
    } else if (shape == SHAPE_ONE_BYTE) {
        buffer[0] = kOneByte[record_code(header)];
        buffer[1] = '\0';
        st.textLength = 1;
        rec.get = record_one_byte_end(p);
    } else {
        return replay_token_slow(st, buffer);
    }
    st.lineNumber += record_short_lines(header);
    return kKindOf[record_code(header)];
}
