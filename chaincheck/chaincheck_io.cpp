#include "chaincheck_io.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "file_identity.h"

// A directory is refused here: some hosts open one and fail on reading, others fail at once.
bool open_blocks(InputBlocks& in, const std::string& name) {
    in.file = is_directory(name.c_str()) ? nullptr : std::fopen(name.c_str(), "rb");
    in.failed = false;
    return in.file != nullptr;
}

size_t read_block(InputBlocks& in, unsigned char* buffer, size_t size) {
    size_t got = std::fread(buffer, 1, size, in.file);
    if (got == 0 && std::ferror(in.file)) in.failed = true;
    return got;
}

void close_blocks(InputBlocks& in) {
    if (in.file) std::fclose(in.file);
    in.file = nullptr;
}

// Read straight into a buffer sized once from the file's length and never zeroed: zeroing pages
// that the read then fills costs as much as the read. A length that changes meanwhile only costs
// a further growth.
bool read_whole_file(const std::string& name, bool largePages, FileBuffer& data, size_t& size) {
    InputBlocks in;
    if (!open_blocks(in, name)) return false;
    std::error_code error;
    uintmax_t length = std::filesystem::file_size(name, error);
    // One byte more than the length, so that the end is seen by a read that gets nothing.
    size_t capacity = error ? kReadBlock : static_cast<size_t>(length) + 1;
    data = allocate_file_buffer(capacity, largePages);
    size = 0;
    for (;;) {
        if (size == capacity) {
            FileBuffer grown = allocate_file_buffer(2 * capacity, largePages);
            std::memcpy(grown.get(), data.get(), size);
            data = std::move(grown);
            capacity *= 2;
        }
        size_t got = read_block(in, reinterpret_cast<unsigned char*>(data.get() + size), capacity - size);
        if (got == 0) break;
        size += got;
    }
    bool ok = !in.failed;
    close_blocks(in);
    return ok;
}

std::vector<std::string> directory_names(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error);
    if (error) return names;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

bool is_regular_file(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}
