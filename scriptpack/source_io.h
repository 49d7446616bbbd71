// The file layer: buffered input with our own text-mode translation and two bytes of push-back,
// buffered output with checked writes. What else differs between hosts is in scriptpack_host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int kEof = -1;

struct InFile {
    std::FILE* fp = nullptr;
    std::vector<unsigned char> buffer;
    size_t pos = 0;
    size_t len = 0;
    int pushed[2] = {0, 0};
    int pushCount = 0;
    bool textMode = false;
    bool ended = false;      // raw end reached, or 0x1A met in text mode
    bool readError = false;  // the end came from a failed read
    bool endedAtSub = false;            // the end was a 0x1A in text mode
    unsigned long long bytesRead = 0;  // raw bytes taken from the file so far
};

struct OutFile {
    std::FILE* fp = nullptr;
    std::vector<unsigned char> buffer;
    size_t len = 0;
    bool textMode = false;
    bool failed = false;
    int failedByte = -1;  // first byte that did not reach the file; -1 when the close failed
};

constexpr size_t kInBufferSize = 1 << 16;
// Room after the last byte of a fill: a NUL, then bytes a scan may read past it (see in_span).
constexpr size_t kInSlack = 16;

// bufferSize is the most one fill reads; tests make it small to put buffer ends anywhere.
bool in_open(InFile& in, const char* name, bool textMode, size_t bufferSize = kInBufferSize);
bool in_attach(InFile& in, std::FILE* fp, bool textMode, size_t bufferSize = kInBufferSize);
void in_close(InFile& in);
int in_get_slow(InFile& in);
// Next block of raw bytes, for copying a binary file; false at the end or on a read error.
bool in_next_chunk(InFile& in, const unsigned char*& data, size_t& count);

// Next byte (0..255) or kEof; in text mode CR LF comes as "\n" and 0x1A ends the input. A
// text-mode buffer never holds 0x1A: each fill ends before the first one.
inline int in_get(InFile& in) {
    if (in.pushCount > 0) return in.pushed[--in.pushCount];
    if (in.pos < in.len) {
        int c = in.buffer[in.pos];
        if (c != '\r' || !in.textMode) {
            ++in.pos;
            return c;
        }
    }
    return in_get_slow(in);
}

// The buffered bytes that in_get would deliver next, for a scan that takes many bytes at once;
// empty while bytes are pushed back, or when the buffer is used up (in_get refills it). In text
// mode the bytes hold no 0x1A but are otherwise untranslated: a scan that meets a CR which may
// start a CR LF pair leaves it to in_get. Unless bytes are pushed back, the byte at end is a NUL
// that is no part of the input, so a scan may look one byte ahead, or run to a byte that stops
// it, without testing for the end first; and the kInSlack bytes from end on may be read (only
// the first has a known value), so that a short run is copied in one move of fixed size.
// in_consume_to then moves past what the scan took.
struct InSpan {
    const unsigned char* begin;
    const unsigned char* end;
};

inline InSpan in_span(const InFile& in) {
    const unsigned char* next = in.buffer.data() + in.pos;
    if (in.pushCount > 0) return {next, next};
    return {next, in.buffer.data() + in.len};
}

inline void in_consume_to(InFile& in, const unsigned char* to) {
    in.pos = static_cast<size_t>(to - in.buffer.data());
}

// Plain push-back; the reader never needs more than two bytes in a row. A byte that is the one
// just before the read position, and reads again as itself (any byte but CR), is pushed back by
// stepping back over it, so that scans of the buffer (in_span) go on without a pause.
inline void in_unget(InFile& in, int c) {
    if (c == kEof) return;
    if (in.pushCount == 0 && in.pos > 0 && c != '\r' && in.buffer[in.pos - 1] == c) {
        --in.pos;
        return;
    }
    if (in.pushCount < 2) in.pushed[in.pushCount++] = c;
}

bool out_open(OutFile& out, const char* name, bool textMode);
// Opens a file for writing like out_open but without emptying it, and waits until this process
// holds the file's exclusive lock, which lasts until the file is closed or the process ends.
bool out_open_locked(OutFile& out, const char* name, bool textMode);
// Empties a file opened by out_open_locked, before anything is written to it.
bool out_empty(OutFile& out);
bool out_write(OutFile& out, const void* data, size_t count);
bool out_close(OutFile& out);
// Writes what is buffered and closes, ignoring failures: used on the way out after a fatal error.
void out_abandon(OutFile& out);
