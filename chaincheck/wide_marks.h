// mark_bytes with the wider registers where the host has them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_chunks.h"

// mark_bytes' marks: at CHUNKS_AVX512 one compare per 64 bytes, the last ones by a load that
// reads only them; below it, mark_bytes itself.
void mark_bytes_wide(ChunkLevel level, const unsigned char* bytes, size_t size, unsigned char a,
                     unsigned char b, unsigned char c, uint64_t* marks);
