// The only code of chainpeek that reads files: raw bytes, front to back, through a buffer of fixed
// size, so a table of any length is read in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "chainpeek_state.h"

constexpr std::size_t READ_BUFFER_SIZE = 65536;

struct FileReader {
    std::FILE* file = nullptr;
    std::vector<unsigned char> buffer;
    std::size_t at = 0;          // next unread byte in buffer
    std::size_t length = 0;      // bytes in buffer
    std::uint64_t position = 0;  // file offset of buffer[at]
    bool failed = false;         // a read failed; reported once
};

// Opens state.file_name; reports and returns false when it cannot be opened.
bool open_reader(PeekState& state, FileReader& reader);
void close_reader(FileReader& reader);

// The unread bytes already in the buffer, reading more when it is used up. n is 0 at the end of
// the file and after a read error, which is reported.
const unsigned char* reader_peek(PeekState& state, FileReader& reader, std::size_t& n);
void reader_skip(FileReader& reader, std::size_t n);

// Skips n bytes or up to the end; returns how many were skipped.
std::uint64_t reader_skip_over(PeekState& state, FileReader& reader, std::uint64_t n);

// Reads the whole of state.file_name; false (reported) when it cannot be opened or read.
bool read_whole_file(PeekState& state, std::vector<unsigned char>& bytes);
