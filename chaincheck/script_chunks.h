// A script's bytes sorted 64 at a time into the classes its tokens are cut by, one bit per byte
// (bit i for byte i), at the chunk levels of byte_chunks.h: AVX-512, AVX2, SSE2, or a byte at a
// time, the reference the others are tested against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_chunks.h"

struct ScriptChunk {
    uint64_t word = 0;    // a byte a word is made of: # % - 0-9 and 0x40-0x7E but { }
    uint64_t number = 0;  // a word byte that leaves a number a number: 0-9 and -
    uint64_t blank = 0;   // space, TAB, LF
    uint64_t lf = 0;
    uint64_t cr = 0;
    uint64_t delimiter = 0;  // { } ( ) ,
    uint64_t quote = 0;
    uint64_t slash = 0;
    uint64_t star = 0;
};

// Sorts the 64 bytes at `bytes`; only they are read.
using ScriptChunkSorter = void (*)(const unsigned char* bytes, ScriptChunk& chunk);
ScriptChunkSorter script_chunk_sorter(ChunkLevel level);

// Whether every one of the `size` bytes lies in 0x01-0x7F: no NUL and nothing above ASCII, so
// that the byte scan can find nothing in them.
bool plain_ascii(ChunkLevel level, const unsigned char* bytes, size_t size);
