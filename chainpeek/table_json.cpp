/*
 * Writes the table as JSON piece by piece, with the separators placed by hand. table_json opens
 * the file twice and sets both readers at the string data. For each string the text reader finds
 * the NUL and so the length, and the hex reader then goes over the same bytes. The two must stand
 * at the same place whenever a new string begins.
 */
#include "table_json.h"

#include <algorithm>
#include <cstring>

#include "console.h"
#include "file_reader.h"
#include "text_out.h"

namespace {

void json_entries(PeekState& state, const Table& table) {
    put_str(state, "  \"entries\": [");
    bool first = true;
    for (std::uint32_t k = 0; k < TABLE_ENTRIES; ++k) {
        if (!entry_listed(table, k)) continue;
        // The separator goes before each item but the first, so no comma is left at the end of the
        // list.
        put_fmt(state, "%s{\"number\": %u, \"offset\": %u}", first ? "\n    " : ",\n    ",
                static_cast<unsigned>(k), static_cast<unsigned>(table.entries[k]));
        first = false;
    }
    put_str(state, first ? "],\n" : "\n  ],\n");
}

// Both readers stand at the data: the text is read once for the text and once more for the hex,
// so no string is ever held whole.
struct StringReaders {
    FileReader text;
    FileReader hex;
};

// On false the reader may still be open; closing it is left to the caller.
bool open_at_data(PeekState& state, FileReader& reader) {
    return open_reader(state, reader) &&
           reader_skip_over(state, reader, TABLE_HEAD_SIZE) == TABLE_HEAD_SIZE;
}

// Writes the text of the string at the text reader, up to its NUL or the end of the data;
// returns its length and skips the NUL.
std::uint64_t json_string_text(PeekState& state, FileReader& reader, std::uint64_t left) {
    SjisCarry carry;
    std::uint64_t length = 0;
    while (length < left) {
        std::size_t n = 0;
        const unsigned char* piece = reader_peek(state, reader, n);
        if (n == 0) break;
        if (n > left - length) n = static_cast<std::size_t>(left - length);
        const void* nul = std::memchr(piece, 0, n);
        std::size_t q = nul ? static_cast<const unsigned char*>(nul) - piece : n;
        put_json_text_piece(state, carry, piece, q);
        // The NUL is passed over but not counted in length, so the caller adds 1 for it.
        reader_skip(reader, nul ? q + 1 : n);
        length += q;
        if (nul) break;
    }
    // A lead byte still held has to be written before the caller closes the JSON string.
    end_json_text(state, carry);
    return length;
}

// Relies on the length the text reader found and does not look for the NUL itself.
void json_string_hex(PeekState& state, FileReader& reader, std::uint64_t length) {
    while (length > 0) {
        std::size_t n = 0;
        const unsigned char* piece = reader_peek(state, reader, n);
        if (n == 0) return;
        if (n > length) n = static_cast<std::size_t>(length);
        put_hex(state, piece, n);
        reader_skip(reader, n);
        length -= n;
    }
    reader_skip_over(state, reader, 1);  // the NUL, where there is one
}

void json_strings(PeekState& state, const Table& table, StringReaders& readers) {
    put_str(state, "  \"strings\": [");
    std::uint64_t at = 0;
    while (at < table.data_size) {
        // The offset is 0 only for the first string, so it also tells whether a comma is due.
        put_fmt(state, "%s{\"offset\": %llu, \"text\": \"", at ? ",\n    " : "\n    ",
                static_cast<unsigned long long>(at));
        std::uint64_t length = json_string_text(state, readers.text, table.data_size - at);
        put_str(state, "\", \"hex\": \"");
        json_string_hex(state, readers.hex, length);
        put_str(state, "\"}");
        // For a last string without a NUL this goes one past data_size: "ab" alone gives 2 + 1 =
        // 3, which the min below brings back to 2.
        at += length + 1;
        if (readers.text.failed || readers.hex.failed) break;
        // Without this stop, a file that has shrunk would give an empty string for each missing
        // byte.
        if (readers.text.position < TABLE_HEAD_SIZE + std::min(at, table.data_size)) {
            report(state, readers.text.position, "the file is shorter than when it was first read");
            break;
        }
    }
    // Reached after a break too, so the list is closed even when reading stopped early.
    put_str(state, table.data_size ? "\n  ]\n" : "]\n");
}

}  // namespace

bool entry_listed(const Table& table, std::uint32_t number) {
    // An entry other than 0 is listed even when it points inside a string.
    if (table.entries[number] != 0) return true;
    return table.data_size > 0 && table.has_zero && number == table.zero_number;
}

void table_json(PeekState& state, const Table& table) {
    StringReaders readers;
    // When the first reader fails the second is never opened, so close_reader has to accept a
    // reader in that state.
    if (!open_at_data(state, readers.text) || !open_at_data(state, readers.hex)) {
        close_reader(readers.text);
        close_reader(readers.hex);
        return;
    }
    put_fmt(state, "{\n  \"count\": %u,\n", static_cast<unsigned>(table.count));
    json_entries(state, table);
    json_strings(state, table, readers);
    put_str(state, "}\n");
    close_reader(readers.text);
    close_reader(readers.hex);
    // Reported after the document is complete; it already holds this string up to the end of the
    // data.
    if (last_string_open(table))
        report(state, TABLE_HEAD_SIZE + table.last_start,
               "the string at offset %llu has no NUL: the file ends inside it",
               static_cast<unsigned long long>(table.last_start));
}
