// The recording of pass 1's tokens and its replay in pass 2.
//
// Reading the files again, pass 2 calls next_token in exactly the order pass 1 did: the
// statement loop and the handlers of the two passes take the same tokens from the same streams
// (each handler of pass 2 takes as many tokens as its pass-1 twin; include_file and the
// conditional directives are shared), for as long as the tokens themselves are the same. And the
// tokens are the same when the tokenizer starts from the same state and reads the same bytes:
// it depends on nothing else (not on the buffer the text goes to, nor on the scopes). So pass 2
// may take pass 1's tokens one after another, with the lines counted while reading each, as
// long as:
//   - the tokenizer's state that carries from pass 1 into pass 2, sjisTrailPending, is 0 at the
//     end of pass 1, as it was at its start;
//   - every file read is a regular file, read whole (as the statement loop only ends at the end
//     of a file), whose length was the bytes read (or at least those bytes, if a 0x1A ended it),
//     and which looks the same when pass 2 starts: identity, length and times (a device, a pipe
//     or a file of the system's own that changes as it is read would not read the same twice);
//   - no file read is one of the run's working files: the label header is written during pass
//     1, and the other three are emptied at the start of pass 2;
//   - the recording stays within its bound (a file included over and over), else it is dropped.
// Otherwise pass 2 reads the files as it always did. Where pass 2 goes another way than pass 1
// (an "#if" that now takes the other branch), it ends the run at that point with a fatal report,
// and the tokens up to there are the same ones. The only report the tokenizer makes without
// ending the run, ERR_STRING_TOO_LONG, is made again by the replay, for the same token, at the
// same line. Pass 2 still opens and closes every file where it did (the source in run_pass2, an
// included file in include_file), only without reading it, so that a file that can no longer be
// opened fails as it did. Pass 1 itself gives out most of its tokens from the recording, after
// reading them ahead (read_token). The records of tokens that pass 2 would take without using
// them, pass 1 drops as it goes, keeping only the lines they counted (recording_skip).
#include "token_replay.h"

#include <cstdint>
#include <cstdlib>

#include "diagnostics.h"

