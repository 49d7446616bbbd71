// Guards every program applies to the names it is given, before it opens a file.
#pragma once

#include <filesystem>
#include <system_error>

// True when both names exist and are one file (the same name, a link, another path to it):
// writing one would lose the other before it is read.
inline bool same_file(const char* a, const char* b) {
    std::error_code error;
    if (!std::filesystem::exists(a, error) || !std::filesystem::exists(b, error)) return false;
    bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
}

// A directory is refused before it is opened: some hosts open one and fail on reading, others
// fail at once.
inline bool is_directory(const char* name) {
    std::error_code error;
    return std::filesystem::is_directory(name, error);
}
