// Helpers for the unit tests: a source file made from bytes, read through the real file layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
