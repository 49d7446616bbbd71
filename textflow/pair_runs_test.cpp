#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pair_runs.h"
#include "textflow_test_support.h"

namespace {

// The run as the layout's ordinary steps read it: one character at a time.
size_t run_one_by_one(const unsigned char* at) {
    size_t run = 0;
    while (run + 2 <= kPairWindow && is_char_pair(at[run], at[run + 1])) run += 2;
    return run;
}

// Windows of random bytes, mostly lead and trail bytes and the range ends (0x40, 0x7E, 0x7F,
// 0x80, 0x81, 0x9F, 0xA0, 0xDF, 0xE0, 0xFC, 0xFD), so that runs end at every place, on every
// range end, at even and odd places alike: the blocks, byte by byte and one character at a time
// agree.
TEST(PairRuns, SameAsOneCharacterAtATime) {
    std::mt19937 rng(20261221);
    const std::string ends = "\x40\x7e\x7f\x80\x81\x9f\xa0\xdf\xe0\xfc\xfd\xff\x20\x0d";
    size_t longest = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string window = random_bytes_line(rng, kPairWindow, ends);
        // Lead bytes at even places more often than chance, so that long runs come.
        for (size_t k = 0; k < kPairWindow; k += 2)
            if (rng() % 3) window[k] = static_cast<char>(0x81 + rng() % 0x1F);
        const auto* at = reinterpret_cast<const unsigned char*>(window.data());
        ASSERT_EQ(pair_places(at), pair_places_portable(at)) << i;
        size_t run = run_one_by_one(at);
        ASSERT_EQ(pair_run(at), run) << i;
        ASSERT_EQ(pair_run_portable(at), run) << i;
        longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, kPairWindow);
}

// Every byte value at every place of a window of two-byte characters ends the run there exactly
// when it is no lead byte at a lead byte's place or no trail byte at a trail byte's.
TEST(PairRuns, EveryByteAtEveryPlace) {
    for (size_t place = 0; place < kPairWindow; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string window;
            for (size_t k = 0; k < kPairWindow / 2; ++k) window += "\x88\x9f";
            window[place] = static_cast<char>(byte);
            const auto* at = reinterpret_cast<const unsigned char*>(window.data());
            bool fits = place % 2 == 0 ? is_lead_byte(static_cast<unsigned char>(byte))
                                       : is_trail_byte(static_cast<unsigned char>(byte));
            ASSERT_EQ(pair_run(at), fits ? kPairWindow : place & ~size_t{1}) << place << " " << byte;
        }
    }
}

}  // namespace
