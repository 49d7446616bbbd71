#define c_start                         1
#define c_s_end                         2
