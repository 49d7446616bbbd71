// Small pieces shared by the layout's bit masks (char_map, line_masks): a byte's membership in a
// short set, and a 64-bit sum with its carry, which walks runs of set bits across words.
#pragma once

#include <cstddef>
#include <cstdint>

template <std::size_t N>
constexpr bool byte_in(const unsigned char (&set)[N], unsigned char byte) {
    for (unsigned char member : set)
        if (byte == member) return true;
    return false;
}

// Sums a + b + carry, with the carry out: where the compiler has the processor's add with carry
// as a function, one instruction; else two sums and their compares.
#if defined(__x86_64__) && defined(__GNUC__)
inline std::uint64_t add_with_carry(std::uint64_t a, std::uint64_t b, bool& carry) {
    unsigned long long total;
    carry = __builtin_ia32_addcarryx_u64(carry, a, b, &total);
    return total;
}
#else
inline std::uint64_t add_with_carry(std::uint64_t a, std::uint64_t b, bool& carry) {
    std::uint64_t sum = a + b;
    bool out = sum < a;
    std::uint64_t total = sum + carry;
    carry = out || total < sum;
    return total;
}
#endif
