// Checks every Shift-JIS byte literal in the sources against the readable text written beside it.
//
// A line that carries such a literal ends with a marker comment, "sjis:" after the slashes, and the
// text as it reads, with the C escapes \n, \t, \r, \\ and \" where the literal has them:
//
//   "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x8f\x49\x97\xb9\n"  // sjis: 読み込み終了\n
//
// The string literals on the line before the marker are joined, as the compiler joins them, and
// must equal the text converted from UTF-8 to code page 932. Usage: sjis_literals DIR...

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char kMarker[] = "// sjis" ": ";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one escape at text[i] (just after the backslash); advances i past it.
void decode_escape(const std::string& text, size_t& i, std::string& out) {
    char c = text[i++];
    switch (c) {
        case 'n': out += '\n'; return;
        case 't': out += '\t'; return;
        case 'r': out += '\r'; return;
        case '0': out += '\0'; return;
        case 'x': {
            int value = 0;
            while (i < text.size() && hex_digit(text[i]) >= 0) value = value * 16 + hex_digit(text[i++]);
            out += static_cast<char>(value);
            return;
        }
        default: out += c; return;
    }
}

// Where the marker stands outside any string literal of the line, or npos.
size_t marker_position(const std::string& line) {
    bool inside = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inside) {
            if (c == '\\') ++i;
            else if (c == '"') inside = false;
        } else if (c == '"') {
            inside = true;
        } else if (c == '\'') {
            i += (i + 1 < line.size() && line[i + 1] == '\\') ? 3 : 2;
        } else if (line.compare(i, sizeof kMarker - 1, kMarker) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// Joins the string literals in code (the part of the line before the marker).
std::string literal_bytes(const std::string& code) {
    std::string out;
    bool inside = false;
    for (size_t i = 0; i < code.size();) {
        char c = code[i++];
        if (!inside) {
            if (c == '"') inside = true;
            if (c == '\'' && i + 1 < code.size()) i += code[i] == '\\' ? 3 : 2;  // skip '"'
        } else if (c == '"') {
            inside = false;
        } else if (c == '\\' && i < code.size()) {
            decode_escape(code, i, out);
        } else {
            out += c;
        }
    }
    return out;
}

std::string readable_bytes(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i++];
        if (c == '\\' && i < text.size())
            decode_escape(text, i, out);
        else
            out += c;
    }
    return out;
}

bool to_cp932(const std::string& utf8, std::string& out) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string in = utf8;
    out.assign(in.size() * 2 + 16, '\0');
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - dst_left);
    return true;
}

std::string hex(const std::string& bytes) {
    std::string out;
    char cell[4];
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%02x ", b);
        out += cell;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int checked = 0, failed = 0;
    for (int a = 1; a < argc; ++a) {
        if (!fs::exists(argv[a])) continue;
        for (const auto& entry : fs::recursive_directory_iterator(argv[a])) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                size_t at = marker_position(line);
                if (at == std::string::npos) continue;
                ++checked;
                std::string expected;
                std::string actual = literal_bytes(line.substr(0, at));
                std::string text = line.substr(at + sizeof kMarker - 1);
                if (!to_cp932(readable_bytes(text), expected) || expected != actual) {
                    ++failed;
                    std::cerr << entry.path().string() << ":" << number << ": literal "
                              << hex(actual) << "\n  but text converts to " << hex(expected)
                              << "\n";
                }
            }
        }
    }
    std::cout << checked << " Shift-JIS literals checked, " << failed << " wrong\n";
    return failed == 0 ? 0 : 1;
}
