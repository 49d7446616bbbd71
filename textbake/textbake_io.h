// The only code of textbake that touches files: raw reads in chunks, checked writes, checked close.
// Console texts go through console_text.h.
#pragma once

#include <cstddef>
#include <cstdio>

#include "console_text.h"
#include "file_identity.h"
#include "textbake_state.h"

enum class ReadResult { data, end, error };

// Opens a source for raw reading, unbuffered: chunks go straight into the caller's buffer.
std::FILE* open_source(const char* name);
void close_source(std::FILE* file);

// Reads up to cap bytes; n is the count read. A short chunk followed by the end is data first.
ReadResult read_chunk(std::FILE* file, unsigned char* buf, std::size_t cap, std::size_t& n);

// Creates or empties the table file, raw, for writing.
std::FILE* create_table(const char* name);

// Opens an existing table file, raw, for writing over its bytes from the start; null when it
// cannot be opened so.
std::FILE* open_table_in_place(const char* name);

// Writes of at least this many bytes bypass the stream's buffer.
constexpr std::size_t RAW_WRITE_MIN = 16384;

// Writes to state.table unless a write has already failed; the first failure prints its message.
void write_table(BakeState& state, const unsigned char* bytes, std::size_t n);

// Whether a file of this name exists and is a regular file, which can be written anywhere.
bool is_regular_file(const char* name);

// Moves state.table back to its start, emptying it first when `empty`; a failure counts as a failed
// write.
void rewind_table(BakeState& state, bool empty);

// Cuts state.table off where it stands, dropping what an earlier file held past there; a failure
// counts as a failed write.
void cut_table_here(BakeState& state);

// Closes state.table; a failure that only shows now counts as a failed write.
void close_table(BakeState& state);
