// Helpers for the formatter's unit tests: a compact way to write Shift-JIS text, expected
// messages, and a run of the formatter over a scenario held in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "textflow_driver.h"
#include "textflow_io.h"
#include "scratch_dir.h"

// A line of `length` random bytes of every value, mostly lead and trail bytes, with the bytes of
// `often` mixed in: what the block classifiers are compared on.
inline std::string random_bytes_line(std::mt19937& rng, size_t length, const std::string& often) {
    std::string line(length, ' ');
    for (char& byte : line) {
        unsigned pick = rng() % 16;
        byte = static_cast<char>(pick < 10 ? 0x81 + rng() % 0x7C : pick < 13 ? rng() : often[rng() % often.size()]);
    }
    return line;
}

// Test notation: a-z are the full-width letters Ａ-Ｚ (two bytes each), '.' ',' ']' are the marks
// 。 ， 」, '`' is 、, '_' is the two-byte space, '|' is CR LF; every other byte stands for itself.
inline std::string sj(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') {
            out += '\x82';
            out += static_cast<char>(0x60 + (c - 'a'));
        } else if (c == '.') {
            out += "\x81\x42";
        } else if (c == ',') {
            out += "\x81\x43";
        } else if (c == ']') {
            out += "\x81\x76";
        } else if (c == '`') {
            out += "\x81\x41";
        } else if (c == '_') {
            out += "\x81\x40";
        } else if (c == '|') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

inline std::string header(long long number) {
    char text[64];
    std::snprintf(text, sizeof text, "\r\n%05lld:\r\n// MES(%lld)\r\n", number, number);
    return text;
}

// A message whose box lines are written in test notation, separated by '|'.
inline std::string message(long long number, std::string_view lines) {
    return header(number) + "\"" + sj(lines) + "\"\r\n";
}

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}


inline void write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Letter lines of `size` bytes in all, each ended by CR LF (or a lone LF for one byte): what
// comes before a line that is to straddle a refill of the read buffer.
inline std::vector<std::string> filler(size_t size) {
    std::vector<std::string> lines;
    while (size > 0) {
        size_t length = size > 101 ? 100 : size;
        lines.push_back(length == 1 ? "\n" : std::string(length - 2, 'f') + "\r\n");
        size -= length;
    }
    return lines;
}

// The ways of finding line ends that this processor has, read_line's own first.
inline std::vector<LineEnds> line_ends_at_hand() {
    std::vector<LineEnds> ends{LINE_ENDS_READ_LINE};
    for (LineEnds wider : {LINE_ENDS_32, LINE_ENDS_64})
        if (wider <= widest_line_ends()) ends.push_back(wider);
    return ends;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line;
    return bytes;
}

struct FormatRun {
    std::string output;
    std::string console;
    int status;
};

// Formats `scenario` (raw bytes) through real files in a scratch directory.
inline FormatRun format_bytes(const std::string& scenario) {
    std::filesystem::path dir = scratch_dir();
    std::filesystem::create_directories(dir);
    std::filesystem::path in = dir / "scenario.txt", out = dir / "scenario.mes";
    write_all(in, scenario);
    std::filesystem::remove(out);
    testing::internal::CaptureStdout();
    int status = format_scenario(in.string(), out.string());
    std::string console = testing::internal::GetCapturedStdout();
    return {read_all(out), console, status};
}
