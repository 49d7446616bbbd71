/*
 * Runs the command line in stages, the first three of which can end the program or pass control
 * on. A failed choice of console encoding exits with 1, and a nonnegative status from the help and
 * version step becomes the exit status. Otherwise the layout run's result does. Console setup
 * comes ahead of them all.
 */
#include <cstdio>

#include "program_info.h"
#include "textflow_driver.h"
#include "textchain_version.h"

namespace {

const char kHelp[] =
    "Usage: textflow -i SCENARIO -o MESSAGE_SOURCE\n"
    "Lay out the speaker and narration lines of a scenario as numbered messages for\n"
    "the game's text box, and write them as a message source file.\n"
    "\n"
    "  -i SCENARIO        the scenario to read: Shift-JIS text, CR LF line ends\n"
    "  -o MESSAGE_SOURCE  the message source file to write (replaced)\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "An option may start with - or /, in either case; only its letter counts.\n"
    "With no arguments, prints its banner. Messages go to standard output, the\n"
    "Japanese ones in Shift-JIS.\n"
    "\n"
    "Exit status: 0 success or the banner; 1 wrong arguments, a failure, or a\n"
    "double quote in the text of a message (reported by its line number).\n"
    "\n"
    "See textflow(1) and textchain(5).\n";

}  // namespace

int main(int argc, char** argv) {
    console_binary();
    if (!console_choose_encoding("textflow")) return 1;
    int status = help_or_version(argc, argv, "textflow", kHelp, TEXTCHAIN_VERSION);
    // Zero also means the request was handled, so only a negative status goes on to the layout
    // run.
    if (status >= 0) return status;
    return run_textflow(argc, argv);
}
