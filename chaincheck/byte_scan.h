// The checks every kind of input makes on its bytes as they stand on disk: Shift-JIS characters,
// NUL bytes and, where asked, line ends and line lengths. It also keeps the current line, to show
// it under the findings made on it.
#pragma once

#include <bit>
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

// The bytes of the chunk sorted into `m` that are no character: where the file is known not to
// be UTF-8, a trail byte that none may be, a single byte that none may be, or a pair in a hole
// of its row (`trail` and `starts`: the chunk's trail bytes and the lead bytes that start a
// pair); else any byte above ASCII, and NUL.
inline uint64_t bad_bytes(const ChunkMasks& m, bool pairs, uint64_t trail, uint64_t starts) {
    return pairs ? (trail & m.notTrail) | (~trail & ~m.lead & m.badSingle) | (starts & m.pairHole)
                 : m.high | m.badSingle;
}

// How much of the chunk sorted into `m` a plain run passes whole, from where a character starts:
// no NUL (a bad single byte, or no trail byte), every line end CR LF where asked, only valid
// characters once the file is known not to be UTF-8 (else only ASCII), no line reaching the
// length limit and no line end that something waits for. A pair or a CR LF that would straddle
// the chunk's end is left to the next chunk. 0 when the chunk cannot be passed; `lf` gets the
// line ends of what is passed.
inline size_t chunk_pass(const ByteScan& scan, const ChunkMasks& m, int64_t wanted, bool pairs,
                         uint64_t& lf, int& lines) {
    uint64_t trail = trail_bytes(m.lead);
    uint64_t starts = m.lead & ~trail;
    // A CR LF over the end: the CR goes with its LF. A pair over the end: with its trail. Without
    // branches: a pair over the end is as likely as not.
    size_t len = kChunk - (scan.lineEnds ? static_cast<size_t>(m.cr >> (kChunk - 1)) : 0);
    len -= static_cast<size_t>((starts >> (len - 1)) & 1);
    uint64_t keep = ~uint64_t{0} >> (kChunk - len);
    lf = m.lf & keep;
    uint64_t cr = m.cr & keep;
    if (scan.lineEnds && (lf != (cr << 1 & keep) || (cr >> (len - 1)) != 0)) return 0;
    if (bad_bytes(m, pairs, trail, starts) & keep) return 0;
    if (scan.lineLength && scan.column <= kScenarioLineMax) {
        int64_t first = lf ? std::countr_zero(lf) : static_cast<int64_t>(len) - 1;
        if (scan.column + first + 1 > kScenarioLineMax) return 0;
    }
    lines = count_bits(lf);
    if (lines > 0 && scan.line + lines - 1 >= wanted) return 0;
    return len;
}

// The position after `len` bytes passed from `i`, whose line ends are `lf`.
inline void pass_chunk(ByteScan& scan, uint64_t lf, int lines, size_t len, size_t i,
                       size_t& lineFrom) {
    scan.line += lines;
    if (lf) {
        int last = 63 - std::countl_zero(lf);
        scan.column = static_cast<int64_t>(len) - 1 - last;
        scan.shown.clear();
        lineFrom = i + static_cast<size_t>(last) + 1;
    } else {
        scan.column += static_cast<int64_t>(len);
    }
}

void start_scan(CheckState& st, ByteScan& scan, const std::string& file);
void scan_bytes(CheckState& st, ByteScan& scan, const unsigned char* bytes, size_t size);
// The end of the file: the last line, a lead byte or CR left over.
void finish_scan(CheckState& st, ByteScan& scan);
// Gives the lines of findings made on the current line, or earlier, that lack it.
void attach_lines(CheckState& st, ByteScan& scan, bool lineDone);

// A sweep takes the byte scan and another reader over the same chunks of a block, each byte
// loaded once; where the sweep stops, scan_bytes takes the rest of the block.

// At the block's start: how many bytes the scan took to finish a character or a line end begun
// in the block before, or kNoSweep when it cannot pass chunks whole from there (a fault there,
// no shortcuts, the line-length rule).
constexpr size_t kNoSweep = SIZE_MAX;
size_t sweep_start(CheckState& st, ByteScan& scan, const unsigned char* bytes, size_t size);
// The first line whose end the sweep must leave to scan_bytes: one a finding waits for. The line
// kept for a later finding is the sweep's caller's to keep, with keep_line_of.
int64_t sweep_wanted_line(const CheckState& st, const ByteScan& scan);
// The chunk at `at` sorted into `m` passed: how many bytes, or 0 when scan_bytes must look at
// it. `lineFrom` follows the start of the current line.
inline size_t sweep_chunk(ByteScan& scan, const ChunkMasks& m, int64_t wanted, size_t at,
                          size_t& lineFrom) {
    uint64_t lf;
    int lines;
    size_t len = chunk_pass(scan, m, wanted, !scan.utf8Valid, lf, lines);
    if (len > 0) pass_chunk(scan, lf, lines, len, at, lineFrom);
    return len;
}
// At the stop, at `at`: the current line's bytes so far, from `lineFrom`, made part of the line
// shown.
void sweep_stop(ByteScan& scan, const unsigned char* bytes, size_t lineFrom, size_t at);
// The line whose bytes begin with `head` and go on at `bytes`, up to its LF (found among the
// `size` bytes), kept as `kept`.
void keep_line_of(ByteScan& scan, const std::string& head, const unsigned char* bytes,
                  size_t size);
