// A message table as one JSON document: the count, the entries that name a string, and every
// string of the data with its offset, its text as UTF-8 and its bytes as hex.
#pragma once

#include "chainpeek_state.h"
#include "table_reader.h"

// An entry of 0 names the string at offset 0 or nothing, so only the lowest such is listed, and
// only when there is a string at 0.
bool entry_listed(const Table& table, std::uint32_t number);

// Writes the document of a table that read_table accepted.
void table_json(PeekState& state, const Table& table);
