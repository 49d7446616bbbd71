#include "driver.h"

int main(int argc, char** argv) { return run_textflow(argc, argv); }
