// Buffered file streams with the text-mode rules of this tool chain, the same on every host.
#include "source_io.h"

#include <cstring>

#include "scriptpack_host.h"

namespace {

constexpr size_t kOutBufferSize = 1 << 16;

// Refills the buffer; false at the end of the file or on a read error. In text mode a 0x1A
// ends the input: the fill stops before it, and nothing after it is ever read. The byte after
// the filled ones is set to NUL (see in_span).
bool refill(InFile& in) {
    in.pos = 0;
    in.len = 0;
    in.buffer[0] = 0;
    if (in.ended) return false;
    in.len = std::fread(in.buffer.data(), 1, in.buffer.size() - kInSlack, in.fp);
    in.bytesRead += in.len;
    if (in.len == 0) {
        in.ended = true;
        if (std::ferror(in.fp)) in.readError = true;
        return false;
    }
    if (in.textMode) {
        const void* end = std::memchr(in.buffer.data(), 0x1A, in.len);
        if (end) {
            in.len = static_cast<size_t>(static_cast<const unsigned char*>(end) - in.buffer.data());
            in.ended = true;
            in.endedAtSub = true;
        }
    }
    in.buffer[in.len] = 0;
    return in.len > 0;
}

bool flush(OutFile& out) {
    if (out.failed) return false;
    size_t done = out.len == 0 ? 0 : std::fwrite(out.buffer.data(), 1, out.len, out.fp);
    if (done < out.len) {
        out.failed = true;
        out.failedByte = out.buffer[done];
    }
    out.len = 0;
    return !out.failed;
}

bool attach_output(OutFile& out, std::FILE* fp, bool textMode) {
    out.fp = fp;
    if (!out.fp) return false;
    // Our own buffer decides when bytes go out, so that a short write names the byte it failed on.
    std::setvbuf(out.fp, nullptr, _IONBF, 0);
    out.buffer.resize(kOutBufferSize);
    out.len = 0;
    out.textMode = textMode;
    out.failed = false;
    out.failedByte = -1;
    return true;
}

}  // namespace

bool in_attach(InFile& in, std::FILE* fp, bool textMode, size_t bufferSize) {
    in.fp = fp;
    in.buffer.assign((bufferSize > 0 ? bufferSize : 1) + kInSlack, 0);
    in.pos = in.len = 0;
    in.pushCount = 0;
    in.textMode = textMode;
    in.ended = false;
    in.readError = false;
    in.endedAtSub = false;
    in.bytesRead = 0;
    return fp != nullptr;
}

// A directory is refused here: some hosts open one and fail on reading, others fail at once.
bool in_open(InFile& in, const char* name, bool textMode, size_t bufferSize) {
    std::FILE* fp = is_directory(name) ? nullptr : std::fopen(name, "rb");
    return in_attach(in, fp, textMode, bufferSize);
}

void in_close(InFile& in) {
    if (in.fp) std::fclose(in.fp);
    in.fp = nullptr;
    in.buffer = std::vector<unsigned char>();
}

int in_get_slow(InFile& in) {
    if (in.pos >= in.len && !refill(in)) return kEof;
    int c = in.buffer[in.pos++];
    if (!in.textMode) return c;
    if (c == '\r') {
        if (in.pos >= in.len && !refill(in)) return '\r';
        if (in.buffer[in.pos] == '\n') {
            ++in.pos;
            return '\n';
        }
    }
    return c;
}

bool in_next_chunk(InFile& in, const unsigned char*& data, size_t& count) {
    if (in.pos >= in.len && !refill(in)) return false;
    data = in.buffer.data() + in.pos;
    count = in.len - in.pos;
    in.pos = in.len;
    return true;
}

bool out_open(OutFile& out, const char* name, bool textMode) {
    return attach_output(out, std::fopen(name, "wb"), textMode);
}

bool out_open_locked(OutFile& out, const char* name, bool textMode) {
    return attach_output(out, open_locked(name), textMode);
}

bool out_empty(OutFile& out) { return out.fp && out.len == 0 && truncate_to_empty(out.fp); }

// The buffer goes out whenever fewer than two bytes of room are left before a byte, so that a
// line feed always fits with its CR. Bytes are copied in runs up to that point (and, in text
// mode, up to the next line feed), which sends out exactly the same blocks as byte by byte.
bool out_write(OutFile& out, const void* data, size_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t size = out.buffer.size();
    while (count > 0) {
        if (out.len + 2 > size && !flush(out)) return false;
        if (out.textMode && *bytes == '\n') {
            out.buffer[out.len++] = '\r';
            out.buffer[out.len++] = '\n';
            ++bytes;
            --count;
            continue;
        }
        size_t run = size - 1 - out.len;
        if (run > count) run = count;
        if (out.textMode) {
            const void* lineFeed = std::memchr(bytes, '\n', run);
            if (lineFeed) run = static_cast<size_t>(static_cast<const unsigned char*>(lineFeed) - bytes);
        }
        std::memcpy(out.buffer.data() + out.len, bytes, run);
        out.len += run;
        bytes += run;
        count -= run;
    }
    return !out.failed;
}

bool out_close(OutFile& out) {
    if (!out.fp) return !out.failed;
    bool ok = flush(out);
    if (std::fclose(out.fp) != 0 && ok) {
        out.failed = true;
        out.failedByte = -1;
        ok = false;
    }
    out.fp = nullptr;
    return ok;
}

void out_abandon(OutFile& out) {
    if (!out.fp) return;
    flush(out);
    std::fclose(out.fp);
    out.fp = nullptr;
}

