// The message table, checked in one pass over the file: the 32-bit little-endian count 10000,
// 10000 entries (entry k: the offset of message k's string from the start of the string data,
// 0 for none) and the string data, every string ended by a NUL. Only the head and a few words a
// string are kept, whatever the length of the file.
#pragma once

#include <cstdint>
#include <vector>

#include "chainpeek_state.h"

constexpr std::uint32_t TABLE_ENTRIES = 10000;
constexpr std::uint64_t TABLE_HEAD_SIZE = 4 + 4 * TABLE_ENTRIES;

// An entry other than 0, and whether a string starts where it points.
struct NamedOffset {
    std::uint32_t offset = 0;
    std::uint32_t number = 0;
    bool string_start = false;
    std::uint64_t host = 0;  // otherwise: the start of the string it points into
};

struct Table {
    std::uint32_t count = 0;
    std::vector<std::uint32_t> entries;  // TABLE_ENTRIES of them
    std::uint64_t data_size = 0;
    std::uint64_t last_start = 0;  // where the last string starts; data_size when every string has its NUL
    std::vector<NamedOffset> named;  // by offset, then number
    std::vector<NamedOffset> starts;  // those at a string's start, the lowest number of each offset
    bool has_zero = false;           // some entry holds 0:
    std::uint32_t zero_number = 0;   // the one taken to name the string at offset 0: the entry
                                     // below the lowest naming another string, when it holds 0;
                                     // else the lowest holding 0
};

// Reads and checks state.file_name. A file that is no message table is reported and gives false.
bool read_table(PeekState& state, Table& table);

// True when the data ends inside a string: the last string has no NUL.
bool last_string_open(const Table& table);

std::uint64_t entry_byte(std::uint32_t number);
