#include "scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "byte_blocks.h"
#include "byte_blocks_avx2.h"
#include "byte_blocks_avx512.h"
#include "textbake_io.h"

namespace {

// For the small steps of the walk over strings that must sit in its loop: inlined, they keep the
// walk's state in registers.
#define TEXTBAKE_INLINE [[gnu::always_inline]] inline

// The bytes produced apart from the walk over a chunk: for a byte held at its end, and for a
// string left open at the source's end.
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

[[gnu::noinline, gnu::cold]] void report_out_of_range(BakeState& state, std::uint32_t number) {
    console_printf(state.console, "MESSAGE NUMBER %u IS OUT OF RANGE!!\n", static_cast<unsigned>(number));
    state.reported = true;
}

// A number above the index has no entry; its strings still go to the string data.
TEXTBAKE_INLINE void report_message_number(BakeState& state, std::uint32_t number) {
    if (number >= INDEX_SIZE) report_out_of_range(state, number);
}

// The lowest bit set in bits, which are not all zero: unlike std::countr_zero, with no test for
// zero that costs a branch where the processor has no instruction for it.
TEXTBAKE_INLINE std::size_t first_bit(std::uint64_t bits) { return static_cast<std::size_t>(__builtin_ctzll(bits)); }

bool is_digit(unsigned char b) { return static_cast<unsigned>(b - '0') < 10; }

struct DigitRun {
    int run;             // digits, at most the last five
    std::uint32_t value; // those digits as a number (its last `run` digits are the digits)
};

// Whether the five bytes from d are digits, and their number: a byte below '0' wraps to far
// above 9, so one comparison tests them all.
TEXTBAKE_INLINE bool five_digits(const unsigned char* d, std::uint32_t& value) {
    unsigned d0 = d[0] - '0', d1 = d[1] - '0', d2 = d[2] - '0', d3 = d[3] - '0', d4 = d[4] - '0';
    value = ((d0 * 10 + d1) * 10 + d2) * 100 + d3 * 10 + d4;
    return std::max(std::max(d0, d1), std::max(std::max(d2, d3), d4)) < 10;
}

// The number of a frame whose head has been found: its five digits, from the first, which
// come at bytes 3 to 7 of the word from the frame's second byte, are joined two by two, then
// four by four, then all, each a multiply of the byte pairs that holds no carry over.
TEXTBAKE_INLINE std::uint32_t frame_number(const unsigned char* frame) {
    using W = std::uint64_t;
    const unsigned char* at = frame + 1;
    W word = W{at[0]} | W{at[1]} << 8 | W{at[2]} << 16 | W{at[3]} << 24 | W{at[4]} << 32 | W{at[5]} << 40 |
             W{at[6]} << 48 | W{at[7]} << 56;
    W digits = word & 0x0F0F0F0F0F000000u;
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
    return static_cast<std::uint32_t>((digits * 10000 + (digits >> 32)) & 0xFFFFFFFFu);
}

// The run of digits that ends just before `end`, back to `start` and then on into the digits
// carried from before `start`.
DigitRun digits_before(DigitRun carried, const unsigned char* c, std::size_t start, std::size_t end) {
    std::size_t first = end;
    std::uint32_t value = 0, scale = 1;
    while (first > start && end - first < 5 && is_digit(c[first - 1])) {
        --first;
        value += (c[first] - '0') * scale;
        scale *= 10;
    }
    DigitRun digits{static_cast<int>(end - first), value};
    if (first == start && digits.run < 5) {
        digits.value = (carried.value * scale + value) % 100000;
        digits.run = std::min(5, digits.run + carried.run);
    }
    return digits;
}

// The search starts two bytes after the opening slash, so "/*/" does not close itself. Returns
// the closing slash, which is looked at again outside, or n with the comment still open.
std::size_t skip_block_comment(ScanState& s, const unsigned char* c, std::size_t n, std::size_t p) {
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
            return j + 1;
        }
        p = j + 1;
    }
    return n;
}

