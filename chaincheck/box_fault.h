// A box of textflow's output as textbake reads it and the game shows it: what does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_chunks.h"

// What is wrong with one box's text (between its quotes), or "": more than five text lines (a
// speaker's name line aside), a line wider than 22 columns (a two-byte character taking two,
// the name token ten), or a line that ends in half a two-byte character.
std::string box_fault(const char* text, size_t size, bool speaker);
// The same answer from marks of the bytes that can start a line break or a name token, sorted
// at `level`; a box with a fault is read again by box_fault for its text.
std::string box_fault_fast(ChunkLevel level, const char* text, size_t size, bool speaker);
// Whether box_fault finds nothing, from the same marks as box_fault_fast; where they show a
// fault, box_fault itself reads the box for its text.
bool box_fits_fast(ChunkLevel level, const char* text, size_t size, bool speaker);

// The text lines a box holds, a speaker's name line aside, and the columns of a line.
constexpr int64_t kBoxLines = 5;
constexpr int64_t kBoxColumns = 22;
// Whether a text line of a box, between two line breaks as box_fault reads them, fits: it does
// not end in half a two-byte character and is at most 22 columns wide. `hasN`: the line holds
// an N, so it may hold name tokens.
bool box_line_fits(const unsigned char* line, size_t length, bool hasN);
