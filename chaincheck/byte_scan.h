// The checks every kind of input makes on its bytes as they stand on disk: Shift-JIS characters,
// NUL bytes and, where asked, line ends and line lengths. It also keeps the current line, to show
// it under the findings made on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "chaincheck_state.h"

// textflow reads a line in pieces of at most this many bytes, its line end included.
constexpr int64_t kScenarioLineMax = 1023;

struct ByteScan {
    std::string file;
    bool lineEnds = false;    // check that every line ends with CR LF
    bool lineLength = false;  // check lines against kScenarioLineMax
    // Runs of bytes that change only the column, and the ends of lines nothing waits for, are
    // passed over at once; off, every byte takes the ordinary steps (the reference that the unit
    // tests compare with).
    bool fastRuns = true;
    ChunkLevel chunkLevel = CHUNKS_PORTABLE;
    const char* lineEndText = "";  // what a wrong line end does, for the line-end rule
    int64_t line = 1;
    int64_t column = 0;  // bytes of the current line so far
    std::string shown;   // the current line, up to kMaxShownLine bytes
    bool held = false;   // a lead byte waits for its trail byte
    unsigned char lead = 0;
    int64_t leadLine = 0;
    int64_t leadColumn = 0;
    bool crPending = false;
    int64_t crColumn = 0;
    int utf8Left = 0;  // continuation bytes still due
    bool utf8Valid = true;
    bool nonAscii = false;
    int64_t firstNonAsciiLine = 0;
    int64_t firstNonAsciiColumn = 0;
    std::string firstNonAsciiText;
    size_t pendingFrom = 0;  // findings before this index have their line
    // The line of this number is kept in `kept` when it ends, for a finding made later.
    int64_t keepLine = 0;
    std::string kept;
};

void start_scan(CheckState& st, ByteScan& scan, const std::string& file);
void scan_bytes(CheckState& st, ByteScan& scan, const unsigned char* bytes, size_t size);
// The end of the file: the last line, a lead byte or CR left over.
void finish_scan(CheckState& st, ByteScan& scan);
// Gives the lines of findings made on the current line, or earlier, that lack it.
void attach_lines(CheckState& st, ByteScan& scan, bool lineDone);