// The line comment from p, a search for each CR; the comment state says whether it ended.
std::size_t skip_line_comment(ScanState& s, const unsigned char* c, std::size_t n, std::size_t p) {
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

std::size_t skip_comment(ScanState& s, const unsigned char* c, std::size_t n, std::size_t p) {
    return s.comment_state == 1 ? skip_block_comment(s, c, n, p) : skip_line_comment(s, c, n, p);
}

// A scan of one chunk as it stands, kept in a local record of its own so that it stays in
// registers: the bytes stored into s_data could alias any field of BakeState.
struct Walk {
    const unsigned char* c;
    std::size_t n;
    bool index, text;       // what the pass does: file the offsets, produce the bytes
    unsigned char* out;     // where the next byte of string data goes
    std::uint32_t message_number;
    std::uint32_t data_offset;
    std::uint64_t string_count;
};

// A string is looked at a step of two text blocks at a time: most strings fit in one, so that
// the step that holds the closing quote seldom surprises the branch predictor.
constexpr std::size_t TEXT_STEP = 2 * byte_blocks::TEXT_BLOCK;
using Spare = unsigned char[2 * TEXT_STEP];

// The bytes from p on, two steps of them readable: the chunk itself, or near its end a copy
// padded with zeros, which mark nothing.
TEXTBAKE_INLINE const unsigned char* block_at(const Walk& w, std::size_t p, Spare& spare) {
    std::size_t left = w.n - p;
    if (left >= sizeof spare) return w.c + p;
    std::memcpy(spare, w.c + p, left);
    std::memset(spare + left, 0, sizeof spare - left);
    return spare;
}

// marker -> DIGIT DIGIT DIGIT DIGIT DIGIT ":"  (the last five digits of a run before the colon)
// Five bytes back from the colon all lie in the stretch since the last string or comment, the
// usual case, or the run may go on into the digits carried from before it.
void read_marker(BakeState& state, Walk& w, std::size_t colon, std::size_t start, DigitRun carried) {
    DigitRun digits{0, 0};
    if (colon - start >= 5)
        digits.run = five_digits(w.c + colon - 5, digits.value) ? 5 : 0;
    else
        digits = digits_before(carried, w.c, start, colon);
    if (digits.run == 5) {
        w.message_number = digits.value;
        report_message_number(state, digits.value);
    }
}

// The comment that the slash at `at` opens; `crs` are the block's CRs from the byte after the
// opening pair on. A line comment whose CR LF lies in the block ends there; any other comment
// goes the plain way. Returns the comment's end, or n with the comment still open.
std::size_t skip_comment_at(BakeState& state, const Walk& w, std::size_t at, std::uint64_t crs) {
    std::size_t cr = at + 2 + static_cast<std::size_t>(std::countr_zero(crs));
    if (w.c[at + 1] == '/' && crs && cr + 1 < w.n && w.c[cr + 1] == 0x0A) return cr + 2;
    state.scan.comment_state = w.c[at + 1] == '*' ? 1 : 2;
    return skip_comment(state.scan, w.c, w.n, at + 2);
}

// Outside strings from p, 32 bytes at a time: only quotes, slashes and colons stop the walk
// there, and a colon looks back at the digits before it, which is what counting every digit on
// the way would give. Returns the next opening quote, or n.
std::size_t walk_outside(BakeState& state, Walk& w, std::size_t p, DigitRun carried, Spare& spare) {
    ScanState& s = state.scan;
    std::size_t start = p;  // where the stretch since the last string or comment begins
    while (p < w.n) {
        byte_blocks::OutsideStops found = byte_blocks::outside_stops(block_at(w, p, spare));
        std::size_t next = p + byte_blocks::OUTSIDE_BLOCK;
        for (std::uint64_t stops = found.stops; stops;) {
            std::size_t k = static_cast<std::size_t>(std::countr_zero(stops)), at = p + k;
            stops &= stops - 1;
            unsigned char b = w.c[at];
            if (b == '"') return at;
            if (b == ':') {
                if (w.index) read_marker(state, w, at, start, carried);
                continue;
            }
            if (at + 1 == w.n) {
                s.held_slash = true;
                return w.n;
            }
            if (w.c[at + 1] != '/' && w.c[at + 1] != '*') continue;
            std::size_t end = skip_comment_at(state, w, at, found.crs >> (k + 2));
            if (s.comment_state != 0) return w.n;
            start = end;
            carried = {0, 0};
            if (end - p >= byte_blocks::OUTSIDE_BLOCK) {
                next = end;
                break;
            }
            stops &= ~std::uint64_t{0} << (end - p);  // not what the comment held
        }
        p = next;
    }
    DigitRun digits = digits_before(carried, w.c, start, w.n);
    s.digit_run = digits.run;
    s.digit_value = digits.value;
    return w.n;
}

// A string opens: pass 1 files its offset under the current number.
TEXTBAKE_INLINE void open_string(BakeState& state, Walk& w) {
    if (!w.index) return;
    if (w.message_number < INDEX_SIZE) state.string_index[w.message_number] = w.data_offset;
    ++w.string_count;
}

// The walk over strings, once with the blocks every host of its kind has, once with AVX2 where
// the compiler can target it; the processor is asked at run time.
namespace narrow {
namespace blocks = byte_blocks;
#define TEXTBAKE_WALK_TARGET
#include "string_walk.inc"
#undef TEXTBAKE_WALK_TARGET
}  // namespace narrow

#ifdef TEXTBAKE_AVX2_BLOCKS
namespace wide {
namespace blocks = byte_blocks_avx2;
#define TEXTBAKE_WALK_TARGET [[gnu::target(TEXTBAKE_AVX2_TARGET)]]
#include "string_walk.inc"
#undef TEXTBAKE_WALK_TARGET
}  // namespace wide

namespace widest {
namespace blocks = byte_blocks_avx512;
#define TEXTBAKE_WALK_TARGET [[gnu::target(TEXTBAKE_AVX512_TARGET)]]
#include "string_walk.inc"
#undef TEXTBAKE_WALK_TARGET
}  // namespace widest
#endif

std::size_t walk_strings(BakeState& state, Walk& w, std::size_t p, bool& in_string, Spare& spare) {
#ifdef TEXTBAKE_AVX2_BLOCKS
    if (state.wide_blocks && state.widest_blocks && byte_blocks_avx512::host_has_avx512())
        return widest::walk_strings(state, w, p, in_string, spare);
    if (state.wide_blocks && byte_blocks_avx2::host_has_avx2())
        return wide::walk_strings(state, w, p, in_string, spare);
#endif
    return narrow::walk_strings(state, w, p, in_string, spare);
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

// A chunk goes on with the string or comment that the last one ended in; then strings and what
// lies between them take turns. s_data is flushed first when the chunk might not fit behind what
// it holds, which happens only after a held backslash.
void walk_chunk(BakeState& state, const unsigned char* c, std::size_t n) {
    std::size_t p = resume_held(state, c);
    if (p == n) return;
    if ((state.pass & PASS_TEXT) && n > CHUNK_SIZE - state.s_len) flush_s_data(state);
    ScanState& s = state.scan;
    Walk w{c, n, (state.pass & PASS_INDEX) != 0, (state.pass & PASS_TEXT) != 0, state.s_data + state.s_len,
           s.message_number, s.data_offset, s.string_count};
    alignas(16) Spare spare;
    DigitRun carried{s.digit_run, s.digit_value};
    s.digit_run = 0;  // what a chunk carries that does not end outside
    bool in_string = s.in_string;
    if (s.comment_state != 0) {
        p = skip_comment(s, c, n, p);
        carried = {0, 0};
    }
    while (p < n) {
        if (in_string) {
            p = walk_strings(state, w, p, in_string, spare);
            if (in_string) break;
            carried = {0, 0};
        }
        p = walk_outside(state, w, p, carried, spare);
        if (p == n) break;
        open_string(state, w);
        ++p;
        in_string = true;
    }
    s.in_string = in_string;
    s.message_number = w.message_number;
    s.data_offset = w.data_offset;
    s.string_count = w.string_count;
    state.s_len = static_cast<std::size_t>(w.out - state.s_data);
}

}  // namespace

void clear_scan(BakeState& state) {
    state.scan = ScanState{};
    state.s_len = 0;
}

void scan_chunk(BakeState& state, const unsigned char* chunk, std::size_t n) {
    if (n > 0) walk_chunk(state, chunk, n);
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
