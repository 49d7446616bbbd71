#define c_start                         1
#define c_s1234567890123456789012345678902
#define c_start                         3
