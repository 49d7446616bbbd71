#include "scanner.h"

#include <algorithm>
#include <cstring>

#include "file_io.h"

namespace {

// Pass 2 only. A chunk produces at most its own size plus one held backslash, so s_data is
// flushed early in that rare case instead of growing.
void produce(BakeState& state, const unsigned char* bytes, std::size_t n) {
    if (n > CHUNK_SIZE - state.s_len) flush_s_data(state);
    if (n > CHUNK_SIZE) {
        write_table(state, bytes, n);
        return;
    }
    std::memcpy(state.s_data + state.s_len, bytes, n);
    state.s_len += n;
}

void produce_line_break(BakeState& state) {
    static const unsigned char cr_lf[2] = {0x0D, 0x0A};
    produce(state, cr_lf, 2);
}

void produce_byte(BakeState& state, unsigned char byte) {
    produce(state, &byte, 1);
}

void open_string(BakeState& state) {
    ScanState& s = state.scan;
    if (state.pass & PASS_INDEX) {
        if (s.message_number < INDEX_SIZE) state.string_index[s.message_number] = s.data_offset;
        ++s.string_count;
    }
    s.in_string = true;
    s.digit_run = 0;
}

// A number above the index has no entry; its strings still go to the string data.
void set_message_number(BakeState& state, std::uint32_t number) {
    state.scan.message_number = number;
    if (number >= INDEX_SIZE) {
        std::fprintf(state.console, "MESSAGE NUMBER %u IS OUT OF RANGE!!\n", static_cast<unsigned>(number));
        state.reported = true;
    }
}

// The bytes that end a skip outside strings and comments: everything else, digits included,
// only ever matters as the digits just before a colon.
struct OutsideStops {
    bool stop[256];
};

constexpr OutsideStops make_outside_stops() {
    OutsideStops stops{};
    for (unsigned char b : {'"', '/', ':'}) stops.stop[b] = true;
    return stops;
}

constexpr OutsideStops OUTSIDE_STOPS = make_outside_stops();

bool is_digit(unsigned char b) { return static_cast<unsigned>(b - '0') < 10; }

struct DigitRun {
    int run;             // digits, at most the last five
    std::uint32_t value; // those digits as a number
};

// The run of digits that ends just before `end`, back to `start` and then on into the digits
// carried from before `start` (digit_run, digit_value).
DigitRun digits_before(const ScanState& s, const unsigned char* c, std::size_t start, std::size_t end) {
    // A marker's five digits, all in this stretch: the usual case, read at once.
    if (end - start >= 5) {
        const unsigned char* d = c + end - 5;
        if (is_digit(d[0]) && is_digit(d[1]) && is_digit(d[2]) && is_digit(d[3]) && is_digit(d[4]))
            return {5, (((d[0] - '0') * 10u + (d[1] - '0')) * 10u + (d[2] - '0')) * 100u +
                           (d[3] - '0') * 10u + (d[4] - '0')};
    }
    std::size_t first = end;
    std::uint32_t value = 0, scale = 1;
    while (first > start && end - first < 5 && is_digit(c[first - 1])) {
        --first;
        value += (c[first] - '0') * scale;
        scale *= 10;
    }
    DigitRun digits{static_cast<int>(end - first), value};
    if (first == start && digits.run < 5) {
        digits.value = (s.digit_value * scale + value) % 100000;
        digits.run = std::min(5, digits.run + s.digit_run);
    }
    return digits;
}

// marker -> DIGIT DIGIT DIGIT DIGIT DIGIT ":"  (the last five digits of a run before the colon)
// Bytes outside are skipped up to the next quote, slash or colon; a colon looks back at the
// digits before it, which is what counting every digit on the way would give.
std::size_t scan_outside(BakeState& state, const unsigned char* c, std::size_t n, std::size_t p) {
    ScanState& s = state.scan;
    const std::size_t start = p;
    while (p < n) {
        while (p < n && !OUTSIDE_STOPS.stop[c[p]]) ++p;
        if (p == n) break;
        unsigned char b = c[p];
        if (b == '"') {
            open_string(state);
            return p + 1;
        }
        if (b == ':') {
            if (state.pass & PASS_INDEX) {
                DigitRun digits = digits_before(s, c, start, p);
                if (digits.run == 5) set_message_number(state, digits.value);
            }
        } else {
            if (p + 1 == n) {
                s.held_slash = true;
                s.digit_run = 0;
                return n;
            }
            if (c[p + 1] == '*' || c[p + 1] == '/') {
                s.comment_state = c[p + 1] == '*' ? 1 : 2;
                s.digit_run = 0;
                return p + 2;
            }
        }
        ++p;
    }
    DigitRun digits = digits_before(s, c, start, n);
    s.digit_run = digits.run;
    s.digit_value = digits.value;
    return n;
}

// The search starts two bytes after the opening slash, so "/*/" does not close itself.
std::size_t scan_block_comment(ScanState& s, const unsigned char* c, std::size_t n, std::size_t p) {
    while (p < n) {
        const void* hit = std::memchr(c + p, '*', n - p);
        if (!hit) return n;
        std::size_t j = static_cast<const unsigned char*>(hit) - c;
        if (j + 1 == n) {
            s.held_star = true;
            return n;
        }
        if (c[j + 1] == '/') {
            s.comment_state = 0;
            return j + 1;  // the slash is looked at again, outside
        }
        p = j + 1;
    }
    return n;
}

std::size_t scan_line_comment(ScanState& s, const unsigned char* c, std::size_t n, std::size_t p) {
    while (p < n) {
        const void* hit = std::memchr(c + p, 0x0D, n - p);
        if (!hit) return n;
        std::size_t j = static_cast<const unsigned char*>(hit) - c;
        if (j + 1 == n) {
            s.held_cr = true;
            return n;
        }
        if (c[j + 1] == 0x0A) {
            s.comment_state = 0;
            return j + 2;
        }
        p = j + 1;
    }
    return n;
}

// The string's text in this chunk, from p up to `end`, copied to s_data whole; then each
// backslash-n in it becomes CR LF where it stands, two bytes for two.
void copy_text(BakeState& state, const unsigned char* c, std::size_t p, std::size_t end) {
    std::size_t size = end - p;
    if (size > CHUNK_SIZE - state.s_len) flush_s_data(state);
    unsigned char* to = state.s_data + state.s_len;
    std::memcpy(to, c + p, size);
    state.s_len += size;
    for (std::size_t b = p; b < end;) {
        const void* slash = std::memchr(c + b, '\\', end - b);
        if (!slash) break;
        b = static_cast<const unsigned char*>(slash) - c;
        if (b + 1 < end && c[b + 1] == 'n') {
            to[b - p] = 0x0D;
            to[b - p + 1] = 0x0A;
            b += 2;
        } else {
            ++b;
        }
    }
}

// Inside a string, up to its closing quote or the chunk's end. A backslash-n gives two bytes for
// two, so pass 1 counts the bytes as they stand.
std::size_t scan_string(BakeState& state, const unsigned char* c, std::size_t n, std::size_t p) {
    ScanState& s = state.scan;
    const void* hit = std::memchr(c + p, '"', n - p);
    std::size_t q = hit ? static_cast<const unsigned char*>(hit) - c : n;
    if (state.pass & PASS_INDEX) s.data_offset += static_cast<std::uint32_t>(q - p + (hit ? 1 : 0));
    if (state.pass & PASS_TEXT) {
        // A backslash that ends the chunk may pair with an n that begins the next one.
        bool held = !hit && c[n - 1] == '\\' && n - 1 >= p;
        copy_text(state, c, p, held ? n - 1 : q);
        if (held) s.held_backslash = true;
        if (hit) produce_byte(state, 0x00);
    }
    if (!hit) return n;
    s.in_string = false;
    return q + 1;
}

// Settles the first byte of a two-byte sequence that ended the previous chunk; returns where
// scanning goes on in this chunk.
std::size_t resume_held(BakeState& state, const unsigned char* c) {
    ScanState& s = state.scan;
    if (s.held_slash) {
        s.held_slash = false;
        if (c[0] == '*' || c[0] == '/') {
            s.comment_state = c[0] == '*' ? 1 : 2;
            return 1;
        }
    } else if (s.held_star) {
        s.held_star = false;
        if (c[0] == '/') s.comment_state = 0;
    } else if (s.held_cr) {
        s.held_cr = false;
        if (c[0] == 0x0A) {
            s.comment_state = 0;
            return 1;
        }
    } else if (s.held_backslash) {
        s.held_backslash = false;
        if (c[0] == 'n') {
            produce_line_break(state);
            // In the one read the n is a string byte that pass 1 counts, as it counted the backslash.
            if (state.pass & PASS_INDEX) ++s.data_offset;
            return 1;
        }
        produce_byte(state, '\\');
    }
    return 0;
}

}  // namespace

void clear_scan(BakeState& state) {
    state.scan = ScanState{};
    state.s_len = 0;
}

void scan_chunk(BakeState& state, const unsigned char* chunk, std::size_t n) {
    if (n == 0) return;
    ScanState& s = state.scan;
    std::size_t p = resume_held(state, chunk);
    while (p < n) {
        if (s.in_string)
            p = scan_string(state, chunk, n, p);
        else if (s.comment_state == 1)
            p = scan_block_comment(s, chunk, n, p);
        else if (s.comment_state == 2)
            p = scan_line_comment(s, chunk, n, p);
        else
            p = scan_outside(state, chunk, n, p);
    }
}

bool finish_scan(BakeState& state) {
    ScanState& s = state.scan;
    if (s.held_backslash) produce_byte(state, '\\');
    bool open = s.in_string;
    if (open && (state.pass & PASS_INDEX)) ++s.data_offset;
    if (open && (state.pass & PASS_TEXT)) produce_byte(state, 0x00);
    s.held_slash = s.held_star = s.held_cr = s.held_backslash = false;
    s.in_string = false;
    return open;
}

void flush_s_data(BakeState& state) {
    write_table(state, state.s_data, state.s_len);
    state.s_len = 0;
}
