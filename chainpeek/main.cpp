#include "console.h"
#include "chainpeek_driver.h"

int main(int argc, char** argv) {
    set_binary_console();
    PeekState state;
    return run_chainpeek(state, argc, argv);
}
