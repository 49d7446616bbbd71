// The state of one formatter run, reached by reference from every phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "char_map.h"
#include "line_masks.h"
#include "message_header.h"
#include "text_buffer.h"
#include "textflow_io.h"

// A scenario line is read in pieces of at most this many bytes.
constexpr size_t kLineMax = 1023;
static_assert(kLineMax < kMaskBytes, "a line's masks hold every piece of it");

struct FormatterState {
    InputFile inputStream;
    OutputFile outputStream;
    char lineBuffer[kLineMax + 1 + kLineSlack];
    // The current line: where it lies in the input's buffer, or in lineBuffer when read_line
    // had to copy it.
    const char* line = lineBuffer;
    size_t lineLength = 0;
    // Grows past its reserved size only for a box or name that needs it: nothing is ever cut.
    TextBuffer writeBuffer;
    TextBuffer speakerName;
    MessageHeader header;  // of the next message
    bool blockComment = false;
    // The piece just formatted put a double quote into a message's text, where textbake would
    // end the string. The layout sets it where it places the bytes one by one: every byte of the
    // text but spaces, separators and the line end passes there, a double quote included.
    bool quoteInText = false;
    // The layout's shortcuts (layout_shortcuts.cpp); unit tests turn them off to check them
    // against the ordinary steps, one character at a time.
    bool wideRuns = true;
    // The current line's characters, mapped by the first shortcut that needs them.
    CharMap charMap;
    // Text without name tokens, quotes or separators is laid out a row at a time by its masks
    // (row_fills.cpp); unit tests turn it off as wideRuns.
    bool rowFills = true;
    LineMasks lineMasks;
    // The masks are made 32 bytes at a time where the processor can (line_masks.cpp); unit
    // tests turn it off to check them against the 16-byte blocks.
    bool wideBlocks = true;
    // The driver finds line ends in a window of the input's buffer where the processor can
    // (read_line_windowed); off, it reads every line with read_line.
    bool wideLineEnds = true;
};

// The room the output's buffer must have left for a line's output to be made in it.
constexpr size_t kLentRoom = 4096;

// Starts the output of a line or box empty. When the output's buffer has the room, the output
// is made right where it will be written, so that writing it copies nothing; nothing else may be
// written until then.
inline void start_text(FormatterState& st) {
    OutputFile& out = st.outputStream;
    TextBuffer& text = st.writeBuffer;
    text.size = 0;
    if (!out.failed && kWriteChunk - out.used >= kLentRoom) {
        text.bytes = out.buffer + out.used;
        text.capacity = kWriteChunk - out.used;
    } else {
        text.bytes = text.owned.get();
        text.capacity = text.ownedCapacity;
    }
}

// Writes the output of the line or box; false when the write failed. Output made in the output's
// buffer is only counted in, as write_bytes would have copied it there without a flush.
inline bool write_text(FormatterState& st) {
    OutputFile& out = st.outputStream;
    TextBuffer& text = st.writeBuffer;
    if (text.bytes == out.buffer + out.used) {
        out.used += text.size;
        return true;
    }
    return write_bytes(out, text.bytes, text.size);
}

// Writes the header of the next message, the first being message 1, and counts it up; false when
// the write failed.
inline bool write_next_header(FormatterState& st) {
    if (st.header.size == 0) build_header(st.header, 1);
    bool written = write_bytes_of_array_prefix<32>(st.outputStream, st.header.text, st.header.size);
    count_header_up(st.header);
    return written;
}

// Classifies the current line and produces its output; false when a write failed.
bool format_line(FormatterState& st);

// Lay out the text of a speaker or narration line starting at `start`; false when a write failed.
bool wrap_speaker_line(FormatterState& st, size_t start);
bool wrap_narration_line(FormatterState& st, size_t start);
