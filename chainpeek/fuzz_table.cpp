// libFuzzer target: message tables read back from a file. The input is either the file itself
// (first byte 0), or a recipe that makes a 40004-byte head out of a few bytes:
//
//   flags, entry count n, n times (number: 2 bytes, offset: 2 bytes), then the string data
//
// flags bit 0 gives the count word another value; bit 1 puts the data behind padding so that it
// straddles the reader's first buffer boundary. Every table that reads is written as a source
// (raw and UTF-8) and as JSON, and the reader's view of each entry is checked against the bytes.
#include <unistd.h>

#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>

#include "file_reader.h"
#include "source_writer.h"
#include "table_json.h"
#include "table_reader.h"

// Checked in every build: the fuzz build is optimised and NDEBUG would drop an assert.
static void require(bool holds) {
    if (!holds) std::abort();
}

namespace {

void put_word(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

// Text with a NUL now and then, as long as the data must be to reach the reader's second buffer.
const std::string& padding() {
    static const std::string pad = [] {
        std::string p(READ_BUFFER_SIZE - TABLE_HEAD_SIZE - 8, 'p');
        for (std::size_t i = 6; i < p.size(); i += 7) p[i] = '\0';
        return p;
    }();
    return pad;
}

std::string table_from_recipe(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    unsigned flags = size > at ? data[at++] : 0;
    unsigned n = size > at ? data[at++] : 0;
    std::size_t pad = flags & 2 ? padding().size() : 0;
    std::string file(TABLE_HEAD_SIZE, '\0');
    put_word(file, 0, flags & 1 ? TABLE_ENTRIES + (flags >> 2) - 32 : TABLE_ENTRIES);
    for (unsigned i = 0; i < n && at + 4 <= size; ++i, at += 4) {
        unsigned number = (data[at] | data[at + 1] << 8) % TABLE_ENTRIES;
        put_word(file, 4 + 4 * number, static_cast<std::uint32_t>(pad + (data[at + 2] | data[at + 3] << 8)));
    }
    if (pad) file += padding();
    file.append(reinterpret_cast<const char*>(data) + at, size - at);
    return file;
}

// The reader streams the data; here the same is asked of the whole file at once.
void check_entries(const Table& table, const std::string& file) {
    const unsigned char* d = reinterpret_cast<const unsigned char*>(file.data()) + TABLE_HEAD_SIZE;
    require(table.data_size == file.size() - TABLE_HEAD_SIZE);
    for (const NamedOffset& named : table.named) {
        require(named.offset > 0 && named.offset < table.data_size);
        require(named.string_start == (d[named.offset - 1] == 0));
        if (!named.string_start) {
            require(named.host < named.offset && (named.host == 0 || d[named.host - 1] == 0));
            for (std::uint64_t i = named.host; i < named.offset; ++i) require(d[i] != 0);
        }
    }
    bool open = table.data_size > 0 && d[table.data_size - 1] != 0;
    require(last_string_open(table) == open);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    static const std::string path = "/dev/shm/chainpeek_fuzz_table_" + std::to_string(getpid()) + ".bin";
    std::string file = size > 0 && data[0] == 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                                                 : table_from_recipe(data, size);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    PeekState state;
    state.file_name = path.c_str();
    state.out = sink;
    state.err = sink;
    Table table;
    if (!read_table(state, table)) {
        require(state.failed);
        return 0;
    }
    check_entries(table, file);
    for (Form form : {Form::raw, Form::utf8}) {
        state.form = form;
        write_source(state, table);
    }
    state.form = Form::json;
    table_json(state, table);
    return 0;
}
