// Runs one end-to-end case: a folder of input files, the commands to run on them, and the exact
// bytes every output must have.
//
//   case_runner --prog NAME=PATH ... CASE_DIR
//
// A case folder holds:
//   cmd      one command a line: a program NAME, then its arguments separated by single spaces;
//            "" stands for an empty argument
//   in/      files copied into a fresh working directory before the first command
//   out/     files that must exist in the working directory afterwards, byte for byte
//   absent   names (one a line) that must not exist in the working directory afterwards
//   stdout   what the commands print on standard output, all together (missing: nothing)
//   stderr   the same for standard error
//   status   the exit status of each command, separated by blanks (missing: all 0)
//   env      environment variables set for every command, one NAME=VALUE a line (VALUE may be
//            empty); a relative path in a value is relative to the working directory, since
//            every command runs there
// An expected file in out/ that holds "@WORK@/" is compared after the working directory as the
// program sees it (on Linux, or as the Windows program under wine sees it) followed by its path
// separator has been replaced by "@WORK@/" in the actual file: for outputs that hold absolute
// names.
// The working directory is removed when the case passes and kept for inspection when it fails.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

std::string read_or_empty(const fs::path& path) {
    std::string text;
    read_file(path, text);
    return text;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        std::string word = line.substr(start, end - start);
        words.push_back(word == "\"\"" ? std::string() : word);
        start = end + 1;
    }
    return words;
}

std::string shell_quote(const std::string& word) {
#ifdef _WIN32
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
#else
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
#endif
}

int run_command(const std::string& command) {
    int raw = std::system(command.c_str());
#ifdef _WIN32
    return raw;
#else
    if (raw == -1) return -1;
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    return 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
#endif
}

std::string hex_window(const std::string& bytes, size_t at) {
    std::ostringstream out;
    size_t from = at >= 8 ? at - 8 : 0;
    size_t to = std::min(bytes.size(), at + 8);
    char cell[4];
    for (size_t i = from; i < to; ++i) {
        std::snprintf(cell, sizeof cell, "%02x", static_cast<unsigned char>(bytes[i]));
        out << (i == at ? "[" : " ") << cell << (i == at ? "]" : "");
    }
    return out.str();
}

// Reports the first difference between two byte strings; returns true when they are equal.
bool same_bytes(const std::string& what, const std::string& expected, const std::string& actual) {
    if (expected == actual) return true;
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    std::cerr << "MISMATCH " << what << ": expected " << expected.size() << " bytes, got "
              << actual.size() << "; first difference at offset " << at << "\n"
              << "  expected:" << hex_window(expected, at) << "\n"
              << "  actual:  " << hex_window(actual, at) << "\n";
    return false;
}

void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

// Sets the variables of the env file; false when a line is not NAME=VALUE.
bool apply_env_file(const fs::path& path) {
    for (const std::string& line : split_lines(read_or_empty(path))) {
        if (line.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::cerr << "env: not NAME=VALUE: " << line << "\n";
            return false;
        }
        set_environment(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// The working directory as a program prints it: a Linux one gets the physical path, a Windows
// one under wine the same path on drive Z: with backslashes.
void mark_working_directory(std::string& text, const fs::path& work) {
    std::string posix = fs::canonical(work).generic_string();
    std::string wine = "Z:" + posix;
    for (char& c : wine)
        if (c == '/') c = '\\';
    replace_all(text, posix + "/", "@WORK@/");
    replace_all(text, wine + "\\", "@WORK@/");
}

fs::path fresh_directory() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
        fs::path dir = fs::temp_directory_path() / ("textchain-case-" + std::to_string(random()));
        if (fs::create_directory(dir)) return dir;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> programs;
    fs::path case_dir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--prog" && i + 1 < argc) {
            std::string mapping = argv[++i];
            size_t eq = mapping.find('=');
            programs[mapping.substr(0, eq)] = mapping.substr(eq + 1);
        } else {
            case_dir = arg;
        }
    }
    std::string cmd_text;
    if (case_dir.empty() || !read_file(case_dir / "cmd", cmd_text)) {
        std::cerr << "usage: case_runner --prog NAME=PATH ... CASE_DIR (with a cmd file)\n";
        return 2;
    }

    fs::path root = fresh_directory();
    fs::path work = root / "work";
    fs::create_directory(work);
    if (fs::exists(case_dir / "in")) fs::copy(case_dir / "in", work, fs::copy_options::recursive);

    if (!apply_env_file(case_dir / "env")) return 2;

    std::vector<int> statuses;
    for (const std::string& line : split_lines(cmd_text)) {
        if (line.empty()) continue;
        std::vector<std::string> words = split_words(line);
        auto program = programs.find(words[0]);
        if (program == programs.end()) {
            std::cerr << "unknown program in cmd: " << words[0] << "\n";
            return 2;
        }
        std::string command = "cd " + shell_quote(work.string()) + " && " +
                              shell_quote(fs::absolute(program->second).string());
        for (size_t w = 1; w < words.size(); ++w) command += " " + shell_quote(words[w]);
        command += " >>" + shell_quote((root / "stdout").string());
        command += " 2>>" + shell_quote((root / "stderr").string());
        command += " <" + shell_quote((root / "stdin").string());
        std::ofstream(root / "stdin").close();
        statuses.push_back(run_command(command));
    }

    bool ok = true;
    std::vector<int> expected_statuses(statuses.size(), 0);
    std::istringstream status_text(read_or_empty(case_dir / "status"));
    for (int& status : expected_statuses) status_text >> status;
    for (size_t i = 0; i < statuses.size(); ++i) {
        if (statuses[i] != expected_statuses[i]) {
            std::cerr << "MISMATCH exit status of command " << i + 1 << ": expected "
                      << expected_statuses[i] << ", got " << statuses[i] << "\n";
            ok = false;
        }
    }
    ok &= same_bytes("stdout", read_or_empty(case_dir / "stdout"), read_or_empty(root / "stdout"));
    ok &= same_bytes("stderr", read_or_empty(case_dir / "stderr"), read_or_empty(root / "stderr"));

    if (fs::exists(case_dir / "out")) {
        for (const auto& entry : fs::recursive_directory_iterator(case_dir / "out")) {
            if (!entry.is_regular_file()) continue;
            fs::path name = fs::relative(entry.path(), case_dir / "out");
            std::string expected = read_or_empty(entry.path());
            std::string actual;
            if (!read_file(work / name, actual)) {
                std::cerr << "MISSING output file " << name.string() << "\n";
                ok = false;
                continue;
            }
            if (expected.find("@WORK@/") != std::string::npos) mark_working_directory(actual, work);
            ok &= same_bytes(name.string(), expected, actual);
        }
    }
    for (const std::string& name : split_lines(read_or_empty(case_dir / "absent"))) {
        if (!name.empty() && fs::exists(work / name)) {
            std::cerr << "UNEXPECTED file " << name << " exists\n";
            ok = false;
        }
    }

    if (ok) {
        fs::remove_all(root);
        return 0;
    }
    std::cerr << "case " << case_dir.string() << " failed; working directory kept in "
              << root.string() << "\n";
    return 1;
}
