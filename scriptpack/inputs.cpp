// The list of files a run has opened for reading, kept in the order they were first opened. The
// dependency file lists them, and no output may be written over one of them.
#include "inputs.h"

#include "reader.h"

std::string include_path(const char* name) {
    std::string path = name;
    for (size_t i = 0; i < path.size(); ++i) {
        if (is_sjis_lead(static_cast<unsigned char>(path[i])))
            ++i;  // its trail byte, whatever it is
        else if (path[i] == '\\')
            path[i] = '/';
    }
    return path;
}

void record_input(CompilerState& st, const char* name) {
    if (st.inputSeen.insert(name).second) st.inputNames.push_back(name);
}

bool is_input_file(const CompilerState& st, const char* name) {
    for (const std::string& input : st.inputNames)
        if (same_file(name, input.c_str())) return true;
    return false;
}
