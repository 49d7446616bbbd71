/*
 * Turns the command line into one checker run and its exit status. The first argument picks the
 * kind of input, and the rest are sorted into options and file names before any file is opened.
 * Each file then goes through the check for that kind and on to the report, with one CheckState
 * carrying options, findings and result flags across all of them. The status is worked out from
 * those flags at the end.
 */
#include "chaincheck_driver.h"

#include <memory>
#include <string>
#include <vector>

#include "chaincheck_state.h"
#include "chaincheck_console.h"
#include "program_info.h"
#include "report.h"
#include "textchain_version.h"

namespace {

const char kHelp[] =
    "Usage: chaincheck script|scenario|messages [--werror] [--format=gnu|sarif] FILE...\n"
    "Check the sources of the tool chain for what the programs would silently turn\n"
    "into wrong game data.\n"
    "\n"
    "  script           event scripts, following #include as scriptpack does\n"
    "  scenario         scenario files, textflow's input\n"
    "  messages         message source files, textbake's input\n"
    "  --werror         count warnings as errors for the exit status\n"
    "  --format=gnu     FILE:LINE:COLUMN diagnostics on standard error (the default)\n"
    "  --format=sarif   one SARIF 2.1.0 log on standard output\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Exit status: 0 no error; 1 an error, or a warning under --werror;\n"
    "2 a wrong command line or a file that cannot be read.\n"
    "\n"
    "See chaincheck(1).\n";

int usage_error(const std::string& why) {
    console_err("chaincheck: " + why + "\nTry 'chaincheck --help' for more.\n");
    return 2;
}

// False means the file could not be read, not that it has findings; those are left in `st`.
bool check_file(CheckState& st, const std::string& name) {
    switch (st.kind) {
    case KIND_SCRIPT: return check_script_file(st, name);
    case KIND_SCENARIO: return check_scenario_file(st, name);
    case KIND_MESSAGES: return check_messages_file(st, name);
    }
    return false;
}

}  // namespace

int run_chaincheck(int argc, const char* const* argv) {
    console_binary();
    // A negative status means neither help nor version ended the run, so checking goes on.
    int status = help_or_version(argc, argv, "chaincheck", kHelp, TEXTCHAIN_VERSION);
    if (status >= 0) return status;
    if (argc < 2) return usage_error("no kind of input given");
    auto st = std::make_unique<CheckState>();
    std::string kind = argv[1];
    if (kind == "script")
        st->kind = KIND_SCRIPT;
    else if (kind == "scenario")
        st->kind = KIND_SCENARIO;
    else if (kind == "messages")
        st->kind = KIND_MESSAGES;
    else
        return usage_error("unknown kind of input '" + kind + "' (script, scenario or messages)");
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 2; i < argc; ++i) {
        std::string word = argv[i];
        // An empty word and a lone "-" count as file names, and so does everything after "--": in
        // "-- --werror", the second word is a file.
        if (optionsDone || word.empty() || word[0] != '-' || word == "-") {
            files.push_back(word);
        } else if (word == "--") {
            optionsDone = true;
        } else if (word == "--werror") {
            st->werror = true;
        } else if (word == "--format=gnu") {
            st->format = FORMAT_GNU;
        } else if (word == "--format=sarif") {
            st->format = FORMAT_SARIF;
        } else {
            return usage_error("unknown option '" + word + "'");
        }
    }
    if (files.empty()) return usage_error("no file given");
    for (const std::string& name : files) {
        // An unreadable file does not end the run: the files after it are still checked and
        // reported.
        if (!check_file(*st, name)) {
            console_err("chaincheck: cannot read " + name + "\n");
            st->unreadable = true;
        }
        report_file(*st);
    }
    if (st->format == FORMAT_SARIF) console_out(sarif_log(*st));
    // Tested first, so an unreadable file gives 2 even when other files had errors.
    if (st->unreadable) return 2;
    if (st->sawError || (st->werror && st->sawWarning)) return 1;
    return 0;
}
