// A file read whole into large pages holds the bytes that a read into ordinary memory holds, about
// the size from which large pages are asked for, and a file that cannot be read fails alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "chaincheck_io.h"
#include "scratch_dir.h"

TEST(FileBuffer, WholeFileSameBytesBothWays) {
    const std::string name = (scratch_dir() / "buffer.scr").string();
    std::mt19937 rng(7);
    static const size_t kSizes[] = {0, 1, 4096, kLargePage - 2, kLargePage - 1, kLargePage, kLargePage + 1,
                                    3 * kLargePage + 17};
    for (size_t size : kSizes) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        std::ofstream(name, std::ios::binary) << bytes;
        for (bool largePages : {false, true}) {
            FileBuffer data;
            size_t got = 0;
            ASSERT_TRUE(read_whole_file(name, largePages, data, got)) << size;
            EXPECT_EQ(std::string_view(data.get(), got), bytes) << size << (largePages ? " in large pages" : "");
        }
    }
}

TEST(FileBuffer, UnreadableFilesFailBothWays) {
    const std::filesystem::path dir = scratch_dir() / "buffer_dir";
    std::filesystem::create_directories(dir);
    for (const std::string& name : {dir.string(), (scratch_dir() / "buffer_missing.scr").string()}) {
        for (bool largePages : {false, true}) {
            FileBuffer data;
            size_t got = 0;
            EXPECT_FALSE(read_whole_file(name, largePages, data, got)) << name;
        }
    }
}