namespace {

// Blocks grow from the first size to large blocks (large_block_new).
constexpr size_t kFirstBlockSize = size_t{1} << 16;
// A token is never longer than the token buffer.
static_assert(kTokenBufferSize + kRecordOverhead + kReplaySlack + 64 <= kFirstBlockSize);
static_assert(kLargeBlockSize % kFirstBlockSize == 0, "the block sizes double up to a large block");
// The recording may take twice the bytes of the distinct files read, which files read once each
// never need (a record takes at most two bytes for each byte read: a text of one byte and the
// byte after it), and this much more for small scripts.
constexpr unsigned long long kBoundSlack = 1ull << 20;
// A word or number is cut at this length, and then the tokenizer reports ERR_STRING_TOO_LONG.
constexpr size_t kCutTokenLength = 257;
static_assert(kCutTokenLength >= kLengthFollows, "replay_token leaves cut tokens to the slow way");


const char kTextReplayOverrun[] = "token replay ran past its recording";

unsigned long long read_varint(const unsigned char*& p) {
    unsigned long long value = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char byte = *p++;
        value |= static_cast<unsigned long long>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
}

// The working files as they are now, known once a file is opened that might be one of them.
void know_working_files(CompilerState& st) {
    TokenRecording& rec = st.recording;
    if (rec.workingFilesKnown) return;
    rec.workingFilesKnown = true;
    for (const std::string* name : {&st.labelHeaderName, &st.datName, &st.strName, &st.mesName}) {
        FileStamp stamp;
        if (file_stamp(name->c_str(), stamp)) rec.workingFiles.push_back(stamp);
    }
}

bool is_working_file(CompilerState& st, const FileStamp& stamp) {
    know_working_files(st);
    for (const FileStamp& working : st.recording.workingFiles)
        if (same_identity(working, stamp)) return true;
    return false;
}

void record_varint(unsigned char*& p, unsigned long long value) {
    while (value >= 0x80) {
        *p++ = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    *p++ = static_cast<unsigned char>(value);
}

// Puts the record of the lines dropped at kept, and moves the records from statement to end
// right after it; the end of the moved records, which are from then on the ones from statement.
// The lines go with the first record moved instead where its count can take them: pass 2 adds
// them with that token's own, and nothing it does in between looks at the count. The records
// dropped always leave room for a record of the lines: a record of one line count takes as many
// bytes as a record of the lines alone, and each further record at least one more, which the
// record of their sum never needs. Were there no room, nullptr, and nothing is changed. The
// moved records are mostly a few bytes, copied eight at a time where they can be: they move
// down, so each group is read before it is written over.
unsigned char* settle_dropped(TokenRecording& rec, unsigned char* end) {
    unsigned char* to = rec.kept;
    unsigned long long lines = rec.droppedLines;
    if (lines > 0 && rec.statement < end && (*rec.statement & 15u) <= 8 &&
        (*rec.statement >> 4) + lines < kLinesFollow) {
        *rec.statement = static_cast<unsigned char>(*rec.statement + (lines << 4));
        lines = 0;
    }
    if (lines > 0 && to == rec.statement) return nullptr;
    if (lines > 0 && lines < kLinesFollow) {
        *to++ = static_cast<unsigned char>(CODE_SKIP | lines << 4);
    } else if (lines > 0) {
        unsigned char mark[1 + 10];
        unsigned char* p = mark;
        *p++ = static_cast<unsigned char>(CODE_SKIP | kLinesFollow << 4);
        record_varint(p, lines);
        if (p - mark > rec.statement - to) return nullptr;
        for (const unsigned char* q = mark; q < p; ++q) *to++ = *q;
    }
    rec.droppedLines = 0;
    rec.kept = to;
    const unsigned char* from = rec.statement;
    rec.statement = to;
    for (; end - from >= 8; from += 8, to += 8) {
        unsigned char group[8];
        std::memcpy(group, from, 8);
        std::memcpy(to, group, 8);
    }
    while (from < end) *to++ = *from++;
    return to;
}

// settle_dropped where no token read ahead is still to be taken, so that the recording may be
// dropped instead.
bool settle_or_drop(CompilerState& st) {
    TokenRecording& rec = st.recording;
    unsigned char* end = settle_dropped(rec, rec.put);
    if (!end) {
        recording_drop(st);
        return false;
    }
    rec.put = end;
    return true;
}

// Where a block's records begin: after the block, at a multiple of 16.
constexpr size_t kBlockHeader = (sizeof(RecordBlock) + 15) / 16 * 16;

unsigned char* block_records(RecordBlock* block) {
    return reinterpret_cast<unsigned char*>(block) + kBlockHeader;
}

// A new block with room for a token of that length, within the bound; false when the recording
// was dropped instead.
bool record_room(CompilerState& st, size_t length) {
    TokenRecording& rec = st.recording;
    // The records the last block keeps end there.
    if (rec.put && rec.kept != rec.statement && !settle_or_drop(st)) return false;
    size_t needed = kBlockHeader + length + kRecordOverhead + kReplaySlack;
    // However long the files, the blocks start small: what is dropped may leave the recording far
    // shorter than they are, and a large block is cleared whole when first touched.
    size_t size = rec.nextBlockSize;
    unsigned long long bound = 2 * rec.inputBytes + kBoundSlack;
    unsigned long long left = bound > rec.blockBytes ? bound - rec.blockBytes : 0;
    if (size > left) size = static_cast<size_t>(left);
    bool large = size == kLargeBlockSize;
    void* memory = size < needed ? nullptr : large ? large_block_new() : std::malloc(size);
    if (!memory) {
        recording_drop(st);
        return false;
    }
    auto* block = static_cast<RecordBlock*>(memory);
    block->next = nullptr;
    block->large = large;
    ++rec.skipEpoch;
    if (rec.put) *rec.put = CODE_NEXT_BLOCK;
    if (rec.lastBlock)
        rec.lastBlock->next = block;
    else
        rec.firstBlock = block;
    rec.lastBlock = block;
    rec.blockBytes += size;
    rec.put = block_records(block);
    rec.kept = rec.put;
    rec.statement = rec.put;
    rec.room = reinterpret_cast<unsigned char*>(block) + size - kReplaySlack;
    if (rec.nextBlockSize < kLargeBlockSize) rec.nextBlockSize *= 2;
    return true;
}

}  // namespace

unsigned char* put_record_long(unsigned char* out, unsigned code, unsigned long long lines,
                               const unsigned char* text, size_t length) {
    *out++ = static_cast<unsigned char>(code | (lines < kLinesFollow ? lines : kLinesFollow) << 4);
    if (lines >= kLinesFollow) record_varint(out, lines);
    if (!((kTextCodes >> code) & 1u)) return out;
    *out++ = static_cast<unsigned char>(length < kLengthFollows ? length : kLengthFollows);
    if (length >= kLengthFollows) record_varint(out, length);
    std::memcpy(out, text, length);
    return out + length;
}

// The reference build makes no recording: pass 2 reads the files again.
void recording_start(CompilerState& st) {
    if constexpr (!kFastPaths) return;
    TokenRecording& rec = st.recording;
    rec.mode = RECORDING;
    rec.nextBlockSize = kFirstBlockSize;  // the first token takes the first block
}

void recording_drop(CompilerState& st) {
    TokenRecording& rec = st.recording;
    while (rec.firstBlock) {
        RecordBlock* next = rec.firstBlock->next;
        if (rec.firstBlock->large)
            large_block_free(rec.firstBlock);
        else
            std::free(rec.firstBlock);
        rec.firstBlock = next;
    }
    rec.lastBlock = rec.getBlock = nullptr;
    rec.blockBytes = 0;
    rec.put = rec.room = nullptr;
    rec.get = nullptr;
    rec.readyEnd = nullptr;
    rec.kept = rec.statement = nullptr;
    rec.droppedLines = 0;
    rec.mode = RECORDING_OFF;
}

void recording_skip_after_kept(CompilerState& st, const RecordMark& mark) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING) return;
    unsigned char* end = settle_dropped(rec, const_cast<unsigned char*>(mark.at));
    if (!end) return;  // the statement is kept
    rec.kept = end;
    rec.droppedLines = static_cast<unsigned long long>(st.lineNumber - mark.line);
    rec.statement = recording_now(rec);  // the bytes from kept on are no longer used
}

