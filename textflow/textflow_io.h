// The formatter's only contact with files: raw binary streams, a buffered line reader and a
// buffered writer whose every failure is reported to the caller.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

constexpr size_t kReadChunk = 131072;
constexpr size_t kWriteChunk = 131072;
// Readable bytes after the end of any line read_line hands back, in the input's buffer and in
// the spare one, so that the layout may copy a row's worth of bytes at once near a line's end.
constexpr size_t kLineSlack = 32;

struct InputFile {
    std::FILE* file = nullptr;
    // Aligned to a cache line: the kernel's copy into an unaligned buffer runs several times slower.
    alignas(64) unsigned char buffer[kReadChunk + kLineSlack];
    size_t pos = 0;
    size_t end = 0;
    int pushedBack = -1;  // one byte handed back by read_line, or -1
    bool failed = false;
    bool atEnd = false;
};

// Where an output's bytes go instead of a file, for a caller that reads the output in memory.
using OutputSink = void (*)(void* context, const char* data, size_t size);

struct OutputFile {
    std::FILE* file = nullptr;
    alignas(64) char buffer[kWriteChunk];  // aligned as the input's
    size_t used = 0;
    bool failed = false;
    // When set, flushed bytes go here and `file` is not used.
    OutputSink sink = nullptr;
    void* sinkContext = nullptr;
};

// Shift-JIS: the bytes that lead a two-byte character, and those that may follow a lead byte.
// The ranges are looked up in a table of byte classes built from them, one load per byte.
constexpr unsigned char kLeadClass = 1;
constexpr unsigned char kTrailClass = 2;

struct ByteClasses {
    unsigned char of[256];
};

constexpr ByteClasses make_byte_classes() {
    ByteClasses classes{};
    for (int c = 0; c < 256; ++c) {
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        bool trail = (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
        classes.of[c] = static_cast<unsigned char>((lead ? kLeadClass : 0) | (trail ? kTrailClass : 0));
    }
    return classes;
}

inline constexpr ByteClasses kByteClasses = make_byte_classes();

constexpr bool is_lead_byte(unsigned char c) { return kByteClasses.of[c] & kLeadClass; }
constexpr bool is_trail_byte(unsigned char c) { return kByteClasses.of[c] & kTrailClass; }
// A lead byte followed by a trail byte: one two-byte character. One test, no branch between.
constexpr bool is_char_pair(unsigned char lead, unsigned char trail) {
    return (kByteClasses.of[lead] & (kByteClasses.of[trail] >> 1)) != 0;
}

// A line as read_line hands it back.
struct Line {
    const char* bytes;
    size_t size;
};

bool open_input(InputFile& in, const std::string& name);
// The part of read_line for a line that does not lie whole in what the buffer holds.
Line read_line_past_buffer(InputFile& in, char* spare, size_t maxBytes);

// Reads up to and including the next LF, at most maxBytes; size 0 at the end of the file or after
// a read error (see in.failed). A piece cut short by maxBytes never ends inside a two-byte
// character or between CR and LF: such a last byte is left for the next call.
// A line that lies whole in the input's buffer is handed back where it lies, valid until the
// next call; any other (one that straddles a refill, a piece of a long line, one that starts with
// a byte left over) is copied into `spare`, which has room for maxBytes + kLineSlack.
// Most lines end before the buffer does: they are only found, and this part is inline.
inline Line read_line(InputFile& in, char* spare, size_t maxBytes) {
    if (in.pushedBack < 0 && in.pos < in.end) {
        const unsigned char* from = in.buffer + in.pos;
        const void* lf = std::memchr(from, '\n', std::min(maxBytes, in.end - in.pos));
        if (lf) {
            size_t size = static_cast<size_t>(static_cast<const unsigned char*>(lf) - from) + 1;
            in.pos += size;
            return {reinterpret_cast<const char*>(from), size};
        }
    }
    return read_line_past_buffer(in, spare, maxBytes);
}

// Most lines end within this many bytes of their start.
constexpr size_t kLineWindow = 256;

// How read_line_windowed looks for a line's end: not at all (read_line does it all), or in the
// window from the line's start, 32 bytes at a time with AVX2 or 64 at a time with AVX-512BW.
enum LineEnds { LINE_ENDS_READ_LINE, LINE_ENDS_32, LINE_ENDS_64 };

// The widest the processor has (with BMI1, checked when the program runs).
LineEnds widest_line_ends();
// Where the first LF lies in the kLineWindow bytes at `from`, or kLineWindow when none does. The
// whole window is compared, and the first word of it that holds an LF is selected without a
// branch, where memchr branches on how far the LF lies, a branch that text with lines of every
// length mispredicts about once a line. Only where widest_line_ends() has them.
size_t line_end_in_window_32(const unsigned char* from);
size_t line_end_in_window_64(const unsigned char* from);

// read_line, finding the LF in the window where the buffer holds one from the line's start and
// the line ends in it: the same lines, as read_line does the rest.
inline Line read_line_windowed(InputFile& in, char* spare, size_t maxBytes, LineEnds ends) {
    if (ends != LINE_ENDS_READ_LINE && in.pushedBack < 0 && in.pos < in.end && in.end - in.pos >= kLineWindow &&
        maxBytes >= kLineWindow) {
        const unsigned char* from = in.buffer + in.pos;
        size_t at = ends == LINE_ENDS_64 ? line_end_in_window_64(from) : line_end_in_window_32(from);
        if (at < kLineWindow) {
            in.pos += at + 1;
            return {reinterpret_cast<const char*>(from), at + 1};
        }
    }
    return read_line(in, spare, maxBytes);
}

void close_input(InputFile& in);

bool open_output(OutputFile& out, const std::string& name);
// The part of write_bytes for bytes that do not fit in the buffer, or after a failure.
bool write_bytes_past_buffer(OutputFile& out, const char* data, size_t size);

// Bytes that fit are only copied to the buffer; this is inline, as it is most of what is written.
inline bool write_bytes(OutputFile& out, const char* data, size_t size) {
    if (out.failed || out.used + size > kWriteChunk) return write_bytes_past_buffer(out, data, size);
    std::memcpy(out.buffer + out.used, data, size);
    out.used += size;
    return true;
}

// write_bytes for the first `size` bytes of an array: when the buffer has room for the whole
// array, all of it is copied, a copy of fixed size that needs no call, and only `size` bytes
// count as written (the rest is written over next).
template <size_t Length>
inline bool write_bytes_of_array(OutputFile& out, const char (&array)[Length], size_t size) {
    if (out.failed || out.used + Length > kWriteChunk) return write_bytes(out, array, size);
    std::memcpy(out.buffer + out.used, array, Length);
    out.used += size;
    return true;
}
// write_bytes_of_array copying only the first `Copy` bytes, when `size` is no more: most headers
// are short.
template <size_t Copy, size_t Length>
inline bool write_bytes_of_array_prefix(OutputFile& out, const char (&array)[Length], size_t size) {
    static_assert(Copy <= Length);
    if (size > Copy || out.failed || out.used + Copy > kWriteChunk) return write_bytes_of_array(out, array, size);
    std::memcpy(out.buffer + out.used, array, Copy);
    out.used += size;
    return true;
}
// Flushes and closes; false when any write or the close itself failed.
bool close_output(OutputFile& out);
