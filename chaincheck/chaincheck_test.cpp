#include <gtest/gtest.h>

#include <string>

#include "report.h"

// The source line in UTF-8 and the caret under the byte column, a two-byte character taking two
// places and a byte that is none four.
TEST(ShownLine, CaretUnderTheByteColumn) {
    struct Case {
        std::string bytes;
        int64_t column;
        std::string shown, caret;
    } cases[] = {
        {"abc", 2, "abc", " ^"},
        {"\x82\xa0x", 3, "\xe3\x81\x82x", "  ^"},          // あx
        {"\x82\xa0x", 2, "\xe3\x81\x82x", "^"},            // the trail byte: under its character
        {"\x80y", 2, "\\x80y", "    ^"},
        {"\ta\"", 3, "\ta\"", "\t ^"},
        {"a\rb", 3, "a\\x0db", "     ^"},
        {"ab", 9, "ab", "  ^"},
    };
    for (const Case& c : cases) {
        std::string caret;
        EXPECT_EQ(shown_line(c.bytes, c.column, caret), c.shown) << c.bytes;
        EXPECT_EQ(caret, c.caret) << c.bytes;
    }
}
