/*
 * Guards against output that grows far faster than its input. One image under 64 KB is built so
 * that arguments and index entries keep pointing at the same long texts. It is then listed in each
 * form, and the output must stay under 4 MB and name a shared message instead of repeating it.
 */
#include "image_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chainpeek_test_support.h"

namespace {

// An image made to repeat what the listing shows: 600 records of 15 arguments that all equal the
// offset of one 8000-byte pool string, and 4000 index entries sharing one 8000-byte message.
std::string repeating_image() {
    std::string code;
    for (int r = 0; r < 600; ++r) {
        // Count 15, value 1 and no reference flags, so every zero argument equals the pool
        // string's offset and can be shown as a guess. Shown whole, 9000 guesses of 8000 bytes
        // would make 72 MB.
        code += word16(0xF001) + word16(0);
        for (int a = 0; a < 15; ++a) code += word16(0);
    }
    std::string pool = std::string(8000, 'p') + '\0';
    std::string index;
    for (int m = 0; m < 4000; ++m) index += word16(0);
    std::string messages = std::string(4000, '\x88') + std::string(4000, '\xa4') + '\0';
    return word16(static_cast<unsigned>(code.size())) + word16(static_cast<unsigned>(pool.size())) +
           word16(static_cast<unsigned>(index.size())) + code + pool + index + messages;
}

std::string listed(const std::string& file, Form form) {
    std::vector<unsigned char> bytes(file.begin(), file.end());
    Image image;
    Fault fault;
    EXPECT_TRUE(read_image(bytes.data(), bytes.size(), image, fault)) << fault.what;
    CaughtRun run("", form);
    if (form == Form::json)
        image_json(run.state, image);
    else
        list_image(run.state, image);
    EXPECT_EQ(run.err(), "");
    return run.out();
}

TEST(ImageListing, RepeatedGuessesAndSharedTextsStaySmall) {
    const std::string file = repeating_image();
    // The file is 6 + 20400 + 8001 + 8000 + 8001 = 44408 bytes, and each block size fits its
    // 16-bit header word.
    ASSERT_LT(file.size(), 65536u);
    const std::size_t limit = 4u << 20;
    const struct {
        Form form;
        const char* shared;  // how message 1 names the text of message 0
    } forms[] = {{Form::raw, "\n    1: at 0, as message 0\n"},
                 {Form::utf8, "\n    1: at 0, as message 0\n"},
                 {Form::json, "\n    {\"number\": 1, \"offset\": 0, \"same_as\": 0},\n"}};
    for (const auto& f : forms) {
        std::string out = listed(file, f.form);
        EXPECT_LT(out.size(), limit) << static_cast<int>(f.form);
        EXPECT_NE(out.find(f.shared), std::string::npos) << static_cast<int>(f.form);
    }
}

}  // namespace
