/*
 * Checks the Shift-JIS to UTF-8 conversion in three ways: chosen characters and stray bytes, texts
 * cut inside a character, and, where iconv is available, each lead and trail pair against its
 * CP932. The tests all go through convert, which feeds the pieces with one carry and then finishes
 * the text.
 */
#include "sjis_utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if __has_include(<iconv.h>)
#include <iconv.h>
// Set only where the header exists, so the comparison with iconv is left out of the build
// elsewhere.
#define HAVE_ICONV 1
#endif

namespace {

// Converts the bytes cut into pieces at the given places, as a text read in chunks is.
std::string convert(const std::string& bytes, const std::vector<std::size_t>& cuts = {}) {
    // One carry serves all the pieces; with a new one for each, a lead byte at a cut would be
    // lost.
    SjisCarry carry;
    std::string out;
    std::size_t from = 0;
    // The cuts must rise and stay within the text, since each piece runs from the previous cut to
    // the next. The size is added as the last end, so no cuts means one piece.
    std::vector<std::size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (std::size_t to : ends) {
        std::vector<unsigned char> piece(bytes.begin() + from, bytes.begin() + to);
        sjis_to_utf8(carry, piece.data(), piece.size(), out);
        from = to;
    }
    sjis_finish(carry, out);
    return out;
}

struct Conversion {
    const char* name;
    std::string sjis;
    std::string utf8;
};

TEST(SjisUtf8, CharactersConvertAndOtherBytesShowAsHex) {
    // Some literals are split, as in "\x82" "1", because a hex escape takes in every hex digit
    // that follows it.
    const Conversion cases[] = {
        {"ASCII and line ends stay", "A\r\nB\t~", "A\r\nB\t~"},
        {"backslash stays a backslash", "a\\nb", "a\\nb"},
        {"hiragana", "\x82\xa0\x82\xa2", "あい"},
        {"half-width katakana", "\xb1\xdf", "ｱﾟ"},
        {"a trail byte 0x5C", "\x83\x5c", "ソ"},
        {"a lead byte as trail", "\x81\x81", "＝"},
        {"NEC special row", "\x87\x40", "①"},
        {"user-defined area", "\xf0\x40", "\xee\x80\x80"},
        {"bytes that begin nothing", "\x80\xa0\xfd\xfe\xff", "\\x80\\xa0\\xfd\\xfe\\xff"},
        {"lead before a control byte", "\x82\r\n", "\\x82\r\n"},
        {"lead before 0x7F", "\x82\x7f", "\\x82\x7f"},
        {"lead before ASCII below the trails", "\x82" "1", "\\x821"},
        {"pair without a character", "\x85\x40", "\\x85\\x40"},
        {"lead at the end", "a\x82", "a\\x82"},
    };
    for (const Conversion& c : cases) EXPECT_EQ(convert(c.sjis), c.utf8) << c.name;
}

TEST(SjisUtf8, CharacterCutBetweenPiecesIsKeptWhole) {
    EXPECT_EQ(convert("\x82\xa0\x82\xa2", {1}), "あい");
    EXPECT_EQ(convert("\x82\xa0\x82\xa2", {3}), "あい");
    EXPECT_EQ(convert("\x82\xa0\x82", {3}), "あ\\x82");
    EXPECT_EQ(convert("\x82" "1", {1}), "\\x821");
    // A letter is in the trail range: with the lead it is one pair, which has no character.
    EXPECT_EQ(convert("\x82" "A", {1}), "\\x82\\x41");
}

#ifdef HAVE_ICONV
// The table is iconv's CP932, pair for pair.
TEST(SjisUtf8, EveryPairIsAsIconvHasIt) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int mismatches = 0;
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        // 0xA0 to 0xDF lead no pair, so the loop jumps from 0x9F to 0xE0.
        if (lead == 0xA0) lead = 0xE0;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8];
            char* in_at = in;
            char* out_at = out;
            std::size_t in_left = 2, out_left = sizeof out;
            // Puts the converter back in its initial state, so a pair that failed cannot affect
            // the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            bool ok = iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
                      in_left == 0;
            std::string expected = ok ? std::string(out, out_at) : std::string();
            std::string got = convert(std::string(in, 2));
            // A pair without a character shows at least its lead as \xNN, so that mark tells a
            // refused pair from a converted one.
            bool is_char = got.find("\\x") == std::string::npos;
            // Where iconv refuses the pair, the exact text is not compared; it is enough that no
            // character came out.
            if ((ok && got != expected) || (!ok && is_char)) {
                // Every mismatch is counted, but only the first nine are listed, so a wrong table
                // does not flood the output.
                if (++mismatches < 10) ADD_FAILURE() << std::hex << lead << " " << trail;
            }
        }
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, 0);
}
#endif

}  // namespace
