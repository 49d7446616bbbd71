#include "textflow_io.h"

#include <cstring>

#include "file_identity.h"
#include "raw_write.h"

// A directory is refused here: some hosts open one and fail on reading, others fail at once.
bool open_input(InputFile& in, const std::string& name) {
    in.file = is_directory(name.c_str()) ? nullptr : std::fopen(name.c_str(), "rb");
    in.pos = in.end = 0;
    in.pushedBack = -1;
    in.failed = in.atEnd = false;
    return in.file != nullptr;
}

static bool fill_input(InputFile& in) {
    if (in.failed || in.atEnd) return false;
    in.pos = 0;
    in.end = std::fread(in.buffer, 1, kReadChunk, in.file);
    if (in.end > 0) return true;
    if (std::ferror(in.file))
        in.failed = true;
    else
        in.atEnd = true;
    return false;
}

// The next byte without consuming it, or -1.
static int peek_byte(InputFile& in) {
    if (in.pushedBack >= 0) return in.pushedBack;
    if (in.pos == in.end && !fill_input(in)) return -1;
    return in.buffer[in.pos];
}

// Where the last character of a piece starts, walking from its first byte (a piece always begins
// on a character).
static size_t last_char_start(const char* line, size_t size) {
    size_t at = 0, start = 0;
    while (at < size) {
        start = at;
        bool pair = at + 1 < size && is_lead_byte(line[at]) && is_trail_byte(line[at + 1]);
        at += pair ? 2 : 1;
    }
    return start;
}

// A piece that filled up must not split CR LF or a lead byte from its trail byte.
static size_t trim_piece(InputFile& in, char* line, size_t size) {
    int next = peek_byte(in);
    if (next < 0 || size < 2) return size;
    unsigned char last = line[size - 1];
    bool splitsLineEnd = last == '\r' && next == '\n';
    bool splitsChar = is_lead_byte(last) && is_trail_byte(next) && last_char_start(line, size) == size - 1;
    if (!splitsLineEnd && !splitsChar) return size;
    in.pushedBack = last;
    return size - 1;
}

// read_line for a line that is copied: it may straddle refills and start with a byte left over.
static size_t copy_line(InputFile& in, char* line, size_t maxBytes) {
    size_t size = 0;
    if (in.pushedBack >= 0 && maxBytes > 0) {
        line[size++] = static_cast<char>(in.pushedBack);
        in.pushedBack = -1;
    }
    while (size < maxBytes) {
        if (in.pos == in.end && !fill_input(in)) break;
        size_t take = std::min(maxBytes - size, in.end - in.pos);
        const unsigned char* from = in.buffer + in.pos;
        const void* lf = std::memchr(from, '\n', take);
        if (lf) take = static_cast<const unsigned char*>(lf) - from + 1;
        std::memcpy(line + size, from, take);
        size += take;
        in.pos += take;
        if (lf) return size;
    }
    if (in.failed) return 0;
    if (size == maxBytes) return trim_piece(in, line, size);
    return size;
}

Line read_line_past_buffer(InputFile& in, char* spare, size_t maxBytes) {
    // A line that starts a block lies whole in the buffer once the block is read.
    if (in.pos == in.end && fill_input(in)) return read_line(in, spare, maxBytes);
    return {spare, copy_line(in, spare, maxBytes)};
}

void close_input(InputFile& in) {
    if (in.file) std::fclose(in.file);
    in.file = nullptr;
}

bool open_output(OutputFile& out, const std::string& name) {
    out.file = std::fopen(name.c_str(), "wb");
    out.used = 0;
    out.failed = false;
    return out.file != nullptr;
}

// Writes straight to the stream's descriptor: the stream's own small buffer would split every
// block into a write that fills it and one for the rest. Nothing is ever written through the
// stream itself, so it holds nothing that could come out of order.
static bool write_out(OutputFile& out, const char* data, size_t size) {
    if (!out.sink) return raw_write_all(out.file, data, size);
    out.sink(out.sinkContext, data, size);
    return true;
}

static bool flush_output(OutputFile& out) {
    if (out.failed) return false;
    if (out.used > 0 && !write_out(out, out.buffer, out.used)) out.failed = true;
    out.used = 0;
    return !out.failed;
}

bool write_bytes_past_buffer(OutputFile& out, const char* data, size_t size) {
    if (out.failed) return false;
    if (out.used + size > kWriteChunk) {
        if (!flush_output(out)) return false;
        if (size > kWriteChunk) {
            if (!write_out(out, data, size)) out.failed = true;
            return !out.failed;
        }
    }
    std::memcpy(out.buffer + out.used, data, size);
    out.used += size;
    return true;
}

bool close_output(OutputFile& out) {
    if (!out.file) return !out.failed;
    bool flushed = flush_output(out);
    bool closed = std::fclose(out.file) == 0;
    out.file = nullptr;
    if (!closed) out.failed = true;
    return flushed && closed;
}

