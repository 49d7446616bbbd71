/*
 * Checks the source written for small tables, along with the messages on standard error and the
 * failed flag. The helper written puts each table through read_table and then write_source, so the
 * number the reader picks for the string at offset 0 is tested too. One list of cases expects
 * silence and the other expects reports, and both compare the complete output. Two more tests
 * cover a string that runs over buffer edges and the number lookup by itself.
 */
#include "source_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "file_reader.h"
#include "chainpeek_test_support.h"

namespace {

using Entries = std::map<std::uint32_t, std::uint32_t>;

// One message as textflow frames it.
std::string message(unsigned number, const std::string& text) {
    // Room enough for numbers of up to five digits, which need 25 characters and the NUL; the
    // highest used here is 10000.
    char marker[32];
    std::snprintf(marker, sizeof marker, "\r\n%05u:\r\n// MES(%u)\r\n", number, number);
    return marker + ("\"" + text + "\"\r\n");
}

struct Rebuild {
    const char* name;
    Entries entries;
    // Holds NULs, so the cases give the length of the literal or add the last NUL by hand; a plain
    // literal would stop at its first NUL.
    std::string data;
    std::string source;
    std::string messages;  // each after "chainpeek: FILE: "
};

// Returns what went to standard output; err and failed are overwritten with the rest of the
// result.
std::string written(const Entries& entries, const std::string& data, std::string& err, bool& failed) {
    CaughtRun run(table_bytes(entries, data));
    Table table;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. A refused
    // table therefore fails the test but is still passed to write_source.
    EXPECT_TRUE(read_table(run.state, table));
    write_source(run.state, table);
    err = run.err();
    failed = run.state.failed;
    return run.out();
}

// Each line has to end with a newline, the last one too: without it find gives npos, end + 1 wraps
// to 0 and the loop starts over.
std::string prefixed(const std::string& lines) {
    std::string out;
    std::size_t from = 0;
    while (from < lines.size()) {
        std::size_t end = lines.find('\n', from);
        out += "chainpeek: FILE: " + lines.substr(from, end + 1 - from);
        from = end + 1;
    }
    return out;
}

TEST(SourceWriter, SourcesThatRebuildTheTable) {
    // In the first case "Hello" and its NUL take 6 bytes and the next string 5, hence the offsets
    // 0, 6 and 11. With {4, 2} the lowest entry naming another string is 4 and entry 3 holds 0, so
    // the string at 0 gets 3. With {0, 2} there is nothing below entry 0, so it gets 1, the lowest
    // entry holding 0.
    const Rebuild cases[] = {
        {"the worked example of textbake", {{1, 0}, {2, 6}, {5, 11}}, std::string("Hello\0A\r\nB\0x\r\ny\0", 16),
         message(1, "Hello") + message(2, "A\r\nB") + message(5, "x\r\ny"), ""},
        {"no strings at all", {}, "", "", ""},
        {"string 0 just below the lowest entry naming another, when that one holds 0", {{4, 2}},
         std::string("a\0b\0", 4), message(3, "a") + message(4, "b"), ""},
        {"string 0 under the lowest entry holding 0", {{0, 2}}, std::string("a\0b\0", 4),
         message(1, "a") + message(0, "b"), ""},
        {"strings no entry names go under the number of the next named one", {{4, 4}},
         std::string("a\0b\0c\0", 6), message(3, "a") + message(4, "b") + message(4, "c"), ""},
        {"empty strings", {{3, 1}}, std::string("\0\0", 2), message(2, "") + message(3, ""), ""},
        {"numbers out of order", {{9, 0}, {0, 2}, {9999, 4}}, std::string("a\0b\0c\0", 6),
         message(1, "a") + message(0, "b") + message(9999, "c"), ""},
        {"bytes textbake takes as they are", {}, std::string("\\x\t\x83\x5c\x1a/*//\r") + '\0',
         message(0, "\\x\t\x83\x5c\x1a/*//\r"), ""},
    };
    for (const Rebuild& c : cases) {
        std::string err;
        // Starts at the value the test does not want, so the check below depends on written
        // setting it.
        bool failed = true;
        EXPECT_EQ(written(c.entries, c.data, err, failed), c.source) << c.name;
        EXPECT_EQ(err, "") << c.name;
        EXPECT_FALSE(failed) << c.name;
    }
}

// What no source can give back: written as near as it can be, each named on standard error.
TEST(SourceWriter, PartsNoSourceCanGiveBackAreReported) {
    // Byte positions include the 40004-byte head. In the string at offset 4 the first quote is 4
    // bytes in, so it is reported at 40004 + 8 = 40012, and the second quote adds no message.
    // Entry 5 lies at 4 + 4 * 5, byte 24. After 0x83 the trail byte 0x5C counts as a backslash, at
    // data offset 6.
    const Rebuild cases[] = {
        {"a double quote becomes an apostrophe", {{2, 4}}, std::string("a\"b\0say \"x\"\0", 12),
         message(1, "a'b") + message(2, "say 'x'"),
         "byte 40005: the string at offset 0 holds a double quote, which would end it in a message source; "
         "written with an apostrophe in its place\n"
         "byte 40012: the string at offset 4 holds a double quote, which would end it in a message source; "
         "written with an apostrophe in its place\n"},
        {"backslash and n stay, also as a trail byte and n", {{1, 5}}, std::string("a\\nb\0\x83\x5cn\0", 9),
         message(0, "a\\nb") + message(1, "\x83\x5cn"),
         "byte 40005: the string at offset 0 holds a backslash and n, which textbake reads as CR LF; written "
         "unchanged\n"
         "byte 40010: the string at offset 5 holds a backslash and n, which textbake reads as CR LF; written "
         "unchanged\n"},
        {"an entry into a string is left out", {{1, 0}, {2, 2}, {3, 6}}, std::string("hello\0x\0", 8),
         message(0, "hello") + message(3, "x"),
         "byte 12: entry 2 holds the offset 2, inside the string at offset 0; no message source can point an "
         "entry there, so it is left out\n"},
        {"entries naming one string keep the lowest", {{3, 6}, {5, 6}, {6, 6}, {8, 6}}, std::string("hello\0x\0", 8),
         message(2, "hello") + message(3, "x"),
         "byte 24: entries 5-6, 8 hold the offset 6, as entry 3 does; a message source files a string under one "
         "number, so they are left out\n"},
        {"strings after the last named one go under 10000", {{1, 2}}, std::string("a\0b\0c\0", 6),
         message(0, "a") + message(1, "b") + message(10000, "c"),
         "byte 40008: the string at offset 4 is named by no entry and no later string can take its number; "
         "written under 10000, which textbake keeps out of the index\n"},
        {"the last string without its NUL is left open", {{1, 2}}, std::string("a\0bc", 4),
         message(0, "a") + "\r\n00001:\r\n// MES(1)\r\n\"bc",
         "byte 40006: the string at offset 2 has no NUL: the file ends inside it; written without its closing "
         "quote, and textbake ends it with a NUL\n"},
    };
    for (const Rebuild& c : cases) {
        std::string err;
        bool failed = false;
        EXPECT_EQ(written(c.entries, c.data, err, failed), c.source) << c.name;
        // Compares all of standard error, so a message too many fails as surely as a missing one.
        EXPECT_EQ(err, prefixed(c.messages)) << c.name;
        // A report marks the run as failed even though the source was written to its end.
        EXPECT_TRUE(failed) << c.name;
    }
}

// A backslash that ends one read buffer and an n that starts the next are still seen together,
// and a double quote in a string that runs through buffers is still replaced.
TEST(SourceWriter, BackslashNAndQuotesAcrossReadBuffers) {
    // The data offset of the second buffer's first byte, since the head takes up 40004 bytes of
    // the first.
    const std::size_t edge = READ_BUFFER_SIZE - 40004;
    // The a's leave one byte of the first buffer for the backslash, at file byte READ_BUFFER_SIZE
    // - 1. The b's are a whole buffer long, which puts the quote in the third.
    std::string text = std::string(edge - 1, 'a') + "\\n" + std::string(READ_BUFFER_SIZE, 'b') + "\"";
    std::string err;
    bool failed = false;
    // With no entries given, entry 0 is the lowest holding 0 and names the string.
    std::string source = written({}, text + '\0', err, failed);
    std::string expected_text = text;
    // The quote is the last character, so this is the one change expected; the backslash and n
    // stay.
    expected_text.back() = '\'';
    EXPECT_EQ(source, message(0, expected_text));
    EXPECT_NE(err.find("byte 65535: the string at offset 0 holds a backslash and n"), std::string::npos) << err;
    EXPECT_NE(err.find("double quote"), std::string::npos) << err;
}

TEST(SourceWriter, UnnamedStringsTakeTheNextNamedNumber) {
    // By offset the named strings have the numbers 8, 7 and 9, so a search by number instead of
    // offset would give other answers.
    CaughtRun run(table_bytes({{7, 4}, {8, 2}, {9, 6}}, std::string("a\0b\0c\0d\0e\0", 10)));
    Table table;
    // The lookups below read the table, so the test stops here if it was refused.
    ASSERT_TRUE(read_table(run.state, table));
    // 0 is named by entry 6, below the lowest naming another string; 2, 4 and 6 by entries 8, 7
    // and 9; 8 by none.
    const struct {
        std::uint64_t offset;
        std::uint32_t number;
        Filing filing;
    } expected[] = {{0, 6, Filing::named},   {1, 8, Filing::covered}, {2, 8, Filing::named},
                    {4, 7, Filing::named},   {6, 9, Filing::named},   {8, NUMBER_WITHOUT_ENTRY, Filing::spare}};
    // Offset 1 is the NUL of the first string, not a string's start; the lookup does not check
    // this and gives the next named string.
    for (const auto& e : expected) {
        StringNumber filed = number_for_string(table, e.offset);
        EXPECT_EQ(filed.number, e.number) << e.offset;
        EXPECT_EQ(filed.filing, e.filing) << e.offset;
    }
}

}  // namespace
