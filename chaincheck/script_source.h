// An event script file as the compiler's reader sees it: read in text mode (CR LF is one line
// feed, a 0x1A byte ends the input), comments removed, and cut into tokens, each with the byte
// offset where it starts in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ScriptToken {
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
    std::string bytes;
    std::vector<size_t> lineStarts;  // the offset of every line's first byte
};

void index_lines(ScriptFile& file);
// The line (from 1) and byte column (from 1) of an offset.
void line_and_column(const ScriptFile& file, size_t offset, int64_t& line, int64_t& column);
// The bytes of a line, without its line end.
std::string line_bytes(const ScriptFile& file, int64_t line);

struct ScriptReader {
    const ScriptFile* file = nullptr;
    size_t pos = 0;
    size_t end = 0;  // the first 0x1A byte, or the size
    // The stream's push-back: bytes (or -1 for the end) with the offsets they were read at.
    int pushed[2] = {};
    size_t pushedAt[2] = {};
    int pushedCount = 0;
    size_t lastAt = 0;  // where the byte read last lies
    // Comments are passed over with a search for the byte that can end them; off, byte by byte
    // (the reference that the unit tests compare with).
    bool fastRuns = true;
};

// The token state that outlives one file: the compiler does not reset it between files.
struct TokenState {
    bool trailPending = false;
};

struct Token {
    ScriptToken kind = SCRIPT_EOF;
    std::string text;
    size_t at = 0;        // where its first byte lies
    bool closed = true;   // a string: its closing quote was found
};

void start_reader(ScriptReader& in, const ScriptFile& file);
Token next_script_token(ScriptReader& in, TokenState& ts);
