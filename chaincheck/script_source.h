// An event script file as the compiler's reader sees it: read in text mode (CR LF is one line
// feed, a 0x1A byte ends the input), comments removed, and cut into tokens, each with the byte
// offset where it starts in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_chunks.h"
#include "file_buffer.h"

enum ScriptToken : int8_t {
    SCRIPT_EOF = -1,
    SCRIPT_LBRACE = 1,
    SCRIPT_RBRACE = 2,
    SCRIPT_LPAREN = 3,
    SCRIPT_RPAREN = 4,
    SCRIPT_NUMBER = 5,
    SCRIPT_STRING = 6,
    SCRIPT_WORD = 7,
    SCRIPT_COMMA = 8,
};

// A word or number is cut after this many characters, as the compiler cuts it.
constexpr size_t kScriptWordMax = 257;

struct ScriptFile {
    std::string name;
    // The file's bytes, read once, never zeroed first (a script can be megabytes).
    FileBuffer data;
    std::string_view bytes;
    // The offset of every line's first byte, made when a finding first needs a line: a clean
    // file never needs one.
    std::vector<size_t> lineStarts;
};

// Reads the whole file (with `largePages`, see file_buffer.h); false when it cannot be
// opened or read.
bool read_script_file(const std::string& path, ScriptFile& file, bool largePages);
// The line (from 1) and byte column (from 1) of an offset.
void line_and_column(ScriptFile& file, size_t offset, int64_t& line, int64_t& column);
// The bytes of a line, without its line end.
std::string line_bytes(ScriptFile& file, int64_t line);

// A token's text is a view of its file's bytes where it lies there whole, else of a spilled copy;
// either lasts as long as the run.
struct Token {
    std::string_view text;
    size_t at = 0;  // where its first byte lies
    ScriptToken kind = SCRIPT_EOF;
    bool closed = true;  // a string: its closing quote was found
};

// Tokens cut ahead from chunks of 64 bytes at once, at most this many, then served one by one.
constexpr size_t kTokenBatch = 256;

struct ScriptReader {
    const ScriptFile* file = nullptr;
    size_t pos = 0;
    size_t end = 0;  // the first 0x1A byte, or the size
    // The stream's push-back: bytes (or -1 for the end) with the offsets they were read at.
    int pushed[2] = {};
    size_t pushedAt[2] = {};
    int pushedCount = 0;
    size_t lastAt = 0;  // where the byte read last lies
    // Ordinary tokens (blanks, comments, delimiters, words and strings that lie whole in the
    // file) are cut straight from the bytes, and comments are passed over with a search for the
    // byte that can end them; off, every byte takes the compiler's steps one at a time (the
    // reference that the unit tests compare with).
    bool fastRuns = true;
    std::string scratch;  // a token's text as the byte steps gather it
    // Within fastRuns, tokens are cut ahead from the masks of whole chunks while the bytes are
    // ordinary (see script_chunk_cut.h), at this chunk level; off, each token is cut on its own.
    bool chunkCut = true;
    ChunkLevel chunkLevel = CHUNKS_PORTABLE;
    std::vector<Token> batch;  // kTokenBatch of them once the cut ahead is first tried
    size_t batchNext = 0;
    size_t batchCount = 0;
    size_t batchAgainAt = 0;  // after a cut ahead that took nothing, none before this offset
    Token single;             // the token cut on its own last
};

// The token state that outlives one file: the compiler does not reset it between files.
struct TokenState {
    bool trailPending = false;
    // Texts of tokens that do not lie whole in their file (a comment inside a word, a CR LF in
    // a string), kept for the run as a name may be.
    std::deque<std::string> spilled;
};

void start_reader(ScriptReader& in, const ScriptFile& file);
// The next token: one cut ahead where there is one, else one cut now.
Token next_token_cut(ScriptReader& in, TokenState& ts);
// The tokens cut ahead hold while no lead byte waits for its trail: an included file that ends
// with one leaves it waiting for the including file's next byte.
// The token stays as it is until the next one is read from the reader.
inline const Token& next_script_token(ScriptReader& in, TokenState& ts) {
    if (in.batchNext < in.batchCount && !ts.trailPending) return in.batch[in.batchNext++];
    in.single = next_token_cut(in, ts);
    return in.single;
}
