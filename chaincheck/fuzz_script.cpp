// libFuzzer target for the script check: any bytes as a script, cut into tokens by the fast cut
// (with and without the cut ahead from chunks, at every level the host runs) and by the byte
// steps, and checked each way, with every finding's source line shown as the
// GNU form shows it. The tokens and the findings must be the same; nothing may read or write
// outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "chaincheck_state.h"
#include "report.h"
#include "script_source.h"
#include "script_token_list.h"

static std::string input_name() { return "/tmp/chaincheck_fuzz_script_" + std::to_string(getpid()) + ".scr"; }

static std::string findings_of(const std::string& name, bool fastRuns, bool scriptChunks = true,
                               ChunkLevel level = best_chunk_level()) {
    auto st = std::make_unique<CheckState>();
    st->fastRuns = fastRuns;
    st->scriptChunks = scriptChunks;
    st->chunkLevel = level;
    st->format = FORMAT_SARIF;  // kept for the log, not written
    check_script_file(*st, name);
    std::string seen, caret;
    for (const Finding& f : st->findings) {
        seen += std::to_string(f.rule) + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
                f.text + "\n" + shown_line(f.lineBytes, f.column, caret) + "\n" + caret + "\n";
        for (const IncludeSite& s : f.includedFrom) seen += "  from " + s.file + ":" + std::to_string(s.line) + "\n";
    }
    for (const auto& count : st->ruleCounts) seen += std::to_string(count.first.second) + "=" + std::to_string(count.second) + "\n";
    if (fastRuns) {
        report_file(*st);
        sarif_log(*st);
    }
    return seen;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string steps = script_token_list(bytes, size, false);
    if (script_token_list(bytes, size, true, false, CHUNKS_PORTABLE) != steps) {
        std::fprintf(stderr, "the fast cut gives other tokens than the byte steps\n");
        std::abort();
    }
    for (ChunkLevel level : host_chunk_levels()) {
        if (script_token_list(bytes, size, true, true, level) != steps) {
            std::fprintf(stderr, "the cut ahead at level %d gives other tokens than the byte steps\n", level);
            std::abort();
        }
    }
    static const std::string name = input_name();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::string plain = findings_of(name, false);
    if (findings_of(name, true, false) != plain) {
        std::fprintf(stderr, "the fast cut changes the script findings\n");
        std::abort();
    }
    for (ChunkLevel level : host_chunk_levels()) {
        if (findings_of(name, true, true, level) != plain) {
            std::fprintf(stderr, "the cut ahead at level %d changes the script findings\n", level);
            std::abort();
        }
    }
    return 0;
}
