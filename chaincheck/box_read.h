// The boxes of one piece's output read in one pass, for the common case: every box as the layout
// writes it, and every one fits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_chunks.h"

// Outputs longer than this are left to the box-by-box reading.
constexpr size_t kMarkedOutput = 8192;

// The bytes of 64 bytes of output that reading its boxes asks about, bit i for byte i. No field
// has a default: an array of them for a whole output is filled, not cleared first.
struct OutputMasks {
    uint64_t quote;
    uint64_t cr;
    uint64_t lf;
    uint64_t backslash;
    uint64_t name;  // N, which may start a name token
    uint64_t lead;  // 0x81-0x9F, 0xE0-0xFC
    uint64_t paren;  // ')', which ends a message header before its CR LF
};

// Sorts the `size` bytes at `bytes` into marks_words(size) entries of `masks`, at `level`; only
// the `size` bytes are read.
void output_masks(ChunkLevel level, const unsigned char* bytes, size_t size, OutputMasks* masks);

// Whether the `size` bytes at `out` begin with `count` boxes as the layout writes them, each a
// message header (CR LF, then up to the first ")\r\n"), a quote, a text without a quote, a
// quote and CR LF, and whether every text fits the game's box as box_fault reads it (`speaker`:
// each box begins with a name line). False leaves the answer, and every finding, to the
// box-by-box reading; true means that it finds nothing.
bool boxes_fit(ChunkLevel level, const char* out, size_t size, int64_t count, bool speaker);
