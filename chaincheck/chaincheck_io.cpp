#include "chaincheck_io.h"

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

bool read_whole_file(const std::string& name, std::string& bytes) {
    InputBlocks in;
    if (!open_blocks(in, name)) return false;
    bytes.clear();
    unsigned char block[kReadBlock];
    for (;;) {
        size_t got = read_block(in, block, sizeof block);
        if (got == 0) break;
        bytes.append(reinterpret_cast<const char*>(block), got);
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
