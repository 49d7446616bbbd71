// Helpers for the unit tests: a source file made from bytes, read through the real file layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "scopes.h"
#include "scratch_dir.h"
#include "scriptpack_state.h"

inline std::string temp_path(const std::string& name) { return (scratch_dir() / name).string(); }

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Opens the bytes as a text-mode source, read bufferSize bytes at a time.
inline void open_source(InFile& in, const std::string& bytes, const std::string& name = "src",
                        size_t bufferSize = kInBufferSize) {
    std::string path = temp_path(name);
    write_bytes(path, bytes);
    ASSERT_TRUE(in_open(in, path.c_str(), true, bufferSize));
}

// In a death test's child, before the call that is to end the run: standard output, where the
// reports go, goes to standard error instead, where EXPECT_EXIT matches them.
inline void console_to_stderr() {
    std::fflush(stdout);
#ifdef _WIN32
    _dup2(2, 1);
#else
    dup2(2, 1);
#endif
}

// The start of a report made by a TestState in pass 1, as a death test's pattern.
constexpr const char* kReportOnLine1 = "Error test\\.scr 1: p\\(1\\)\t";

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
