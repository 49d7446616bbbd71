#include "table_reader.h"

#include <algorithm>
#include <cstring>

#include "console.h"
#include "file_reader.h"

namespace {

std::uint32_t word_at(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Collects the head; false when the file ends first.
bool read_head(PeekState& state, FileReader& reader, std::vector<unsigned char>& head) {
    while (head.size() < TABLE_HEAD_SIZE) {
        std::size_t n = 0;
        const unsigned char* piece = reader_peek(state, reader, n);
        if (n == 0) break;
        std::size_t take = std::min<std::size_t>(n, TABLE_HEAD_SIZE - head.size());
        head.insert(head.end(), piece, piece + take);
        reader_skip(reader, take);
    }
    return head.size() == TABLE_HEAD_SIZE;
}

void take_entries(Table& table, const std::vector<unsigned char>& head) {
    table.count = word_at(head.data());
    table.entries.resize(TABLE_ENTRIES);
    table.named.clear();
    table.has_zero = false;
    for (std::uint32_t k = 0; k < TABLE_ENTRIES; ++k) {
        std::uint32_t offset = word_at(head.data() + entry_byte(k));
        table.entries[k] = offset;
        if (offset != 0) {
            table.named.push_back(NamedOffset{offset, k, false, 0});
        } else if (!table.has_zero) {
            table.has_zero = true;
            table.zero_number = k;
        }
    }
    std::sort(table.named.begin(), table.named.end(), [](const NamedOffset& a, const NamedOffset& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.number < b.number;
    });
}

// textflow numbers its messages from 1 and textbake leaves entry 0 at 0, so the string at offset 0
// is given the number just below the lowest entry naming another string, when that entry holds 0;
// otherwise the lowest entry holding 0. Either way the entry it takes holds 0 when rebuilt.
void choose_zero_number(Table& table) {
    std::uint32_t lowest = TABLE_ENTRIES;
    for (const NamedOffset& start : table.starts)
        if (start.offset != 0) lowest = std::min(lowest, start.number);
    if (lowest != TABLE_ENTRIES && lowest > 0 && table.entries[lowest - 1] == 0) {
        table.has_zero = true;
        table.zero_number = lowest - 1;
    }
}

// Walks the string data once: finds where each string starts, and so which entries point at a
// string's start and which into one.
bool scan_data(PeekState& state, FileReader& reader, Table& table) {
    std::uint64_t start = 0;  // of the string being read
    std::uint64_t at = 0;     // data offset of the piece
    std::size_t k = 0;        // next entry of table.named to settle
    for (;;) {
        std::size_t n = 0;
        const unsigned char* piece = reader_peek(state, reader, n);
        if (n == 0) break;
        std::size_t p = 0;
        while (p < n) {
            const void* nul = std::memchr(piece + p, 0, n - p);
            std::size_t q = nul ? static_cast<const unsigned char*>(nul) - piece : n;
            std::uint64_t through = at + (nul ? q + 1 : n);  // offsets below it are read
            // An offset o is settled once byte o - 1 is read: a string starts at o after a NUL.
            for (; k < table.named.size() && table.named[k].offset <= through; ++k) {
                NamedOffset& named = table.named[k];
                named.string_start = nul && named.offset == through;
                named.host = start;
            }
            if (nul) start = through;
            p = nul ? q + 1 : n;
        }
        reader_skip(reader, n);
        at += n;
    }
    table.data_size = at;
    table.last_start = start;
    for (const NamedOffset& named : table.named) {
        bool first = table.starts.empty() || table.starts.back().offset != named.offset;
        if (named.string_start && named.offset < at && first) table.starts.push_back(named);
    }
    choose_zero_number(table);
    return !reader.failed;
}

// An entry must point into the string data; with no data, every entry is 0.
bool check_entries(PeekState& state, const Table& table) {
    for (std::uint32_t k = 0; k < TABLE_ENTRIES; ++k) {
        std::uint32_t offset = table.entries[k];
        if (offset != 0 && offset >= table.data_size) {
            report(state, entry_byte(k), "entry %u holds the offset %u, past the end of the string data (%llu bytes)",
                   k, offset, static_cast<unsigned long long>(table.data_size));
            return false;
        }
    }
    return true;
}

}  // namespace

bool read_table(PeekState& state, Table& table) {
    table = Table{};
    FileReader reader;
    if (!open_reader(state, reader)) return false;
    std::vector<unsigned char> head;
    bool ok = read_head(state, reader, head);
    if (!ok && !reader.failed)
        report(state, head.size(), "the file ends inside the %llu-byte head of a message table",
               static_cast<unsigned long long>(TABLE_HEAD_SIZE));
    if (ok) {
        take_entries(table, head);
        if (table.count != TABLE_ENTRIES) {
            report(state, 0, "the entry count is %u; a message table has %u entries", table.count,
                   TABLE_ENTRIES);
            ok = false;
        }
    }
    ok = ok && scan_data(state, reader, table) && check_entries(state, table);
    close_reader(reader);
    return ok;
}

bool last_string_open(const Table& table) {
    return table.last_start < table.data_size;
}

std::uint64_t entry_byte(std::uint32_t number) {
    return 4 + 4 * static_cast<std::uint64_t>(number);
}
