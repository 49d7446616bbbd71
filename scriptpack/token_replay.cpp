// The replay of pass 1's tokens in pass 2: the way of replay_token (token_replay.h) for what its
// short way leaves.
#include "token_replay.h"

#include "diagnostics.h"
#include "record_format.h"

namespace {

const char kTextReplayOverrun[] = "token replay ran past its recording";

}  // namespace

TokenKind replay_token_slow(CompilerState& st, char* buffer) {
    TokenRecording& rec = st.recording;
    const unsigned char* p = rec.get;
    for (;;) {
        unsigned code = record_code(*p);
        if (code == CODE_NEXT_BLOCK) {
            rec.getBlock = rec.getBlock->next;
            p = block_records(rec.getBlock);
        } else if (code == CODE_SKIP) {
            RecordRead skip = read_record(p);
            st.lineNumber += static_cast<long long>(skip.lines);
            p = skip.end;
        } else if (code > kLastTokenCode) {
            report_fatal(st, ERR_OTHER, kTextReplayOverrun);
        } else {
            break;
        }
    }
    RecordRead r = read_record(p);
    TokenKind kind = record_kind(r.code);
    size_t length = 1;
    if (record_has_text(r.code)) {
        length = r.length;
        std::memcpy(buffer, r.text, length);
        buffer[length] = '\0';
    } else {
        buffer[0] = kOneByte[r.code];
        buffer[1] = '\0';
    }
    st.textLength = length;
    rec.get = r.end;
    st.lineNumber += static_cast<long long>(r.lines);
    // A word or number of this length was cut, and its reading reported it.
    if ((kind == TOKEN_WORD || kind == TOKEN_NUMBER) && length == kMaxTokenChars)
        report_error(st, ERR_STRING_TOO_LONG, buffer);
    return kind;
}
