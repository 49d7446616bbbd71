/*
 * Hands the command line to run_chaincheck, whose result becomes the exit status.
 */
#include "chaincheck_driver.h"

int main(int argc, char** argv) { return run_chaincheck(argc, argv); }
