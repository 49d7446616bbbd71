// textbake's table build for fuzz_roundtrip.cpp, which cannot include textbake's headers beside
// chainpeek's.
#include <cstdio>
#include <memory>

#include "table_build.h"

bool bake_table(const char* source, const char* table, std::FILE* console) {
    auto state = std::make_unique<BakeState>();
    state->console = console;
    return build_message_table(*state, source, table) == 1;
}
