#include <memory>

#include "driver.h"

int main(int argc, char** argv) {
    // The working storage is fixed in size; it lives for the whole run.
    auto state = std::make_unique<BakeState>();
    return run_driver(*state, argc, argv);
}
