// The checker's contact with files: reading a file in blocks or whole, and the names in a
// directory, for the case of an included file's name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_buffer.h"

constexpr size_t kReadBlock = 65536;

struct InputBlocks {
    std::FILE* file = nullptr;
    bool failed = false;
};

bool open_blocks(InputBlocks& in, const std::string& name);
// The next block into `buffer`; 0 at the end or after a read error (see in.failed).
size_t read_block(InputBlocks& in, unsigned char* buffer, size_t size);
void close_blocks(InputBlocks& in);
// The whole file, its `size` bytes at the start of `data` (with `largePages`, see file_buffer.h);
// false when it cannot be opened or read.
bool read_whole_file(const std::string& name, bool largePages, FileBuffer& data, size_t& size);
// The names in a directory ("" for the current one); empty when it cannot be listed.
std::vector<std::string> directory_names(const std::string& directory);
bool is_regular_file(const std::string& name);