void recording_drop_skipped(CompilerState& st) {
    TokenRecording& rec = st.recording;
    const unsigned char* p = rec.get;
    if (p == rec.readyEnd || p != rec.statement) return;
    unsigned long long lines = 0;
    while (p != rec.readyEnd) {
        unsigned header = *p;
        unsigned way = kReplayWays.of[header];
        if (way == REPLAY_ONE_BYTE) {
            p += 1;
        } else if (way == REPLAY_TEXT && (header & 15u) != CODE_EOF && p[1] < kLengthFollows &&
                   !(p[1] > 0 && p[2] == '#')) {
            p += 2 + p[1];
        } else {
            break;
        }
        lines += header >> 4;
    }
    st.lineNumber += static_cast<long long>(lines);
    rec.droppedLines += lines;
    rec.get = p;
    rec.statement = recording_now(rec);
}

void recording_settle(CompilerState& st) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING || rec.kept == rec.statement || !settle_or_drop(st)) return;
    ++rec.skipEpoch;  // the statement being read is kept
}

void recording_opened(CompilerState& st, const char* name, const InFile& in) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING) return;
    FileStamp stamp;
    if (!in_stamp(in, stamp) || !stamp.regular || is_working_file(st, stamp)) {
        recording_drop(st);
        return;
    }
    auto [seen, added] = rec.stamps.emplace(name, stamp);
    if (added)
        rec.inputBytes += stamp.size;
    else if (!same_stamp(seen->second, stamp))
        recording_drop(st);  // the file changed, or the name now means another file
}

void recording_read_whole(CompilerState& st, const char* name, const InFile& in) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING) return;
    auto seen = rec.stamps.find(name);
    FileStamp stamp;
    if (seen == rec.stamps.end() || !in_stamp(in, stamp) || !same_stamp(seen->second, stamp)) {
        recording_drop(st);
        return;
    }
    // Bytes beyond the file's length, or fewer than it without a 0x1A, come from a file whose
    // contents are made as it is read.
    bool whole = in.ended && !in.readError &&
                 (in.endedAtSub ? in.bytesRead <= stamp.size : in.bytesRead == stamp.size);
    if (!whole) recording_drop(st);
}

