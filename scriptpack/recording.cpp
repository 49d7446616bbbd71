// The recording of pass 1's tokens: blocks of records (record_format.h) that grow within a
// bound, and the dropping of the records that pass 2 need not take (recording_skip), whose
// lines alone are kept. Why taking the recorded tokens gives pass 2 what reading would is told
// in replay_checks.cpp.
#include <cassert>
#include <cstdint>
#include <cstdlib>

#include "record_format.h"
#include "token_replay.h"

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
    if (lines > 0 && rec.statement < end && record_add_lines(rec.statement, lines)) lines = 0;
    if (lines > 0 && to == rec.statement) return nullptr;
    if (lines > 0) {
        unsigned char mark[1 + kMaxVarintBytes];
        unsigned char* markEnd = put_record_long(mark, CODE_SKIP, lines, nullptr, 0);
        if (markEnd - mark > rec.statement - to) return nullptr;
        for (const unsigned char* q = mark; q < markEnd; ++q) *to++ = *q;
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
    if (rec.put) put_record_short(rec.put, CODE_NEXT_BLOCK, 0, nullptr, 0);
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
        RecordShape shape = record_shape(*p);
        const unsigned char* next;
        if (shape == SHAPE_ONE_BYTE) {
            next = record_one_byte_end(p);
        } else if (shape == SHAPE_TEXT && record_code(*p) != CODE_EOF &&
                   !record_length_follows(p) &&
                   !(record_short_length(p) > 0 && record_short_text(p)[0] == '#')) {
            next = record_text_end(p);
        } else {
            break;
        }
        lines += record_short_lines(*p);
        p = next;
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
    recording_check_marks(rec);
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
    put_record_short(rec.put, CODE_END, 0, nullptr, 0);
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
    if ((kind == TOKEN_WORD || kind == TOKEN_NUMBER) && length == kMaxTokenChars) ++rec.skipEpoch;
    rec.put = put_record_long(rec.put, record_code_of(kind), static_cast<unsigned long long>(lines),
                              reinterpret_cast<const unsigned char*>(text), length);
}

#ifndef NDEBUG
void recording_check_marks(const TokenRecording& rec) {
    if (rec.mode != RECORDING || !rec.put) return;
    const unsigned char* now = rec.get != rec.readyEnd ? rec.get : rec.put;
    assert(block_records(rec.lastBlock) <= rec.kept);
    assert(rec.kept <= rec.statement);
    assert(rec.statement <= now);
    assert(now <= rec.put);
    assert(rec.put < rec.room);
    assert(rec.get == rec.readyEnd || rec.readyEnd == rec.put);
}
#endif
