// The state of the token recording (recording.cpp, read_ahead.cpp, token_replay.cpp), one
// record of the run's state (CompilerState::recording).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "scriptpack_host.h"

enum RecordingMode { RECORDING_OFF, RECORDING, REPLAYING };

// One block of the recording; its records (record_format.h) follow it, and it ends with room to
// spare (kReplaySlack).
struct RecordBlock {
    RecordBlock* next;
    bool large;  // from large_block_new
};

// The tokens pass 1 read, in the order it read them, kept so that pass 2 can take them again
// instead of reading and tokenizing the files once more, and what is needed to know whether that
// gives pass 2 what reading would (replay_checks.cpp).
struct TokenRecording {
    RecordingMode mode = RECORDING_OFF;
    RecordBlock* firstBlock = nullptr;
    RecordBlock* lastBlock = nullptr;
    unsigned char* put = nullptr;   // where the next token goes
    unsigned char* room = nullptr;  // a token must start below this in its block
    size_t nextBlockSize = 0;
    size_t blockBytes = 0;              // the sizes of all blocks
    unsigned long long inputBytes = 0;  // the lengths of the distinct files read
    const unsigned char* get = nullptr;  // where the next token is taken from
    RecordBlock* getBlock = nullptr;     // the block of get
    // next_token takes tokens from get until it reaches readyEnd: in pass 1 the end of those read
    // ahead; replaying, never (readyEnd is null).
    const unsigned char* readyEnd = nullptr;
    bool holdAhead = false;  // in pass 1, the last token read was "#include"
    // In pass 1, in the last block: the records that pass 2 takes end at kept; from there to
    // statement lie those of statements it need not take (recording_skip), which counted
    // droppedLines, and bytes no longer used; from statement on, the records kept since, and
    // those of the statement being read, to be moved down over them. skipEpoch counts the new
    // blocks, cut tokens and moves, which no dropped statement may span.
    unsigned char* kept = nullptr;
    unsigned char* statement = nullptr;
    unsigned long long droppedLines = 0;
    unsigned long long skipEpoch = 0;
    std::unordered_map<std::string, FileStamp> stamps;  // each file read, when it was opened
    std::vector<FileStamp> workingFiles;  // those of the working files that existed
    bool workingFilesKnown = false;
};
