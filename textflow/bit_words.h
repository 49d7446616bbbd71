// Small pieces of the layout's bit masks: a byte's membership in a short set (char_map), and a
// 64-bit sum with its carry, which walks runs of set bits across words (char_map, line_masks).
#pragma once

#include <cstddef>
#include <cstdint>

template <std::size_t N>
constexpr bool byte_in(const unsigned char (&set)[N], unsigned char byte) {
    for (unsigned char member : set)
        if (byte == member) return true;
    return false;
}

// Sums a + b + carry, with the carry out, by two sums and their compares.
inline std::uint64_t add_with_carry_portable(std::uint64_t a, std::uint64_t b, bool& carry) {
    std::uint64_t sum = a + b;
    bool out = sum < a;
    std::uint64_t total = sum + carry;
    carry = out || total < sum;
    return total;
}

// The same sum: where the compiler has the processor's add with carry as a function, one
// instruction (the unit tests compare the two).
inline std::uint64_t add_with_carry(std::uint64_t a, std::uint64_t b, bool& carry) {
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned long long total;
    carry = __builtin_ia32_addcarryx_u64(carry, a, b, &total);
    return total;
#else
    return add_with_carry_portable(a, b, carry);
#endif
}
