// libFuzzer target: any bytes as a message source. textbake builds a table from it; chainpeek
// must accept that table, write a source for it that names nothing but strings past the last
// entry (which only a marker above 9999 gives), and textbake must build the very same table from
// that source. This links textbake's own code (fuzz_roundtrip_bake.cpp): the property is about
// the two programs together.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "source_writer.h"
#include "chainpeek_state.h"
#include "table_reader.h"

// fuzz_roundtrip_bake.cpp: textbake's build, in a file of its own since the two programs'
// headers do not go together.
bool bake_table(const char* source, const char* table, std::FILE* console);

namespace {

std::string scratch(const char* what) {
    return "/dev/shm/chainpeek_fuzz_roundtrip_" + std::to_string(getpid()) + what;
}

std::string read_file(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

void bake(const std::string& source, const std::string& table, std::FILE* sink) {
    if (!bake_table(source.c_str(), table.c_str(), sink)) std::abort();
}

// Every line chainpeek printed must be about a string written under the number without entry.
bool only_spare_strings(const std::string& messages) {
    std::size_t from = 0;
    while (from < messages.size()) {
        std::size_t end = messages.find('\n', from);
        if (end == std::string::npos) return false;
        if (messages.substr(from, end - from).find("is named by no entry") == std::string::npos) return false;
        from = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    static const std::string source = scratch(".mes"), table = scratch(".bin");
    static const std::string rebuilt_source = scratch("2.mes"), rebuilt_table = scratch("2.bin");
    std::FILE* f = std::fopen(source.c_str(), "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    bake(source, table, sink);

    PeekState state;
    state.file_name = table.c_str();
    state.out = std::fopen(rebuilt_source.c_str(), "wb");
    state.err = std::tmpfile();
    Table read;
    if (!read_table(state, read)) std::abort();
    write_source(state, read);
    std::fclose(state.out);
    std::string messages(static_cast<std::size_t>(std::ftell(state.err)), '\0');
    std::rewind(state.err);
    if (!messages.empty() && std::fread(messages.data(), 1, messages.size(), state.err) != messages.size())
        std::abort();
    std::fclose(state.err);
    if (!only_spare_strings(messages)) {
        std::fwrite(messages.data(), 1, messages.size(), stderr);
        std::abort();
    }
    bake(rebuilt_source, rebuilt_table, sink);
    if (read_file(table) != read_file(rebuilt_table)) std::abort();
    return 0;
}
