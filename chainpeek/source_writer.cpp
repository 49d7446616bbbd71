/*
 * Reads the table file a second time and writes its string data out as numbered, quoted messages,
 * using the offsets and numbers the first pass left in the Table. write_source cuts each buffered
 * piece at its NULs and takes a string through open_string, put_string_text and close_string, or
 * leave_string_open when the data stops first. One OpenString carries the state from buffer to
 * buffer, so a string is never held whole. Entries that get no message are reported first; trouble
 * inside a string is reported once its text is out.
 */
#include "source_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "file_reader.h"
#include "text_out.h"

namespace {

// The string being written, and what in it no source can hold (data offsets of the first of
// each, or none).
struct OpenString {
    // Set at the first byte of a string, even if that is its NUL, and cleared once the NUL is
    // handled.
    bool open = false;
    std::uint64_t offset = 0;
    StringNumber filed;
    SjisCarry carry;
    // Outlives the piece: a backslash may be the last byte of one buffer and its n the first of
    // the next.
    bool after_backslash = false;
    bool has_quote = false;
    std::uint64_t quote_at = 0;
    bool has_backslash_n = false;
    std::uint64_t backslash_n_at = 0;
};

// Reports count bytes from the start of the file: data offset 1 is byte 40005.
std::uint64_t data_byte(std::uint64_t offset) {
    return TABLE_HEAD_SIZE + offset;
}

void open_string(PeekState& state, const Table& table, OpenString& s, std::uint64_t offset) {
    // Starts afresh, or the notes on the string before would be reported again for this one.
    s = OpenString{};
    s.open = true;
    s.offset = offset;
    s.filed = number_for_string(table, offset);
    put_fmt(state, "\r\n%05u:\r\n// MES(%u)\r\n\"", static_cast<unsigned>(s.filed.number),
            static_cast<unsigned>(s.filed.number));
}

// Notes the first double quote and the first backslash-n; at is the data offset of bytes[0].
void note_unwritable(OpenString& s, const unsigned char* bytes, std::size_t n, std::uint64_t at) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == '"' && !s.has_quote) {
            s.has_quote = true;
            s.quote_at = at + i;
        }
        // The offset noted is the backslash's, one before the n. With i at 0 the backslash ended
        // the piece before, and at - 1 is still its place.
        if (bytes[i] == 'n' && s.after_backslash && !s.has_backslash_n) {
            s.has_backslash_n = true;
            s.backslash_n_at = at + i - 1;
        }
        // Set after the test above, which needs to know about the byte before this one.
        s.after_backslash = bytes[i] == '\\';
    }
}

// A double quote would end the string in the source: an apostrophe keeps every later offset.
// A backslash and n stay as they are: textbake reads them as CR LF, two bytes for two.
void put_string_text(PeekState& state, OpenString& s, const unsigned char* bytes, std::size_t n,
                     std::uint64_t at) {
    // Must see the bytes before the quotes are replaced, or there would be none to note.
    note_unwritable(s, bytes, n, at);
    // A search by bytes cannot hit half a character: the quote is 0x22, below 0x40, the lowest
    // trail byte.
    if (!std::memchr(bytes, '"', n)) {
        put_text_piece(state, s.carry, bytes, n);
        return;
    }
    // The piece is read-only and belongs to the reader, so the quotes are replaced in a copy.
    std::string copy(reinterpret_cast<const char*>(bytes), n);
    std::replace(copy.begin(), copy.end(), '"', '\'');
    put_text_piece(state, s.carry, reinterpret_cast<const unsigned char*>(copy.data()), n);
}

// Needs the whole text to have gone through note_unwritable. Each kind of trouble is reported once
// a string, at its first place, however often it occurs.
void report_string(PeekState& state, const OpenString& s) {
    unsigned long long offset = s.offset;
    if (s.has_quote)
        report(state, data_byte(s.quote_at),
               "the string at offset %llu holds a double quote, which would end it in a message "
               "source; written with an apostrophe in its place",
               offset);
    if (s.has_backslash_n)
        report(state, data_byte(s.backslash_n_at),
               "the string at offset %llu holds a backslash and n, which textbake reads as CR LF; "
               "written unchanged",
               offset);
    // A covered string needs no report, since the later string with its number takes the entry.
    if (s.filed.filing == Filing::spare)
        report(state, data_byte(s.offset),
               "the string at offset %llu is named by no entry and no later string can take its "
               "number; written under %u, which textbake keeps out of the index",
               offset, static_cast<unsigned>(NUMBER_WITHOUT_ENTRY));
}

void close_string(PeekState& state, OpenString& s) {
    // A lead byte still held is part of the text, so it has to come out before the closing quote.
    end_text(state, s.carry);
    put_str(state, "\"\r\n");
    report_string(state, s);
    s.open = false;
}

// The data ends inside the string: textbake reads an open string to the end and gives it a NUL.
void leave_string_open(PeekState& state, OpenString& s) {
    end_text(state, s.carry);
    report_string(state, s);
    report(state, data_byte(s.offset),
           "the string at offset %llu has no NUL: the file ends inside it; written without its "
           "closing quote, and textbake ends it with a NUL",
           static_cast<unsigned long long>(s.offset));
}

