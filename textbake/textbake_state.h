// The one record of a textbake run: the fixed working storage of the build and the scanner state
// that carries from one chunk of the source to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr std::size_t CHUNK_SIZE = 102400;
constexpr std::uint32_t INDEX_SIZE = 10000;
constexpr std::size_t TABLE_HEAD_SIZE = 4 + 4 * INDEX_SIZE;

// Where the scanner stands between two bytes. The held_* flags keep the first byte of a two-byte
// sequence that ended a chunk, so the pair is recognised as if the source were one piece.
struct ScanState {
    bool in_string = false;
    int comment_state = 0;  // 0 outside, 1 block comment, 2 line comment
    bool held_slash = false;      // outside: a slash ended the chunk
    bool held_star = false;       // block comment: a star that may close it ended the chunk
    bool held_cr = false;         // line comment: a CR that may end it ended the chunk
    bool held_backslash = false;  // string: a backslash ended the chunk
    int digit_run = 0;            // digits just seen outside, counted up to 5
    std::uint32_t digit_value = 0;  // the last five of them as a number
    std::uint32_t message_number = 0;
    std::uint32_t data_offset = 0;
    std::uint64_t string_count = 0;
};

// What a pass over the source does: file each string's offset under its number (pass 1), produce
// the string bytes (pass 2), or both in one read of the source.
constexpr int PASS_INDEX = 1;
constexpr int PASS_TEXT = 2;
constexpr int PASS_BOTH = PASS_INDEX | PASS_TEXT;

struct BakeState {
    int pass = PASS_INDEX;
    ScanState scan;
    // Aligned to a cache line: the kernel's copies into and out of unaligned buffers run slower.
    alignas(64) unsigned char buffer[CHUNK_SIZE];
    // A step more than a chunk: the scanner copies strings 128 bytes at a time, past their ends.
    alignas(64) unsigned char s_data[CHUNK_SIZE + 128];
    std::size_t s_len = 0;
    std::uint32_t string_index[INDEX_SIZE];
    std::uint32_t str_nums = INDEX_SIZE;

    std::FILE* console = stdout;
    std::FILE* table = nullptr;
    bool write_failed = false;
    bool quiet_writes = false;  // the one read: a failed write is not printed, the build falls back
    bool one_read = true;       // read a regular source once when the table is a regular file too
    bool frames = true;         // take textflow's frame between two strings in one step
    bool frame_lines = true;    // with frames, that frame after blank lines and line comments too
    bool wide_blocks = true;    // walk strings with AVX2 where the processor has it
    bool widest_blocks = true;  // with wide_blocks: with AVX-512 where the processor has it
    bool reported = false;  // a problem was printed that still let a table be built
    // With one_read: a table that is a regular file already is written over where it stands and
    // cut to its new length at the end, rather than emptied first, so that its pages or blocks
    // are reused instead of freed and taken anew.
    bool in_place = true;
    bool table_in_place = false;  // the table was opened so: what lies past its new end must go
};
