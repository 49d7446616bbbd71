/*
 * Turns the command line into one run: help or version first, then the words into the mode, form
 * and file name kept in PeekState, then the reader and writer for that mode. A file that cannot be
 * used is recorded in state.failed, so run_image and run_table return nothing and finish_output
 * works out the exit status. A wrong command line leaves earlier, with status 1 and before the
 * file is opened.
 */
#include "chainpeek_driver.h"

#include <cstring>
#include <vector>

#include "console.h"
#include "file_reader.h"
#include "image_listing.h"
#include "image_reader.h"
#include "program_info.h"
#include "source_writer.h"
#include "table_json.h"
#include "table_reader.h"
#include "textchain_version.h"

namespace {

const char HELP[] =
    "Usage: chainpeek image [--utf8 | --json] IMAGE\n"
    "       chainpeek table [--utf8 | --json] TABLE\n"
    "Show what the tool chain made: list a data image, or write the message source\n"
    "that rebuilds a message table.\n"
    "\n"
    "  image IMAGE  list the header, the command records (with the strings their\n"
    "               arguments may point at), the string pool and the messages\n"
    "  table TABLE  write a message source that textbake builds into the same table\n"
    "  --utf8       write the texts as UTF-8 instead of Shift-JIS (\\xNN for a byte\n"
    "               that is no character)\n"
    "  --json       write one JSON document instead\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Reads the one file named. Writes to standard output; every fault of the file,\n"
    "and every part of a table that no message source can give back, goes to\n"
    "standard error.\n"
    "\n"
    "Exit status: 0 done; 1 a wrong command line, a file that cannot be read or is\n"
    "not what it claims, or a table that no message source rebuilds exactly (the\n"
    "rest is still written).\n"
    "\n"
    "See chainpeek(1) and textchain(5).\n";

const char USAGE[] =
    "Usage: chainpeek image|table [--utf8 | --json] FILE\n"
    "Try 'chainpeek --help' for more.\n";

// The 1 is both the exit status and read_command_line's sign of failure, so callers return it
// directly. A null word leaves out the quoted part.
int usage_error(PeekState& state, const char* problem, const char* word) {
    console_printf(state.err, "chainpeek: %s", problem);
    if (word) console_printf(state.err, " '%s'", word);
    console_printf(state.err, "\n%s", USAGE);
    return 1;
}

// line -> MODE FILE with --utf8 or --json anywhere; "--" ends the options
int read_command_line(PeekState& state, int argc, char** argv) {
    std::vector<const char*> words;
    bool utf8 = false, json = false, options = true;
    for (int w = 1; w < argc; ++w) {
        const char* word = argv[w];
        // Only the first "--" is dropped: after it options is false and each later word is kept,
        // so "image -- --json" reads a file named --json. A lone "-" is kept as a word as well.
        if (options && std::strcmp(word, "--") == 0)
            options = false;
        else if (options && std::strcmp(word, "--utf8") == 0)
            utf8 = true;
        else if (options && std::strcmp(word, "--json") == 0)
            json = true;
        else if (options && (std::strcmp(word, "--help") == 0 || std::strcmp(word, "--version") == 0))
            return usage_error(state, "--help and --version go alone", nullptr);
        else if (options && word[0] == '-' && word[1] != '\0')
            return usage_error(state, "unknown option", word);
        else
            words.push_back(word);
    }
    if (words.empty()) return usage_error(state, "no mode given (image or table)", nullptr);
    if (std::strcmp(words[0], "image") == 0)
        state.mode = Mode::image;
    else if (std::strcmp(words[0], "table") == 0)
        state.mode = Mode::table;
    else
        return usage_error(state, "unknown mode", words[0]);
    if (words.size() < 2) return usage_error(state, "no file given", nullptr);
    if (words.size() > 2) return usage_error(state, "one file only, not also", words[2]);
    // Tested after the loop, since the two may stand in either order; past this point at most one
    // is set, so the order of the choice of form below does not matter.
    if (utf8 && json) return usage_error(state, "--utf8 and --json do not go together", nullptr);
    state.file_name = words[1];
    state.form = json ? Form::json : utf8 ? Form::utf8 : Form::raw;
    return 0;
}

void run_image(PeekState& state) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(state, bytes)) return;
    Image image;
    Fault fault;
    // A failed read_image leaves its finding in fault, and the message is made here. The text goes
    // through "%s" so that a percent sign in it is not taken as a format.
    if (!read_image(bytes.data(), bytes.size(), image, fault)) {
        report(state, fault.byte, "%s", fault.what.c_str());
        return;
    }
    if (state.form == Form::json)
        image_json(state, image);
    else
        list_image(state, image);
}

void run_table(PeekState& state) {
    // The index and a few words a string: a table of any size fits.
    Table table;
    // By now the failure is already in state.failed, so returning is enough to end with status 1.
    if (!read_table(state, table)) return;
    if (state.form == Form::json)
        table_json(state, table);
    else
        write_source(state, table);
}

}  // namespace

int run_chainpeek(PeekState& state, int argc, char** argv) {
    // A negative status means that neither help nor version was asked for, and the run goes on.
    int status = help_or_version(argc, argv, "chainpeek", HELP, TEXTCHAIN_VERSION);
    if (status >= 0) return status;
    if (read_command_line(state, argc, argv) != 0) return 1;
    if (state.mode == Mode::image)
        run_image(state);
    else
        run_table(state);
    // Must come after all writing: a full disk may show only when the last buffered bytes are
    // flushed.
    return finish_output(state);
}
