// The driver: command line, banner and usage, and the loop over the scenario's lines.
#include "textflow_driver.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "console_text.h"
#include "file_identity.h"
#include "messages.h"
#include "textflow_state.h"

static void say(const char* text) { console_puts(stdout, text); }

// Reads every line and writes what it produced; false when a read or a write failed, or when
// a line put a double quote into a message. Such a line is reported once, by its number in the
// scenario: the pieces of a long line share it.
static bool format_lines(FormatterState& st) {
    int64_t lineNumber = 1;
    int64_t reportedLine = 0;
    LineEnds ends = st.wideLineEnds ? widest_line_ends() : LINE_ENDS_READ_LINE;
    for (;;) {
        Line line = read_line_windowed(st.inputStream, st.lineBuffer, kLineMax, ends);
        if (line.size == 0) {
            say(st.inputStream.failed ? kReadError : kReadFinished);
            return !st.inputStream.failed && reportedLine == 0;
        }
        st.line = line.bytes;
        st.lineLength = line.size;
        st.quoteInText = false;
        if (!format_line(st) || !write_text(st)) {
            say(kWriteEnded);
            st.outputStream.failed = true;
            return false;
        }
        if (st.quoteInText && reportedLine != lineNumber) {
            console_printf(stdout, kQuoteInText, static_cast<long long>(lineNumber));
            reportedLine = lineNumber;
        }
        if (st.line[st.lineLength - 1] == '\n') ++lineNumber;
    }
}

int format_scenario(const std::string& inputName, const std::string& outputName) {
    std::unique_ptr<FormatterState> st;
    try {
        st = std::make_unique<FormatterState>();
        grow_text(st->writeBuffer, 2 * (kLineMax + 1));
        grow_text(st->speakerName, 32);
    } catch (const std::bad_alloc&) {
        say(kMallocError);
        return 1;
    }
    if (!open_input(st->inputStream, inputName)) {
        say(kOpenInputError);
        return 1;
    }
    // Opening the scenario itself for writing would empty it before it is read.
    if (same_file(inputName.c_str(), outputName.c_str()) ||
        !open_output(st->outputStream, outputName)) {
        close_input(st->inputStream);
        say(kOpenOutputError);
        return 1;
    }
    bool failedWrite = false;
    bool ok;
    try {
        ok = format_lines(*st);
        failedWrite = st->outputStream.failed;
    } catch (const std::bad_alloc&) {
        say(kMallocError);
        ok = false;
    }
    if (!close_output(st->outputStream) && !failedWrite) {
        say(kWriteEnded);
        ok = false;
    }
    close_input(st->inputStream);
    return ok ? 0 : 1;
}

// option -> ("-" | "/") letter [anything] ; i and o take the next argument as their value
int run_textflow(int argc, const char* const* argv) {
    if (argc == 1) {
        say(kBanner);
        say(kVersion);
        say(kUsage);
        return 0;
    }
    if (argc < 3 || argc > 5) {
        say(kInputError);
        return 1;
    }
    std::optional<std::string> inputName, outputName;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-' && word[0] != '/') continue;
        char letter = word[1];
        std::optional<std::string>* name = nullptr;
        if (letter == 'i' || letter == 'I') name = &inputName;
        if (letter == 'o' || letter == 'O') name = &outputName;
        if (!name) continue;
        // An option with no argument after it leaves its name unset.
        if (i + 1 < argc)
            *name = argv[++i];
        else
            name->reset();
    }
    if (!inputName || !outputName) {
        say(kInputError);
        return 1;
    }
    return format_scenario(*inputName, *outputName);
}
