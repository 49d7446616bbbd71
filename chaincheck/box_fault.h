// A box of textflow's output as textbake reads it and the game shows it: what does not fit.
#pragma once

#include <cstddef>
#include <string>

#include "byte_chunks.h"

// What is wrong with one box's text (between its quotes), or "": more than five text lines (a
// speaker's name line aside), a line wider than 22 columns (a two-byte character taking two,
// the name token ten), or a line that ends in half a two-byte character.
std::string box_fault(const char* text, size_t size, bool speaker);
// The same answer from marks of the bytes that can start a line break or a name token, sorted
// at `level`; a box with a fault is read again by box_fault for its text.
std::string box_fault_fast(ChunkLevel level, const char* text, size_t size, bool speaker);
