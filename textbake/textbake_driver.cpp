#include "textbake_driver.h"

#include "console_text.h"
#include "table_build.h"

namespace {

const char BANNER[] = "textchain tools: message table builder\n";

struct Names {
    const char* input_name = nullptr;
    const char* output_name = nullptr;
};

// options -> { ("-" | "/") LETTER [REST] [VALUE] | WORD }
// The word after i, o or s is its value whatever it looks like; i or o as the last word
// leaves that name not given.
Names read_options(int argc, char** argv) {
    Names names;
    for (int w = 1; w < argc; ++w) {
        const char* word = argv[w];
        if (word[0] != '-' && word[0] != '/') continue;
        char letter = word[1];
        const char* value = w + 1 < argc ? argv[w + 1] : nullptr;
        if (letter == 'i' || letter == 'I')
            names.input_name = value;
        else if (letter == 'o' || letter == 'O')
            names.output_name = value;
        else if (letter != 's' && letter != 'S')
            continue;
        ++w;
    }
    return names;
}

void print_usage(std::FILE* out) {
    console_puts(out, BANNER);
    console_puts(out, "TEXTBAKE\tVer 1.0\n");
    console_puts(out, "Usage  : TEXTBAKE -i (inputfilename) -o (outputfilename) -s (indexSize: 1-3)\n");
    console_puts(out, "example: TEXTBAKE -i input.mes -o out.bin -s 1\n");
}

void print_input_error(std::FILE* out) {
    console_puts(out, "INPUT ERROR !!\n");
    console_puts(out, BANNER);
    console_puts(out, "TEXTBAKE\tVer 1.0\n");
    console_puts(out, "Usage  : TEXTBAKE -i (inputfilename) -o (outputfilename)\n");
    console_puts(out, "example: TEXTBAKE -i input.bin -o out.c\n");
}

}  // namespace

// Status 0 for the usage asked for by the program name alone, and for a table built without
// any report; 1 for every other outcome.
int run_driver(BakeState& state, int argc, char** argv) {
    std::FILE* out = state.console;
    bool built = false;
    bool usage = argc <= 1;
    if (argc == 5 || argc == 7) {
        Names names = read_options(argc, argv);
        if (names.input_name && names.output_name) {
            console_printf(out, "Input_name=%s\n", names.input_name);
            console_printf(out, "ouput_name=%s\n", names.output_name);
            built = build_message_table(state, names.input_name, names.output_name) == 1;
            if (!built) console_puts(out, "ERROR\n");
        }
    } else if (usage) {
        print_usage(out);
    } else {
        print_input_error(out);
    }
    console_puts(out, "Good Job!!\n");
    std::fflush(out);
    return usage || (built && !state.reported) ? 0 : 1;
}
