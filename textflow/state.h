// The state of one formatter run, reached by reference from every phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_io.h"

// A scenario line is read in pieces of at most this many bytes.
constexpr size_t kLineMax = 1023;

struct FormatterState {
    InputFile inputStream;
    OutputFile outputStream;
    char lineBuffer[kLineMax + 1];
    size_t lineLength = 0;
    // Grows past its reserved size only for a box or name that needs it: nothing is ever cut.
    std::string writeBuffer;
    std::string speakerName;
    int64_t nextNumber = 1;
    bool blockComment = false;
};

// Writes the header of message `number`; false when the write failed.
bool write_message_header(OutputFile& out, int64_t number);

// Classifies lineBuffer and produces its output; false when a write failed.
bool format_line(FormatterState& st);

// Lay out the text of a speaker or narration line starting at `start`; false when a write failed.
bool wrap_speaker_line(FormatterState& st, size_t start);
bool wrap_narration_line(FormatterState& st, size_t start);
