#include "scanner.h"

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
    if (state.pass == 1) {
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

// marker -> DIGIT DIGIT DIGIT DIGIT DIGIT ":"  (the last five digits of a run before the colon)
std::size_t scan_outside(BakeState& state, const unsigned char* c, std::size_t n, std::size_t p) {
    ScanState& s = state.scan;
    while (p < n) {
        unsigned char b = c[p];
        if (b == '"') {
            open_string(state);
            return p + 1;
        }
        if (b >= '0' && b <= '9') {
            if (s.digit_run < 5) ++s.digit_run;
            s.digit_value = (s.digit_value * 10 + (b - '0')) % 100000;
            ++p;
            continue;
        }
        if (b == ':' && s.digit_run == 5 && state.pass == 1) set_message_number(state, s.digit_value);
        s.digit_run = 0;
        if (b == '/') {
            if (p + 1 == n) {
                s.held_slash = true;
                return n;
            }
            if (c[p + 1] == '*' || c[p + 1] == '/') {
                s.comment_state = c[p + 1] == '*' ? 1 : 2;
                return p + 2;
            }
        }
        ++p;
    }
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

// Pass 1 only counts: a backslash-n gives two bytes for two, so only the closing quote matters.
std::size_t count_string(ScanState& s, const unsigned char* c, std::size_t n, std::size_t p) {
    const void* hit = std::memchr(c + p, '"', n - p);
    if (!hit) {
        s.data_offset += static_cast<std::uint32_t>(n - p);
        return n;
    }
    std::size_t q = static_cast<const unsigned char*>(hit) - c;
    s.data_offset += static_cast<std::uint32_t>(q - p + 1);
    s.in_string = false;
    return q + 1;
}

std::size_t copy_string(BakeState& state, const unsigned char* c, std::size_t n, std::size_t p) {
    const void* hit = std::memchr(c + p, '"', n - p);
    std::size_t q = hit ? static_cast<const unsigned char*>(hit) - c : n;
    while (p < q) {
        const void* slash = std::memchr(c + p, '\\', q - p);
        std::size_t b = slash ? static_cast<const unsigned char*>(slash) - c : q;
        produce(state, c + p, b - p);
        if (b == q) break;
        if (b + 1 == n) {
            state.scan.held_backslash = true;
            return n;
        }
        if (c[b + 1] == 'n') {
            produce_line_break(state);
            p = b + 2;
        } else {
            produce_byte(state, '\\');
            p = b + 1;
        }
    }
    if (q == n) return n;
    produce_byte(state, 0x00);
    state.scan.in_string = false;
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
            p = state.pass == 1 ? count_string(s, chunk, n, p) : copy_string(state, chunk, n, p);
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
    if (open && state.pass == 1) ++s.data_offset;
    if (open && state.pass == 2) produce_byte(state, 0x00);
    s.held_slash = s.held_star = s.held_cr = s.held_backslash = false;
    s.in_string = false;
    return open;
}

void flush_s_data(BakeState& state) {
    write_table(state, state.s_data, state.s_len);
    state.s_len = 0;
}
