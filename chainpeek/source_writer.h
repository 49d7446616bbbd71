// A message source that textbake turns back into the table, in the form textflow writes: every
// string in the order of the string data, each after its marker and comment line.
//
//   CR LF, the number in five digits and a colon, CR LF, "// MES(n)", CR LF, the quoted text, CR LF
//
// What no source can give back is written as near as it can be and reported on standard error.
#pragma once

#include <cstdint>

#include "chainpeek_state.h"
#include "table_reader.h"

// A number above the index: textbake files the string in the data and gives it no entry.
constexpr std::uint32_t NUMBER_WITHOUT_ENTRY = TABLE_ENTRIES;

enum class Filing {
    named,    // an entry names the string
    covered,  // named by none; a later string filed under the same number takes the entry
    spare,    // named by none and no later string can take a number for it
};

struct StringNumber {
    std::uint32_t number = 0;
    Filing filing = Filing::named;
};

// The number to file the string at offset under.
StringNumber number_for_string(const Table& table, std::uint64_t offset);

// Reports the entries that no source can give: those pointing into a string, and all but the
// lowest of the entries naming one string.
void report_lost_entries(PeekState& state, const Table& table);

// Writes the source of a table that read_table accepted.
void write_source(PeekState& state, const Table& table);
