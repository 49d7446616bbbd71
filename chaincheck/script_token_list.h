// The tokens of a script text as one string, each with its kind, where it starts, whether it was
// closed and its text: what the tests and the fuzz target compare between the fast cut and the
// byte steps.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "script_source.h"

// `chunkCut` and `level`: the token cut ahead from chunks, at that level of sorting bytes.
inline std::string script_token_list(const char* bytes, size_t size, bool fastRuns, bool chunkCut,
                                     ChunkLevel level) {
    ScriptFile file;
    file.name = "t.scr";
    // Exactly the text's bytes, so that a read past them is seen.
    file.data = allocate_file_buffer(size, false);
    if (size) std::memcpy(file.data.get(), bytes, size);
    file.bytes = std::string_view(file.data.get(), size);
    ScriptReader in;
    start_reader(in, file);
    in.fastRuns = fastRuns;
    in.chunkCut = chunkCut;
    in.chunkLevel = level;
    TokenState ts;
    std::string seen;
    for (;;) {
        Token t = next_script_token(in, ts);
        seen += std::to_string(t.kind) + "@" + std::to_string(t.at) + (t.closed ? "" : " open") + " [" +
                std::string(t.text) + "]\n";
        if (t.kind == SCRIPT_EOF) return seen;
    }
}

inline std::string script_token_list(const char* bytes, size_t size, bool fastRuns) {
    return script_token_list(bytes, size, fastRuns, true, CHUNKS_PORTABLE);
}
