// Bit masks of a line's text, one bit per byte from a character start on: where the characters
// start as the layout reads them (a lead byte followed by a trail byte is one two-byte
// character, any other byte one), which of them are two-byte characters, the spaces, and the
// places where the layout's steps do more than count room (a name token, a double quote, a CR
// that may end the text and, in a speaker's text, a separator). Made once for a line, so that its
// text is laid out a row at a time; the same pass finds where the text ends and whether such a
// place comes before it.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textflow_io.h"

// The longest line the masks hold, one bit a byte, with a spare word after the last so that 64
// bits from any byte of the line can be read.
constexpr size_t kMaskBytes = 1024;
constexpr size_t kMaskWords = kMaskBytes / 64 + 1;

struct LineMasks {
    std::uint64_t starts[kMaskWords];
    std::uint64_t pairs[kMaskWords];   // starts of two-byte characters
    std::uint64_t spaces[kMaskWords];  // the byte 0x20
    // A double quote, a CR, the N of "NM" and, where separators count, the first slash of "//",
    // wherever they stand: a pair's first byte only where the second lies in the line.
    std::uint64_t apart[kMaskWords];
    size_t base;     // bit 0: the byte at base, which starts a character
    size_t length;   // bytes masked from base: all but the bits from length on are 0
    size_t textEnd;  // from base: the CR LF that ends the line, else length
    bool clean;      // no bit of apart before textEnd
};

// Bit k of each: byte k of the 16 at `at` leads a two-byte character and byte k + 1 may follow
// it, byte k is a space, byte k is a place apart or a CR (with byte k + 1 as it stands, past the
// line too). Reads 17 bytes. The SSE2 build compares 16 at a time where the compiler targets it;
// the portable one looks each byte up, and the unit tests compare the two.
struct BlockMasks {
    std::uint32_t couldPair, space, apart;
};
BlockMasks block_masks_portable(const unsigned char* at, bool separators);
BlockMasks block_masks(const unsigned char* at, bool separators);

// How mask_line classifies the bytes: 32 at a time where the processor has AVX2 (checked when
// the program runs), else 16 at a time as block_masks does; or by the 16-byte blocks, or by the
// portable ones, whatever the processor, for the tests and FormatterState::wideBlocks.
enum MaskBlocks { MASK_BLOCKS_WIDEST, MASK_BLOCKS_16, MASK_BLOCKS_PORTABLE };

// Whether MASK_BLOCKS_WIDEST takes 32 bytes at a time on this processor.
bool wide_mask_blocks_at_hand();

// Masks the line `text` of `length` bytes from `base` on (length - base below kMaskBytes), a
// speaker's text when `separators`; the line is followed by kLineSlack readable bytes.
void mask_line(LineMasks& masks, const unsigned char* text, size_t base, size_t length, bool separators,
               MaskBlocks blocks = MASK_BLOCKS_WIDEST);

// The 64 bits of `words` from bit `from` on (from below kMaskBytes).
inline std::uint64_t mask_window(const std::uint64_t* words, size_t from) {
    size_t word = from / 64, shift = from % 64;
    // Shifted in two steps, so that a shift of 0 needs no test.
    return words[word] >> shift | (words[word + 1] << 1) << (63 - shift);
}

// At least kNearBits bits of `words` from bit `from` on (from below kMaskBytes), the bits above
// them 0 or the words' own: on a little-endian host the bytes that hold them, read as one word.
constexpr size_t kNearBits = 57;
static_assert(kMaskBytes / 8 + 8 <= sizeof(std::uint64_t) * kMaskWords, "the word read lies in the masks");
inline std::uint64_t near_bits(const std::uint64_t* words, size_t from) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t bits;
        std::memcpy(&bits, reinterpret_cast<const unsigned char*>(words) + from / 8, sizeof bits);
        return bits >> (from % 8);
    } else {
        return mask_window(words, from);
    }
}

inline bool mask_bit(const std::uint64_t* words, size_t bit) { return (words[bit / 64] >> (bit % 64)) & 1; }

// Bits below `count` (0 to 64).
inline std::uint64_t low_bits(size_t count) { return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1; }
