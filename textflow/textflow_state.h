// The state of one formatter run, reached by reference from every phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "textflow_io.h"

// A scenario line is read in pieces of at most this many bytes.
constexpr size_t kLineMax = 1023;

// The output of one line or box. It grows (and never shrinks) only when a box needs more room,
// so nothing is ever cut; its bytes may include NUL. They lie in `owned`, or in room that the
// output's buffer lends (see start_text).
struct TextBuffer {
    char* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    std::unique_ptr<char[]> owned;
    size_t ownedCapacity = 0;
};

// Makes room for `needed` bytes in `owned`, keeping the bytes so far.
void grow_text(TextBuffer& text, size_t needed);

inline void append_text(TextBuffer& text, const char* from, size_t count) {
    if (text.size + count > text.capacity) grow_text(text, text.size + count);
    std::memcpy(text.bytes + text.size, from, count);
    text.size += count;
}

inline void append_byte(TextBuffer& text, char byte) {
    if (text.size == text.capacity) grow_text(text, text.size + 1);
    text.bytes[text.size++] = byte;
}

inline void set_text(TextBuffer& text, const char* from, size_t count) {
    text.size = 0;
    append_text(text, from, count);
}

// The header of the next message, kept ready as text: after each message its number is counted
// up in the decimal digits themselves, so no header is formatted from a number in the run.
struct MessageHeader {
    int64_t number = 0;  // the number the text holds
    char text[64] = {};
    size_t size = 0;     // 0: not built yet
    size_t padded = 0;   // where the five-digit field starts (its digits end before the colon)
    size_t plain = 0;    // where the digits in "// MES(" start (they end before the ")")
    size_t digits = 0;   // the count of digits of the number
};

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
    // The layout's shortcuts over runs of two-byte characters; unit tests turn them off to check
    // them against the ordinary steps, one character at a time.
    bool wideRuns = true;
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

// Builds the header of `number` from scratch, and counts a built header up by one.
void build_header(MessageHeader& header, int64_t number);
// The part of count_header_up for a last digit 9, or a number below 0.
void count_header_up_carrying(MessageHeader& header);

// Nine times in ten only the last digit of each field changes; that much is inline, as every
// message counts up.
inline void count_header_up(MessageHeader& header) {
    char& lastPlain = header.text[header.plain + header.digits - 1];
    if (header.number < 0 || lastPlain == '9') return count_header_up_carrying(header);
    ++lastPlain;
    ++header.text[header.plain - 11];  // the last of the padded digits, before ":\r\n// MES("
    ++header.number;
}

// Writes the header of the next message, the first being message 1, and counts it up; false when
// the write failed.
inline bool write_next_header(FormatterState& st) {
    if (st.header.size == 0) build_header(st.header, 1);
    bool written = write_bytes_of_array(st.outputStream, st.header.text, st.header.size);
    count_header_up(st.header);
    return written;
}

// Classifies the current line and produces its output; false when a write failed.
bool format_line(FormatterState& st);

// Whether the two bytes at `at` are one two-byte character, by the layout's table of byte pairs.
bool char_pair_at(const unsigned char* at);

// Lay out the text of a speaker or narration line starting at `start`; false when a write failed.
bool wrap_speaker_line(FormatterState& st, size_t start);
bool wrap_narration_line(FormatterState& st, size_t start);
