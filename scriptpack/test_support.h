// Helpers for the unit tests: a source file made from bytes, read through the real file layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "scopes.h"
#include "state.h"

// One scratch directory per test process, since ctest runs the tests of this binary side by
// side; removed when the process ends, but not by the forked child of a death test, which shares it.
struct ScratchDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("scriptpack_test_" + std::to_string(std::random_device{}()));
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

inline std::string temp_path(const std::string& name) { return (scratch_dir() / name).string(); }

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Opens the bytes as a text-mode source.
inline void open_source(InFile& in, const std::string& bytes, const std::string& name = "src") {
    std::string path = temp_path(name);
    write_bytes(path, bytes);
    ASSERT_TRUE(in_open(in, path.c_str(), true));
}

struct TestState {
    CompilerState st;
    char token[kTokenBufferSize];
    char value[kTokenBufferSize];
    TestState() {
        st.tokenText = token;
        st.valueText = value;
        st.sourceName = "test.scr";
        st.lineNumber = 1;
        st.passNumber = 1;
    }
    ~TestState() { arena_release(st); }
};
