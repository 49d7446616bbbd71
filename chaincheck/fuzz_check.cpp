// libFuzzer target: any bytes, checked as each of the three kinds of input, with every finding's
// source line shown as the GNU form shows it. Nothing may read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "chaincheck_state.h"
#include "report.h"

static std::string input_name() { return "/tmp/chaincheck_fuzz_" + std::to_string(getpid()) + ".txt"; }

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
        std::string caret;
        for (const Finding& f : st->findings) shown_line(f.lineBytes, f.column, caret);
        report_file(*st);
        sarif_log(*st);
    }
    return 0;
}
