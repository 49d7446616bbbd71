#include "console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chainpeek_test_support.h"
#include "file_reader.h"
#include "text_out.h"

namespace {

// With the console in UTF-8, the messages are converted and the listing is not: it is data, in
// the form the command line asks for.
TEST(Console, MessagesFollowTheConsoleEncodingTheListingKeepsItsForm) {
    console_text() = ConsoleText{};
    console_text().utf8 = true;
    PeekState state;
    state.out = std::tmpfile();
    state.err = std::tmpfile();
    // A file that does not exist, so that its name is echoed in a message.
    const std::string name = temp_path("\x95\x5c.bin");  // sjis: 表.bin
    state.file_name = name.c_str();
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(read_whole_file(state, bytes));
    const unsigned char text[] = {0x95, 0x5c, 0x80};
    put_text(state, text, sizeof text);
    std::string expected_name = name.substr(0, name.size() - 6) + "\xe8\xa1\xa8.bin";
    EXPECT_EQ(read_back(state.err), "chainpeek: " + expected_name + ": cannot be opened\n");
    EXPECT_EQ(read_back(state.out), "\x95\x5c\x80");
    std::fclose(state.out);
    std::fclose(state.err);
    console_text() = ConsoleText{};
}

}  // namespace
