#define c_start                         1