// The numbers as runs: "3, 5-9, 12".
std::string number_runs(const std::vector<NamedOffset>& named, std::size_t from, std::size_t end) {
    // Expects ascending numbers in from..end, as table.named has them for one offset. For 5, 6, 8
    // the first turn takes 5 to 6 and the second 8 alone, which gives "5-6, 8".
    std::string runs;
    for (std::size_t i = from; i < end;) {
        std::size_t last = i;
        while (last + 1 < end && named[last + 1].number == named[last].number + 1) ++last;
        if (!runs.empty()) runs += ", ";
        runs += std::to_string(named[i].number);
        if (last > i) {
            runs += '-';
            runs += std::to_string(named[last].number);
        }
        i = last + 1;
    }
    return runs;
}

// Entries from..end name one string; the first, the lowest number, keeps it.
void report_shared(PeekState& state, const std::vector<NamedOffset>& named, std::size_t from,
                   std::size_t end) {
    // The range includes the entry that keeps the string, so a length of two means one is left
    // out.
    bool one = end - from == 2;
    report(state, entry_byte(named[from + 1].number),
           "%s %s %s the offset %u, as entry %u does; a message source files a string under one "
           "number, so %s left out",
           one ? "entry" : "entries", number_runs(named, from + 1, end).c_str(), one ? "holds" : "hold",
           static_cast<unsigned>(named[from].offset), static_cast<unsigned>(named[from].number),
           one ? "it is" : "they are");
}

}  // namespace

StringNumber number_for_string(const Table& table, std::uint64_t offset) {
    // Offset 0 is looked up apart, because table.starts is built from entries other than 0. When
    // no entry holds 0, the search below gives the string the number of the next named one.
    if (offset == 0 && table.has_zero) return StringNumber{table.zero_number, Filing::named};
    // Finds the first named string at or after offset, as starts is in order of offset. With
    // starts at 2, 4 and 6 numbered 8, 7 and 9, offset 1 gives 8 as covered, 4 gives 7 as named,
    // and 8 finds none.
    auto it = std::lower_bound(table.starts.begin(), table.starts.end(), offset,
                               [](const NamedOffset& named, std::uint64_t o) { return named.offset < o; });
    if (it == table.starts.end()) return StringNumber{NUMBER_WITHOUT_ENTRY, Filing::spare};
    return StringNumber{it->number, it->offset == offset ? Filing::named : Filing::covered};
}

void report_lost_entries(PeekState& state, const Table& table) {
    const std::vector<NamedOffset>& named = table.named;
    // The list is sorted by offset, then number, so entries sharing an offset stand together with
    // the lowest number in front.
    for (std::size_t i = 0; i < named.size();) {
        // Entries into a string are reported one by one, even where several share an offset.
        if (!named[i].string_start) {
            report(state, entry_byte(named[i].number),
                   "entry %u holds the offset %u, inside the string at offset %llu; no message "
                   "source can point an entry there, so it is left out",
                   static_cast<unsigned>(named[i].number), static_cast<unsigned>(named[i].offset),
                   static_cast<unsigned long long>(named[i].host));
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < named.size() && named[end].offset == named[i].offset) ++end;
        if (end - i > 1) report_shared(state, named, i, end);
        i = end;
    }
}

void write_source(PeekState& state, const Table& table) {
    // Needs only the table, so these reports come even when the file cannot be opened again.
    report_lost_entries(state, table);
    FileReader reader;
    if (!open_reader(state, reader)) return;
    if (reader_skip_over(state, reader, TABLE_HEAD_SIZE) != TABLE_HEAD_SIZE) {
        close_reader(reader);
        return;
    }
    OpenString s;
    std::uint64_t at = 0;  // data offset of the piece
    std::uint64_t end = table.data_size;  // read no further than the first pass did
    while (at < end) {
        std::size_t n = 0;
        const unsigned char* piece = reader_peek(state, reader, n);
        if (n == 0) break;
        // The cast loses nothing, as end - at is smaller than n here.
        if (n > end - at) n = static_cast<std::size_t>(end - at);
        std::size_t p = 0;
        while (p < n) {
            // Opened only when there is a byte to read, so the NUL that ends the data is not
            // followed by an empty message. A string that is just a NUL opens and closes in the
            // same turn.
            if (!s.open) open_string(state, table, s, at + p);
            const void* nul = std::memchr(piece + p, 0, n - p);
            std::size_t q = nul ? static_cast<const unsigned char*>(nul) - piece : n;
            put_string_text(state, s, piece + p, q - p, at + p);
            if (nul) close_string(state, s);
            p = nul ? q + 1 : n;
        }
        reader_skip(reader, n);
        at += n;
    }
    if (s.open) leave_string_open(state, s);
    // A failed read also ends the loop early, but does not show that the file is short.
    if (at < end && !reader.failed)
        report(state, data_byte(at), "the file is shorter than when it was first read");
    close_reader(reader);
}
