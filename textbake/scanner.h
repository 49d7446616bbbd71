// The message source scanner: a state machine over one chunk of the source at a time, whose state
// (BakeState::scan) carries from each chunk to the next, so where the chunks are cut never matters.
//
// Pass 1 files the offset of each string under the current message number and counts the strings;
// pass 2 produces the string bytes into s_data.
#pragma once

#include <cstddef>

#include "textbake_state.h"

void clear_scan(BakeState& state);

// Scans n bytes that follow, in the source, all the bytes scanned since clear_scan.
void scan_chunk(BakeState& state, const unsigned char* chunk, std::size_t n);

// Ends the pass at the end of the source: a byte still held is text, an open string gets its NUL.
// Returns true when a string was still open.
bool finish_scan(BakeState& state);

// Pass 2: writes the produced bytes to the table and empties s_data.
void flush_s_data(BakeState& state);
