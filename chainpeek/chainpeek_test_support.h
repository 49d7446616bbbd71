// Helpers for the unit tests: files made from bytes, and a run whose output and messages are
// caught in temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "scratch_dir.h"
#include "chainpeek_state.h"

inline std::string temp_path(const std::string& name) { return (scratch_dir() / name).string(); }

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string word16(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

inline std::string word32(std::uint32_t v) {
    return word16(v & 0xFFFF) + word16(v >> 16);
}

// A message table: the count, the entries given (all others 0), then the string data.
inline std::string table_bytes(const std::map<std::uint32_t, std::uint32_t>& entries, const std::string& data,
                               std::uint32_t count = 10000) {
    std::string bytes = word32(count);
    for (std::uint32_t k = 0; k < 10000; ++k) {
        auto it = entries.find(k);
        bytes += word32(it == entries.end() ? 0 : it->second);
    }
    return bytes + data;
}

inline std::string read_back(std::FILE* file) {
    std::string text;
    std::fflush(file);
    std::rewind(file);
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
    return text;
}

// One run on the file "name" holding bytes; out and err catch what it writes.
struct CaughtRun {
    PeekState state;
    std::string path;
    explicit CaughtRun(const std::string& bytes, Form form = Form::raw, const std::string& name = "peek.bin") {
        path = temp_path(name);
        write_bytes(path, bytes);
        state.file_name = path.c_str();
        state.form = form;
        state.out = std::tmpfile();
        state.err = std::tmpfile();
    }
    ~CaughtRun() {
        std::fclose(state.out);
        std::fclose(state.err);
    }
    CaughtRun(const CaughtRun&) = delete;
    CaughtRun& operator=(const CaughtRun&) = delete;
    std::string out() { return read_back(state.out); }
    // The messages with the file's path replaced by "FILE", so they read the same on every host.
    std::string err() {
        std::string text = read_back(state.err);
        for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "FILE");
        return text;
    }
};
