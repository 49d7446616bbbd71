// libFuzzer target: any bytes, checked as each of the three kinds of input, with every finding's
// source line shown as the GNU form shows it, and the same findings with the shortcuts off.
// Nothing may read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "chaincheck_state.h"
#include "report.h"

static std::string input_name() { return "/tmp/chaincheck_fuzz_" + std::to_string(getpid()) + ".txt"; }

using Checker = bool (*)(CheckState&, const std::string&);

// The findings of one run with the shortcuts on and one with them off must be the same, byte
// for byte.
static void compare_states(const CheckState& fast, const CheckState& plain) {
    bool same = fast.findings.size() == plain.findings.size() && fast.ruleCounts == plain.ruleCounts &&
                fast.looksUtf8 == plain.looksUtf8;
    for (size_t i = 0; same && i < fast.findings.size(); ++i) {
        const Finding& a = fast.findings[i];
        const Finding& b = plain.findings[i];
        same = a.rule == b.rule && a.line == b.line && a.column == b.column && a.text == b.text &&
               a.lineBytes == b.lineBytes && a.haveLine == b.haveLine;
    }
    if (!same) {
        std::fprintf(stderr, "the shortcuts over plain runs change the findings\n");
        std::abort();
    }
}

// A scenario's byte scan over spans of lines finds what the scan of each piece finds, in the
// order the report shows them: a stable sort by line and column.
static void compare_scenario_spans(const std::string& name) {
    std::unique_ptr<CheckState> runs[2];
    for (int spans = 0; spans < 2; ++spans) {
        runs[spans] = std::make_unique<CheckState>();
        runs[spans]->scenarioSpans = spans == 1;
        check_scenario_file(*runs[spans], name);
        std::stable_sort(runs[spans]->findings.begin(), runs[spans]->findings.end(),
                         [](const Finding& a, const Finding& b) {
                             return a.line != b.line ? a.line < b.line : a.column < b.column;
                         });
    }
    compare_states(*runs[1], *runs[0]);
}

// With the shortcuts on at every level of sorting bytes the host runs, a message source's
// grammar and byte scan in one pass (on the grid of chunks or not) and in two, and with the
// shortcuts off.
static void compare_fast_and_plain(Checker check, const std::string& name) {
    auto plain = std::make_unique<CheckState>();
    plain->fastRuns = false;
    check(*plain, name);
    for (ChunkLevel level : host_chunk_levels()) {
        for (int sweep = 0; sweep < 3; ++sweep) {
            auto fast = std::make_unique<CheckState>();
            fast->chunkLevel = level;
            fast->oneSweep = sweep != 2;
            fast->gridSweep = sweep == 0;
            check(*fast, name);
            compare_states(*fast, *plain);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = input_name();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (int kind = 0; kind < 3; ++kind) {
        auto st = std::make_unique<CheckState>();
        st->format = FORMAT_SARIF;
        if (kind == 0) check_scenario_file(*st, name);
        if (kind == 1) check_messages_file(*st, name);
        if (kind == 2) check_script_file(*st, name);
        static const Checker kChecks[] = {check_scenario_file, check_messages_file, check_script_file};
        compare_fast_and_plain(kChecks[kind], name);
        if (kind == 0) compare_scenario_spans(name);
        std::string caret;
        for (const Finding& f : st->findings) shown_line(f.lineBytes, f.column, caret);
        report_file(*st);
        sarif_log(*st);
    }
    return 0;
}
