/*
 * Settles the console first, then lets a help or version request end the run, and only then
 * allocates the working state and hands it with the untouched arguments to the driver, whose
 * result becomes the exit status.
 */
#include <cstdio>
#include <memory>

#include "program_info.h"
#include "textbake_driver.h"
#include "textchain_version.h"

namespace {

const char kHelp[] =
    "Usage: textbake -i MESSAGE_SOURCE -o TABLE [-s N]\n"
    "Build a message table file (an index of 10000 offsets, then the strings) from\n"
    "a message source file.\n"
    "\n"
    "  -i MESSAGE_SOURCE  the message source file to read\n"
    "  -o TABLE           the message table file to write (replaced)\n"
    "  -s N               accepted and ignored: the index always has 10000 entries\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "An option may start with - or /, in either case; only its letter counts.\n"
    "With no arguments, prints its usage. Messages go to standard output, the\n"
    "Japanese ones in Shift-JIS.\n"
    "\n"
    "Exit status: 0 a table was built and nothing was reported, or the usage;\n"
    "1 otherwise.\n"
    "\n"
    "See textbake(1) and textchain(5).\n";

}  // namespace

int main(int argc, char** argv) {
    console_binary();
    // Comes before the help text, so a failure here ends even a --help run with status 1.
    if (!console_choose_encoding("textbake")) return 1;
    int status = help_or_version(argc, argv, "textbake", kHelp, TEXTCHAIN_VERSION);
    // Zero or more is a finished run's exit status; a negative value means go on to the build.
    if (status >= 0) return status;
    // The working storage is fixed in size; it lives for the whole run.
    auto state = std::make_unique<BakeState>();
    // The driver only borrows the state: main owns it on the heap, which keeps its index array off
    // the stack, and frees it after the driver returns.
    return run_driver(*state, argc, argv);
}
