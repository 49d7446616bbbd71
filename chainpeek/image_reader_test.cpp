/*
 * Feeds small handmade images to read_image and checks what it accepts, what it refuses and where
 * it places each fault. Files are built from a header and strings of words, then passed through
 * Read, which keeps buffer, image and result together. One worked example is checked field by
 * field and later cut at every length; a table of malformed files pins the exact message and byte
 * of each fault.
 */
#include "image_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chainpeek_test_support.h"

namespace {

// The image of: #comm SAY 1 / #comm GOTO 2 / SAY(5, "hi", %3) / label(again) /
// GOTO(again, "hi") / #mess 0 "Yes" / #mess 2 "No"
const std::string WORKED = std::string("\x12\x00\x03\x00\x06\x00", 6) +
                           std::string("\x01\x30\x00\x20\x05\x00\x00\x00\x03\x00", 10) +
                           std::string("\x02\x20\x00\x00\x0a\x00\x00\x00", 8) + std::string("hi\0", 3) +
                           std::string("\x00\x00\xff\xff\x04\x00", 6) + std::string("Yes\0No\0", 7);

// Takes the sizes as given and doesn't compare them with what follows, so a test can make the
// header claim more than the file holds.
std::string header(unsigned code, unsigned pool, unsigned index) {
    return word16(code) + word16(pool) + word16(index);
}

// The image points into bytes, so look at it only while this object lives. With no spare bytes
// behind the file, a read past its end leaves the buffer.
struct Read {
    std::vector<unsigned char> bytes;  // a buffer of exactly the file's size
    Image image;
    Fault fault;
    bool ok = false;
    explicit Read(const std::string& file) : bytes(file.begin(), file.end()) {
        ok = read_image(bytes.data(), bytes.size(), image, fault);
    }
};

TEST(ImageReader, WorkedExampleHasItsRecordsStringsAndMessages) {
    Read r(WORKED);
    ASSERT_TRUE(r.ok) << r.fault.what;
    const Image& im = r.image;
    EXPECT_EQ(im.code_size, 18);
    EXPECT_EQ(im.pool_size, 3);
    EXPECT_EQ(im.index_size, 6);
    ASSERT_EQ(im.commands.size(), 2u);
    const CommandRecord& say = im.commands[0];
    EXPECT_EQ(say.offset, 0u);
    EXPECT_EQ(say.value, 1);
    EXPECT_EQ(say.count, 3u);
    EXPECT_EQ(command_argument(im, say, 0), 5);
    // Offset 0 of "hi" is stored as a plain 0 with no flag, so nothing in the record tells it from
    // the number 0.
    EXPECT_EQ(command_argument(im, say, 1), 0);
    EXPECT_EQ(command_argument(im, say, 2), 3);
    EXPECT_FALSE(argument_is_reference(say, 1));
    // Flags 0x2000 are 0x8000 >> 2, which marks the third argument.
    EXPECT_TRUE(argument_is_reference(say, 2));
    // The first record takes 4 + 2 * 3 = 10 bytes. The jump's argument below is also 10, the
    // offset of its own record.
    EXPECT_EQ(im.commands[1].offset, 10u);
    EXPECT_EQ(command_argument(im, im.commands[1], 0), 10);
    ASSERT_EQ(im.strings.size(), 1u);
    EXPECT_EQ(im.strings[0].length, 2u);
    EXPECT_NE(pool_string_at(im, 0), nullptr);
    EXPECT_EQ(pool_string_at(im, 1), nullptr);  // inside 'hi': no string starts there
    ASSERT_EQ(message_count(im), 3u);
    EXPECT_EQ(message_offset(im, 1), NO_MESSAGE);
    // "Yes" and its NUL fill bytes 0 to 3 of the message block.
    EXPECT_EQ(message_offset(im, 2), 4);
    EXPECT_EQ(message_length(im, 0), 3u);
    EXPECT_EQ(message_length(im, 2), 2u);
}

TEST(ImageReader, EmptyScriptAndUnusualButConsistentImagesRead) {
    EXPECT_TRUE(Read(header(0, 0, 2) + "\xff\xff").ok);          // what an empty script gives
    EXPECT_TRUE(Read(header(0, 0, 0)).ok);                       // no index at all
    EXPECT_TRUE(Read(header(0, 1, 2) + std::string("\0\xff\xff", 3)).ok);  // one empty string
    Read mid(header(0, 0, 2) + word16(1) + std::string("abc\0", 4));  // an entry inside a text
    ASSERT_TRUE(mid.ok);
    // The entry starts at offset 1 of "abc", leaving "bc".
    EXPECT_EQ(message_length(mid.image, 0), 2u);
}

// A command with more than 15 arguments wraps its count field: the record is read as long as the
// field says, and what follows is read as records, as the game reads it too.
TEST(ImageReader, WrappedCountIsReadAsTheFieldSays) {
    // 17 << 12 is 0x11000, which keeps only 0x1000 in 16 bits, a count of 1. The flag 0x1000 is
    // 0x8000 >> 3.
    std::string code = word16(0x1000 | 7) + word16(0x1000);  // 17 arguments, the fourth a reference
    for (int i = 0; i < 17; ++i) code += word16(0);
    Read r(header(static_cast<unsigned>(code.size()), 0, 0) + code);
    ASSERT_TRUE(r.ok) << r.fault.what;
    // The code is 4 + 34 = 38 bytes. The first record takes 6, and the 32 zero bytes left read as
    // eight records of 4.
    ASSERT_EQ(r.image.commands.size(), 9u);  // one of 1 argument, then eight empty records
    EXPECT_EQ(r.image.commands[0].count, 1u);
    // The fourth argument's flag stays in the word although the record now holds one argument,
    // which is how a wrapped count shows.
    EXPECT_EQ(stray_flags(r.image.commands[0]), 0x1000);
    EXPECT_EQ(r.image.commands[1].offset, 6u);
    EXPECT_EQ(stray_flags(r.image.commands[1]), 0);
}

// byte is an offset in the whole file, header included, while the offsets inside the text of what
// count from the start of their block.
struct BadImage {
    const char* name;
    std::string bytes;
    std::uint64_t byte;
    const char* what;
};

TEST(ImageReader, MalformedImagesNameTheFaultAndItsByte) {
    // The cases follow the order of the checks, and each file passes the checks before the one it
    // is meant to fail. In the record case, the second record starts at code offset 4, so its
    // fault is at byte 6 + 4 = 10; it needs 4 + 2 * 3 = 10 bytes and has 6.
    const BadImage cases[] = {
        {"empty file", "", 0, "the file ends inside the 6-byte header of a data image"},
        {"five bytes", std::string("\0\0\0\0\2", 5), 5, "the file ends inside the 6-byte header of a data image"},
        {"odd index size", header(0, 0, 3) + "abc", 4,
         "the index size 3 is odd; the message index has one 2-byte word a message"},
        {"code block cut", header(8, 0, 0) + "abcd", 10,
         "the file ends inside the code block, which the header makes 8 bytes long from byte 6"},
        {"pool cut", header(0, 4, 0) + "ab", 8,
         "the file ends inside the string pool, which the header makes 4 bytes long from byte 6"},
        {"index cut", header(0, 0, 4) + "\xff\xff", 8,
         "the file ends inside the message index, which the header makes 4 bytes long from byte 6"},
        {"record head cut", header(2, 0, 0) + word16(1), 6,
         "the record at code offset 0 needs at least 4 bytes, the code block has 2 left"},
        {"record past the code block", header(10, 0, 0) + word16(1) + word16(0) + word16(0x3002) + word16(0) + word16(5),
         10, "the record at code offset 4 has 3 arguments and needs 10 bytes, the code block has 6 left"},
        {"pool string without NUL", header(0, 5, 0) + std::string("ab\0cd", 5), 9,
         "the string at pool offset 3 runs to the end of the pool without a NUL"},
        {"message past the block", header(0, 0, 4) + word16(0) + word16(4) + std::string("Yes\0", 4), 8,
         "message 1 has the offset 4, past the message block of 4 bytes"},
        {"message without entries past an empty block", header(0, 0, 2) + word16(0), 6,
         "message 0 has the offset 0, past the message block of 0 bytes"},
        {"last text without NUL", header(0, 0, 2) + word16(0) + std::string("Yes\0No", 6), 12,
         "the text at message offset 4 runs to the end of the file without a NUL"},
        {"only text without NUL", header(0, 0, 2) + word16(0xFFFF) + "No", 8,
         "the text at message offset 0 runs to the end of the file without a NUL"},
    };
    for (const BadImage& c : cases) {
        Read r(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.fault.byte, c.byte) << c.name;
        EXPECT_EQ(r.fault.what, c.what) << c.name;
    }
}

// However the worked example is cut short, the cut is reported; none reads past the buffer.
TEST(ImageReader, EveryCutOfTheWorkedExampleFails) {
    // Cuts below 33 bytes break the header or a block. From 33 to 37 an entry's offset lies past
    // what is left of the messages; at 37 the file still ends in a NUL, so only message 2's offset
    // 4 against 4 bytes gives it away. At 38 and 39 the last text has no NUL.
    for (std::size_t n = 0; n < WORKED.size(); ++n) EXPECT_FALSE(Read(WORKED.substr(0, n)).ok) << n;
}

}  // namespace
