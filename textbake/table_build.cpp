#include "table_build.h"

#include <cstring>

#include "textbake_io.h"
#include "scanner.h"

namespace {

void print_read_error(BakeState& state) {
    console_puts(state.console, "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b");  // sjis: 読み込みエラー
}

void print_string_count(BakeState& state) {
    console_puts(state.console, "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x82\xcd");  // sjis: メッセージは
    console_printf(state.console, "%llu", static_cast<unsigned long long>(state.scan.string_count));
    console_puts(state.console, "\x8c\xc2\x82\xc5\x82\xb7\x81\x42\n");  // sjis: 個です。\n
}

void put_word(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

// The head goes through s_data, which pass 1 leaves unused.
void write_index(BakeState& state) {
    put_word(state.s_data, state.str_nums);
    for (std::uint32_t k = 0; k < INDEX_SIZE; ++k) put_word(state.s_data + 4 + 4 * k, state.string_index[k]);
    write_table(state, state.s_data, TABLE_HEAD_SIZE);
}

// Scans the whole source once; returns false when a read failed, which ends the pass there.
bool run_pass(BakeState& state, std::FILE* source, int pass) {
    state.pass = pass;
    clear_scan(state);
    for (;;) {
        std::size_t n = 0;
        ReadResult result = read_chunk(source, state.buffer, CHUNK_SIZE, n);
        if (result == ReadResult::error) {
            print_read_error(state);
            return false;
        }
        if (result == ReadResult::end) break;
        scan_chunk(state, state.buffer, n);
        if (pass == PASS_TEXT) flush_s_data(state);
        if (state.write_failed) return true;
    }
    bool left_open = finish_scan(state);
    if (pass == PASS_TEXT) {
        flush_s_data(state);
        if (left_open) {
            console_puts(state.console, "STRING NOT CLOSED AT END OF FILE!!\n");
            state.reported = true;
        }
    }
    return true;
}

// Makes pass 1 of what is left of the one read after a failed write: the text is dropped, and
// a backslash held for pass 2 has been counted as pass 1 counts it.
void drop_text(BakeState& state) {
    state.pass = PASS_INDEX;
    state.s_len = 0;
    state.scan.held_backslash = false;
}

// The one read: each chunk is scanned once, by pass 1 and pass 2 at once, the strings are written
// as they are found behind room left for the head, and the head goes over that room at the end.
//
// Why the table is the one that two reads write: both passes scan the same bytes with the same
// scanner and agree on which bytes form strings, so the strings come out as pass 2 writes them,
// each at the offset that pass 1 files for it, and the index is complete when the source has been
// read. Why the console is the same: pass 1 prints only the numbers out of range, as the scan meets
// them; then come the count and what the end of pass 2 prints, as after two reads, because pass 2
// prints nothing before its end unless a write fails.
//
// Anything that goes wrong hands over to the two reads where pass 1 would stand, and returns false:
// a read error is printed once, as pass 1 prints it; a failed write is not printed, and the rest of
// the source is scanned as pass 1 scans it. The caller then empties the table and goes on from
// writing the head, so that the two reads write and print all that they would. read_ok tells
// whether the source was read to its end.
bool read_once(BakeState& state, std::FILE* source, bool& read_ok) {
    state.pass = PASS_BOTH;
    state.quiet_writes = true;
    clear_scan(state);
    std::memset(state.s_data, 0, TABLE_HEAD_SIZE);
    write_table(state, state.s_data, TABLE_HEAD_SIZE);
    read_ok = true;
    for (;;) {
        if (state.write_failed && state.pass == PASS_BOTH) drop_text(state);
        std::size_t n = 0;
        ReadResult result = read_chunk(source, state.buffer, CHUNK_SIZE, n);
        if (result == ReadResult::error) {
            print_read_error(state);
            read_ok = false;
            break;
        }
        if (result == ReadResult::end) break;
        scan_chunk(state, state.buffer, n);
        if (state.pass == PASS_BOTH) flush_s_data(state);
    }
    bool left_open = read_ok && finish_scan(state);
    if (read_ok && state.pass == PASS_BOTH) {
        flush_s_data(state);
        if (state.table_in_place) cut_table_here(state);
        rewind_table(state, false);
        write_index(state);
    }
    state.quiet_writes = false;
    if (!read_ok || state.write_failed) {
        state.write_failed = false;
        return false;
    }
    print_string_count(state);
    if (left_open) {
        console_puts(state.console, "STRING NOT CLOSED AT END OF FILE!!\n");
        state.reported = true;
    }
    return true;
}

// The table is written over in place only where the one read will write it: from a regular
// source, over a regular file.
std::FILE* open_table(BakeState& state, const char* input_name, const char* output_name) {
    state.table_in_place = false;
    if (state.in_place && state.one_read && is_regular_file(input_name) && is_regular_file(output_name)) {
        std::FILE* table = open_table_in_place(output_name);
        state.table_in_place = table != nullptr;
        if (table) return table;
    }
    return create_table(output_name);
}

}  // namespace

int build_message_table(BakeState& state, const char* input_name, const char* output_name) {
    std::FILE* source = open_source(input_name);
    if (!source) {
        console_puts(state.console, "CAN NOT OPEN FILE!!\n");
        return 0;
    }
    // Creating the output would empty the source before it is read.
    if (same_file(input_name, output_name) || !(state.table = open_table(state, input_name, output_name))) {
        close_source(source);
        console_puts(state.console, "CAN NOT CREATE FILE!!\n");
        return 0;
    }

    std::memset(state.string_index, 0, sizeof state.string_index);
    bool read_ok;
    if (state.one_read && is_regular_file(input_name) && is_regular_file(output_name)) {
        if (read_once(state, source, read_ok)) {
            close_source(source);
            close_table(state);
            return state.write_failed ? 0 : 1;
        }
        rewind_table(state, true);
    } else {
        // Two reads write the table from its start to its end, once.
        if (state.table_in_place) rewind_table(state, true);
        read_ok = run_pass(state, source, PASS_INDEX);
    }
    close_source(source);
    write_index(state);
    if (state.write_failed) {
        close_table(state);
        return 0;
    }
    print_string_count(state);

    source = open_source(input_name);
    if (!source) {
        console_puts(state.console, "CAN NOT OPEN FILE!!\n");
        close_table(state);
        return 0;
    }
    read_ok = run_pass(state, source, PASS_TEXT) && read_ok;
    close_source(source);
    close_table(state);
    return read_ok && !state.write_failed ? 1 : 0;
}
