// The game's code reads the label numbers from the header the script compiler left.
#include <cstdio>

#include "mf_label.h"

int main() {
    std::printf("%d %d\n", c_start_harbour, c_s_harbour_end);
    return 0;
}
