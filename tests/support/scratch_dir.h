// A scratch directory for unit tests that need real files.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

// One directory per test process, since ctest runs the tests of one binary side by side. It is
// removed when the process ends, but not by the forked child of a death test, which shares it.
struct ScratchDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("textchain_unit_" + std::to_string(std::random_device{}()));
#ifdef _WIN32
    bool owner() const { return true; }
#else
    pid_t creator = getpid();
    bool owner() const { return getpid() == creator; }
#endif
    ScratchDir() { std::filesystem::create_directories(path); }
    ~ScratchDir() {
        std::error_code ignored;
        if (owner()) std::filesystem::remove_all(path, ignored);
    }
};

inline const std::filesystem::path& scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}
