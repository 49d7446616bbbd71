/*
 * Prepares the console, then exits with run_chainpeek's result, or with 1 if choosing the encoding
 * fails.
 */
#include "chainpeek_driver.h"
#include "console_text.h"

int main(int argc, char** argv) {
    console_binary();
    if (!console_choose_encoding("chainpeek")) return 1;
    PeekState state;
    return run_chainpeek(state, argc, argv);
}
