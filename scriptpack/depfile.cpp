// The dependency file: one rule naming the image and every file the run read, for the build
// tool that runs scriptpack to know when to run it again.
#include "depfile.h"

#include "diagnostics.h"
#include "inputs.h"

std::string depfile_escape(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == ' ' || c == '#')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

// The names are relative to this run's working directory, which the reader of the file does not
// know; so they are written absolute.
bool depfile_rule(const char* target, const std::vector<std::string>& prerequisites,
                  std::string& rule) {
    std::string name;
    if (!absolute_name(target, name)) return false;
    rule = depfile_escape(name);
    rule += ':';
    for (const std::string& prerequisite : prerequisites) {
        if (!absolute_name(prerequisite.c_str(), name)) return false;
        rule += ' ';
        rule += depfile_escape(name);
    }
    rule += '\n';
    return true;
}

void write_depfile(CompilerState& st, const char* dest, const std::vector<std::string>& ownFiles) {
    const char* path = environment_value(kDepfileVariable);
    if (!path) return;
    bool clash = is_input_file(st, path);
    for (const std::string& own : ownFiles) clash = clash || same_file(path, own.c_str());
    std::string rule;
    if (clash || !depfile_rule(dest, st.inputNames, rule)) report_fatal(st, ERR_FILE_OPEN, path);
    OutFile out;
    if (!out_open(out, path, false)) report_fatal(st, ERR_FILE_OPEN, path);
    bool written = out_write(out, rule.data(), rule.size());
    if (!out_close(out) || !written)
        report_fatal(st, ERR_FILE_WRITE, static_cast<uint16_t>(out.failedByte));
}
