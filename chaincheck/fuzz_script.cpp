// libFuzzer target for the script check: any bytes as a script, cut into tokens by the fast cut
// and by the byte steps, and checked both ways, with every finding's source line shown as the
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

static std::string input_name() { return "/tmp/chaincheck_fuzz_script_" + std::to_string(getpid()) + ".scr"; }

static std::string tokens_of(const uint8_t* data, size_t size, bool fastRuns) {
    ScriptFile file;
    file.name = "t.scr";
    // Exactly the input's bytes, so that a read past them is seen.
    file.data.reset(new char[size]);
    if (size) std::memcpy(file.data.get(), data, size);
    file.bytes = std::string_view(file.data.get(), size);
    ScriptReader in;
    start_reader(in, file);
    in.fastRuns = fastRuns;
    TokenState ts;
    std::string seen;
    for (;;) {
        Token t = next_script_token(in, ts);
        seen += std::to_string(t.kind) + "@" + std::to_string(t.at) + (t.closed ? "" : " open") + " [" +
                std::string(t.text) + "]\n";
        if (t.kind == SCRIPT_EOF) return seen;
    }
}

static std::string findings_of(const std::string& name, bool fastRuns) {
    auto st = std::make_unique<CheckState>();
    st->fastRuns = fastRuns;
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
    if (tokens_of(data, size, true) != tokens_of(data, size, false)) {
        std::fprintf(stderr, "the fast cut gives other tokens than the byte steps\n");
        std::abort();
    }
    static const std::string name = input_name();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (findings_of(name, true) != findings_of(name, false)) {
        std::fprintf(stderr, "the fast cut changes the script findings\n");
        std::abort();
    }
    return 0;
}
