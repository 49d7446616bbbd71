#include "textflow_io.h"

#include <bit>
#include <cstdint>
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


// The window's words, one bit a byte: an LF's place in the first word that has one, or
// kLineWindow. The word is picked by a count of trailing zeros over the words that have any,
// not by a test of each in turn, which the compiler would make a branch; the last word is picked
// when the others have none, and with none either its trailing zeros make kLineWindow.
constexpr size_t kWindowWords = kLineWindow / 64;
static_assert(kWindowWords * 64 == kLineWindow && kWindowWords <= 32);

static size_t first_line_end(const std::uint64_t (&words)[kWindowWords]) {
    std::uint32_t withLf = std::uint32_t{1} << (kWindowWords - 1);
    for (size_t w = 0; w + 1 < kWindowWords; ++w) withLf |= std::uint32_t{words[w] != 0} << w;
    size_t first = static_cast<size_t>(std::countr_zero(withLf));
    return 64 * first + static_cast<size_t>(std::countr_zero(words[first]));
}

// AVX2, AVX-512BW and BMI1 instructions in these functions only, so that the program runs on any
// x86-64 processor; every load is unaligned, as some hosts' stacks are not aligned for wide
// values.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>

[[gnu::target("avx2,bmi")]] size_t line_end_in_window_32(const unsigned char* from) {
    const __m256i lf = _mm256_set1_epi8('\n');
    std::uint64_t words[kWindowWords];
    for (size_t w = 0; w < kWindowWords; ++w) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64 * w));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64 * w + 32));
        std::uint64_t lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)));
        std::uint64_t highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)));
        words[w] = lowBits | highBits << 32;
    }
    return first_line_end(words);
}

[[gnu::target("avx512bw,bmi")]] size_t line_end_in_window_64(const unsigned char* from) {
    const __m512i lf = _mm512_set1_epi8('\n');
    std::uint64_t words[kWindowWords];
    for (size_t w = 0; w < kWindowWords; ++w)
        words[w] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(from + 64 * w), lf);
    return first_line_end(words);
}

LineEnds widest_line_ends() {
    static const LineEnds widest = !__builtin_cpu_supports("bmi")       ? LINE_ENDS_READ_LINE
                                   : __builtin_cpu_supports("avx512bw") ? LINE_ENDS_64
                                   : __builtin_cpu_supports("avx2")     ? LINE_ENDS_32
                                                                        : LINE_ENDS_READ_LINE;
    return widest;
}
#else
// Never called where widest_line_ends() has neither; the same answer the portable way.
static size_t line_end_by_memchr(const unsigned char* from) {
    const void* lf = std::memchr(from, '\n', kLineWindow);
    return lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - from) : kLineWindow;
}

size_t line_end_in_window_32(const unsigned char* from) { return line_end_by_memchr(from); }
size_t line_end_in_window_64(const unsigned char* from) { return line_end_by_memchr(from); }
LineEnds widest_line_ends() { return LINE_ENDS_READ_LINE; }
#endif
