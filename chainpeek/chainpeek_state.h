// The one record of a chainpeek run: what to read, how to write it, and whether anything went
// wrong on the way.
#pragma once

#include <cstdio>

enum class Mode { image, table };
enum class Form { raw, utf8, json };  // texts as Shift-JIS bytes, as UTF-8, or one JSON document

struct PeekState {
    Mode mode = Mode::image;
    Form form = Form::raw;
    const char* file_name = "";
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool failed = false;  // something was reported: the exit status is 1
};
