/*
 * Checks which encoding a value of the variable selects and what console_write, console_flush and
 * console_printf put on a stream in each mode. The texts go to a temporary file and are read back
 * for comparison. The mode and the carries belong to the process, so the tests that write set them
 * afresh before and after.
 */
#include "console_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(ConsoleEncoding, ValuesOfTheVariable) {
    struct Case {
        const char* value;
        int encoding;
    };
    // Case does not matter, but length does: "UTF-8 " and "CP9320" fail because the comparison
    // also needs both words to end together.
    const Case cases[] = {
        {nullptr, 0}, {"", 0},      {"CP932", 0},   {"cp932", 0},   {"UTF-8", 1},
        {"utf-8", 1}, {"UTF8", -1}, {"UTF-8 ", -1}, {" UTF-8", -1}, {"CP9320", -1},
        {"latin1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console_encoding_of(c.value), c.encoding) << (c.value ? c.value : "(unset)");
}

// What the pieces become on a stream other than standard output, converted or not; `flush`
// ends with console_flush, as a program does before it exits or switches streams.
std::string written(bool utf8, const std::vector<std::string>& pieces, bool flush = false) {
    // A lead byte left by an earlier call would otherwise join the first byte of this text.
    console_text() = ConsoleText{};
    console_text().utf8 = utf8;
    std::FILE* stream = std::tmpfile();
    for (const std::string& piece : pieces) console_write(stream, piece.data(), piece.size());
    if (flush) console_flush(stream);
    // The position after the last write is the length of the output, so it must be taken before
    // the rewind.
    std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    if (!text.empty()) {
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), stream), text.size());
    }
    std::fclose(stream);
    console_text() = ConsoleText{};
    return text;
}

TEST(ConsoleWrite, ShiftJisKeepsEveryByte) {
    EXPECT_EQ(written(false, {"\x95", "\x5c\x80\xfd\n"}), "\x95\x5c\x80\xfd\n");
}

TEST(ConsoleWrite, Utf8CarriesALeadByteIntoTheNextPiece) {
    EXPECT_EQ(written(true, {"(\x95", "\x5c)\n"}), "(\xe8\xa1\xa8)\n");  // 表
    EXPECT_EQ(written(true, {"\x83\x81\x83", "\x62", "\x83\x5a\n"}),
              "\xe3\x83\xa1\xe3\x83\x83\xe3\x82\xbb\n");  // メッセ
}

TEST(ConsoleWrite, Utf8EndsAHeldLeadAtTheLineEndOrTheFlush) {
    // A line feed is below the trail range, so the held 0x82 is shown as hex and the line feed is
    // kept.
    EXPECT_EQ(written(true, {"a\x82", "\nb"}), "a\\x82\nb");
    EXPECT_EQ(written(true, {"a\x82"}, true), "a\\x82");
    EXPECT_EQ(written(true, {"\x80\xa0\xfd\n"}), "\\x80\\xa0\\xfd\n");
}

TEST(ConsolePrintf, Utf8ConvertsTheFormattedText) {
    console_text() = ConsoleText{};
    console_text().utf8 = true;
    std::FILE* stream = std::tmpfile();
    // Long enough to show that the text is measured before it is formatted, with no fixed buffer
    // cutting it.
    std::string longWord(5000, 'x');
    console_printf(stream, "\x95\x5c(%s) %d\n", longWord.c_str(), 12);
    std::string expected = "\xe8\xa1\xa8(" + longWord + ") 12\n";
    std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), stream), text.size());
    EXPECT_EQ(text, expected);
    std::fclose(stream);
    console_text() = ConsoleText{};
}

}  // namespace
