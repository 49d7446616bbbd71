// The replay's checks: whether pass 2 may take pass 1's recorded tokens instead of reading the
// files again.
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

namespace {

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

}  // namespace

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
