#include <memory>

#include "driver.h"
#include "file_io.h"

int main(int argc, char** argv) {
    console_binary();
    // The working storage is fixed in size; it lives for the whole run.
    auto state = std::make_unique<BakeState>();
    return run_driver(*state, argc, argv);
}