void recording_end_pass1(CompilerState& st) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING) return;
    // A trail byte still pending would start pass 2's first token in the trail position.
    if (st.sjisTrailPending != 0) {
        recording_drop(st);
        return;
    }
    if (!rec.put && !record_room(st, 0)) return;
    recording_settle(st);
    if (rec.mode != RECORDING) return;
    *rec.put = CODE_END;
}

bool replay_begin(CompilerState& st) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING) return false;
    for (const auto& [name, stamp] : rec.stamps) {
        FileStamp now;
        if (!file_stamp(name.c_str(), now) || !same_stamp(now, stamp)) {
            recording_drop(st);
            return false;
        }
    }
    rec.stamps.clear();
    rec.mode = REPLAYING;
    rec.getBlock = rec.firstBlock;
    rec.get = block_records(rec.firstBlock);
    rec.readyEnd = nullptr;  // every token from here on
    return true;
}

void record_token_slow(CompilerState& st, TokenKind kind, const char* text, size_t length,
                       long long lines) {
    TokenRecording& rec = st.recording;
    if (rec.mode != RECORDING) return;
    if (lines < 0) {
        recording_drop(st);  // lines are only counted up while a token is read; nothing is assumed
        return;
    }
    if (static_cast<size_t>(rec.room - rec.put) < length + kRecordOverhead && !record_room(st, length))
        return;
    if ((kind == TOKEN_WORD || kind == TOKEN_NUMBER) && length == kCutTokenLength) ++rec.skipEpoch;
    unsigned char* p = rec.put;
    unsigned code = record_code(kind);
    auto count = static_cast<unsigned long long>(lines);
    *p++ = static_cast<unsigned char>(code | (count < kLinesFollow ? count : kLinesFollow) << 4);
    if (count >= kLinesFollow) record_varint(p, count);
    if ((kTextCodes >> code) & 1u) {
        *p++ = static_cast<unsigned char>(length < kLengthFollows ? length : kLengthFollows);
        if (length >= kLengthFollows) record_varint(p, length);
        std::memcpy(p, text, length);
        p += length;
    }
    rec.put = p;
}

TokenKind replay_token_slow(CompilerState& st, char* buffer) {
    TokenRecording& rec = st.recording;
    const unsigned char* p = rec.get;
    for (;;) {
        unsigned code = *p & 15u;
        if (code == CODE_NEXT_BLOCK) {
            rec.getBlock = rec.getBlock->next;
            p = block_records(rec.getBlock);
        } else if (code == CODE_SKIP) {
            unsigned long long lines = *p++ >> 4;
            if (lines == kLinesFollow) lines = read_varint(p);
            st.lineNumber += static_cast<long long>(lines);
        } else if (code > 8) {
            report_fatal(st, ERR_OTHER, kTextReplayOverrun);
        } else {
            break;
        }
    }
    unsigned code = *p & 15u;
    unsigned long long lines = *p++ >> 4;
    if (lines == kLinesFollow) lines = read_varint(p);
    TokenKind kind = code == CODE_EOF ? TOKEN_EOF : static_cast<TokenKind>(code);
    size_t length = 1;
    if ((kTextCodes >> code) & 1u) {
        length = *p++;
        if (length == kLengthFollows) length = static_cast<size_t>(read_varint(p));
        std::memcpy(buffer, p, length);
        buffer[length] = '\0';
        p += length;
    } else {
        buffer[0] = kOneByte[code];
        buffer[1] = '\0';
    }
    st.textLength = length;
    rec.get = p;
    st.lineNumber += static_cast<long long>(lines);
    // A word or number of this length was cut, and its reading reported it.
    if ((kind == TOKEN_WORD || kind == TOKEN_NUMBER) && length == kCutTokenLength)
        report_error(st, ERR_STRING_TOO_LONG, buffer);
    return kind;
}
