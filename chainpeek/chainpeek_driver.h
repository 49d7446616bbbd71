// The command line of chainpeek, and the run it asks for.
#pragma once

#include "chainpeek_state.h"

// Returns the exit status: 0 done, 1 a wrong command line, a bad file, or something reported.
int run_chainpeek(PeekState& state, int argc, char** argv);
