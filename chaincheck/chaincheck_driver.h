// The command line of the checker and its exit status.
#pragma once

// 0 no error, 1 an error (or a warning under --werror), 2 a wrong command line or a file that
// cannot be read.
int run_chaincheck(int argc, const char* const* argv);
