#include "table_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_reader.h"
#include "chainpeek_test_support.h"

namespace {

struct BadTable {
    const char* name;
    std::string bytes;
    const char* message;  // after "chainpeek: FILE: "
};

TEST(TableReader, MalformedTablesNameTheFaultAndItsByte) {
    std::string head = table_bytes({}, "");
    const BadTable cases[] = {
        {"empty file", "", "byte 0: the file ends inside the 40004-byte head of a message table\n"},
        {"head one byte short", head.substr(0, 40003),
         "byte 40003: the file ends inside the 40004-byte head of a message table\n"},
        {"another count", table_bytes({}, "", 9999),
         "byte 0: the entry count is 9999; a message table has 10000 entries\n"},
        {"entry past the data", table_bytes({{7, 9}}, std::string("ab\0", 3)),
         "byte 32: entry 7 holds the offset 9, past the end of the string data (3 bytes)\n"},
        {"entry at the very end of the data", table_bytes({{2, 1}, {9999, 3}}, std::string("ab\0", 3)),
         "byte 40000: entry 9999 holds the offset 3, past the end of the string data (3 bytes)\n"},
        {"entry without any data", table_bytes({{0, 1}}, ""),
         "byte 4: entry 0 holds the offset 1, past the end of the string data (0 bytes)\n"},
    };
    for (const BadTable& c : cases) {
        CaughtRun run(c.bytes);
        Table table;
        EXPECT_FALSE(read_table(run.state, table)) << c.name;
        EXPECT_TRUE(run.state.failed) << c.name;
        EXPECT_EQ(run.err(), std::string("chainpeek: FILE: ") + c.message) << c.name;
    }
}

TEST(TableReader, MissingFileCannotBeOpened) {
    PeekState state;
    std::string path = temp_path("no-such-table.bin");
    state.file_name = path.c_str();
    state.err = std::tmpfile();
    Table table;
    EXPECT_FALSE(read_table(state, table));
    EXPECT_EQ(read_back(state.err), "chainpeek: " + path + ": cannot be opened\n");
    std::fclose(state.err);
}

// Needs a file that opens and then fails to read: Linux's view of the process's own memory
// fails at address 0.
TEST(TableReader, ReadErrorIsReportedWithItsByte) {
    const char* unreadable = "/proc/self/mem";
    if (!std::filesystem::exists(unreadable)) GTEST_SKIP() << "no file that fails to read";
    PeekState state;
    state.file_name = unreadable;
    state.err = std::tmpfile();
    Table table;
    EXPECT_FALSE(read_table(state, table));
    EXPECT_EQ(read_back(state.err), "chainpeek: /proc/self/mem: byte 0: the file cannot be read\n");
    std::fclose(state.err);
}

// The lowest entry holding 0 is taken to name the string at offset 0; entries other than 0 are
// settled as a string's start or a place inside one (the NUL of "ab" is inside it too).
TEST(TableReader, EntriesAreSettledAgainstTheStrings) {
    CaughtRun run(table_bytes({{0, 3}, {1, 5}, {3, 3}, {5, 2}}, std::string("ab\0c\0de\0", 8)));
    Table table;
    ASSERT_TRUE(read_table(run.state, table)) << run.err();
    EXPECT_EQ(table.data_size, 8u);
    EXPECT_FALSE(last_string_open(table));
    EXPECT_TRUE(table.has_zero);
    EXPECT_EQ(table.zero_number, 2u);
    struct Settled {
        std::uint32_t offset, number;
        bool start;
    };
    const Settled expected[] = {{2, 5, false}, {3, 0, true}, {3, 3, true}, {5, 1, true}};
    ASSERT_EQ(table.named.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.named[i].offset, expected[i].offset) << i;
        EXPECT_EQ(table.named[i].number, expected[i].number) << i;
        EXPECT_EQ(table.named[i].string_start, expected[i].start) << i;
    }
    EXPECT_EQ(table.named[0].host, 0u);
    ASSERT_EQ(table.starts.size(), 2u);  // one a string: offset 3 keeps entry 0
    EXPECT_EQ(table.starts[0].number, 0u);
    EXPECT_EQ(table.starts[1].number, 1u);
}

// The file is read in buffers of READ_BUFFER_SIZE bytes: a NUL that ends one buffer starts a
// string at the first byte of the next, and a string may run through several.
TEST(TableReader, StringsAcrossReadBuffers) {
    const std::size_t edge = READ_BUFFER_SIZE - 40004;  // data offset of the second buffer's start
    std::string data(edge - 1, 'a');
    data += '\0';                             // the last byte of the first buffer
    data += std::string(READ_BUFFER_SIZE * 2, 'b');  // runs through the next two
    std::uint32_t inside = static_cast<std::uint32_t>(edge + READ_BUFFER_SIZE);
    std::uint32_t start = static_cast<std::uint32_t>(edge);
    CaughtRun run(table_bytes({{1, start}, {2, inside}}, data));
    Table table;
    ASSERT_TRUE(read_table(run.state, table)) << run.err();
    EXPECT_TRUE(last_string_open(table));
    EXPECT_EQ(table.last_start, edge);
    ASSERT_EQ(table.named.size(), 2u);
    EXPECT_TRUE(table.named[0].string_start);
    EXPECT_FALSE(table.named[1].string_start);
    EXPECT_EQ(table.named[1].host, edge);
}

}  // namespace
