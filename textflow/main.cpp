#include "driver.h"
#include "file_io.h"

int main(int argc, char** argv) {
    console_binary();
    return run_textflow(argc, argv);
}
