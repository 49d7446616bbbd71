// A mapped file shows the bytes a read gets, about the page size and with the bytes text mode
// and the tokenizer treat apart; what cannot be mapped maps nothing, for the read to decide.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "chaincheck_io.h"
#include "file_map.h"
#include "scratch_dir.h"

TEST(FileMap, SameBytesAsARead) {
    const std::string name = (scratch_dir() / "mapped.bin").string();
    std::mt19937 rng(5);
    static const size_t kSizes[] = {1, 2, 4095, 4096, 4097, 65535, 65536, 65537, 200000};
    for (size_t size : kSizes) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = "\r\n\x1a\0\x5c\x83\"/*a"[rng() % 10];
        std::ofstream(name, std::ios::binary) << bytes;
        std::unique_ptr<char[]> data;
        size_t got = 0;
        ASSERT_TRUE(read_whole_file(name, data, got));
        FileMapping mapping;
        ASSERT_TRUE(map_file(name, mapping)) << size;
        EXPECT_EQ(std::string_view(mapping.data, mapping.size), std::string_view(data.get(), got)) << size;
        EXPECT_EQ(mapping.size, size);
        unmap_file(mapping);
        EXPECT_EQ(mapping.data, nullptr);
        EXPECT_EQ(mapping.size, 0u);
    }
}

TEST(FileMap, NothingMappedWhereAReadMustDecide) {
    const std::filesystem::path dir = scratch_dir() / "map_dir";
    std::filesystem::create_directories(dir);
    const std::string empty = (scratch_dir() / "map_empty.bin").string();
    std::ofstream(empty, std::ios::binary).flush();
    const std::string names[] = {dir.string(), empty, (scratch_dir() / "map_missing.bin").string()};
    for (const std::string& name : names) {
        FileMapping mapping;
        EXPECT_FALSE(map_file(name, mapping)) << name;
        EXPECT_EQ(mapping.data, nullptr) << name;
        EXPECT_EQ(mapping.size, 0u) << name;
    }
}
