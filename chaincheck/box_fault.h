// A box of textflow's output as textbake reads it and the game shows it: what does not fit.
#pragma once

#include <cstddef>
#include <string>

// What is wrong with one box's text (between its quotes), or "": more than five text lines (a
// speaker's name line aside), a line wider than 22 columns (a two-byte character taking two,
// the name token ten), or a line that ends in half a two-byte character.
std::string box_fault(const char* text, size_t size, bool speaker);
// The same answer, reading the bytes once with the line break test only where a break can
// start; a box with a fault is read again by box_fault for its text.
std::string box_fault_fast(const char* text, size_t size, bool speaker);
