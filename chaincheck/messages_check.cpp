// The message source rules, on the grammar as textbake reads it: quoted strings, block and line
// comments, and markers of five digits and a colon. The file is read in blocks, so memory stays
// the same whatever its size.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "byte_chunks.h"
#include "byte_scan.h"
#include "chaincheck_io.h"

namespace {

constexpr int64_t kIndexSize = 10000;
constexpr int kMarkerDigits = 5;

enum Element { OUTSIDE, IN_STRING, IN_BLOCK_COMMENT, IN_LINE_COMMENT };

struct MessagesRun {
    std::string file;
    Element element = OUTSIDE;
    bool slashPending = false;  // outside, the byte before was a slash
    bool starPending = false;   // in a block comment, the byte before was a star
    bool crPending = false;     // in a line comment, the byte before was CR
    int digitRun = 0;
    uint32_t digits = 0;        // the last five digits of the run
    // Not side by side: a string's opening copies them one by one, not as one wide load that
    // would wait on the two narrow stores just made.
    int64_t line = 1;
    bool markerSeen = false;
    int64_t column = 0;
    int64_t number = 0;
    int64_t openLine = 0;
    int64_t openColumn = 0;
    std::vector<int64_t> firstStringLine = std::vector<int64_t>(kIndexSize, 0);
    int64_t* reusedCount = nullptr;  // the file's count of number-reused findings, once known
};

// The findings, apart: the steps that make none stay short.
[[gnu::noinline]] void marker_out_of_range(CheckState& st, MessagesRun& run, int64_t column) {
    if (count_only(st, RULE_MARKER_RANGE, run.file)) return;
    add_finding(st, RULE_MARKER_RANGE, run.file, run.line, column,
                "message number " + std::to_string(run.number) +
                    " is not 0 to 9999: the table has no entry for it, so its strings are "
                    "lost to the game; number the messages from 0 to 9999");
}

[[gnu::noinline]] void string_before_marker(CheckState& st, MessagesRun& run) {
    add_finding(st, RULE_STRING_BEFORE_MARKER, run.file, run.line, run.column,
                "a string before the first message number marker: textbake files it under "
                "number 0; put a marker such as 00000: before it");
}

[[gnu::noinline]] void number_reused(CheckState& st, MessagesRun& run, int64_t first) {
    // A file that reuses numbers often does so for every string; past the limit, only count.
    if (!run.reusedCount) run.reusedCount = &rule_count(st, RULE_NUMBER_REUSED, run.file);
    if (*run.reusedCount >= kMaxFindingsPerRule) {
        ++*run.reusedCount;
        return;
    }
    if (!count_only(st, RULE_NUMBER_REUSED, run.file))
        add_finding(st, RULE_NUMBER_REUSED, run.file, run.line, run.column,
                    "a second string under message number " + std::to_string(run.number) +
                        " (the first is on line " + std::to_string(first) +
                        "): the table keeps only the last; give it a number of its own");
}

void read_marker(CheckState& st, MessagesRun& run) {
    run.markerSeen = true;
    run.number = run.digits;
    if (run.number >= kIndexSize) marker_out_of_range(st, run, run.column - kMarkerDigits);
}

void open_string(CheckState& st, MessagesRun& run) {
    run.element = IN_STRING;
    run.openLine = run.line;
    run.openColumn = run.column;
    if (!run.markerSeen) return string_before_marker(st, run);
    if (run.number >= kIndexSize) return;
    int64_t& first = run.firstStringLine[run.number];
    if (first == 0) {
        first = run.line;
    } else if (run.reusedCount && *run.reusedCount >= kMaxFindingsPerRule) {
        ++*run.reusedCount;  // past the limit: only counted, here, without a call
    } else {
        number_reused(st, run, first);
    }
}

void outside_byte(CheckState& st, MessagesRun& run, unsigned char b) {
    if (run.slashPending) {
        run.slashPending = false;
        if (b == '*') {
            run.element = IN_BLOCK_COMMENT;
            run.starPending = false;
            return;
        }
        if (b == '/') {
            run.element = IN_LINE_COMMENT;
            run.crPending = false;
            return;
        }
    }
    bool digit = b >= '0' && b <= '9';
    if (b == ':' && run.digitRun >= kMarkerDigits) read_marker(st, run);
    if (digit) {
        ++run.digitRun;
        run.digits = (run.digits * 10 + (b - '0')) % 100000;
    } else {
        run.digitRun = 0;
        run.digits = 0;
    }
    if (b == '"') open_string(st, run);
    if (b == '/') run.slashPending = true;
}

void grammar_byte(CheckState& st, MessagesRun& run, unsigned char b) {
    switch (run.element) {
    case OUTSIDE:
        outside_byte(st, run, b);
        break;
    case IN_STRING:
        if (b == '"') run.element = OUTSIDE;
        break;
    case IN_BLOCK_COMMENT:
        if (run.starPending && b == '/') {
            // The closing slash is looked at once more, outside.
            run.element = OUTSIDE;
            run.slashPending = true;
        }
        run.starPending = b == '*';
        break;
    case IN_LINE_COMMENT:
        if (run.crPending && b == '\n') run.element = OUTSIDE;
        run.crPending = b == '\r';
        break;
    }
}

// Inside a string or a comment, the bytes before the next one that can end it change only the
// position; where that byte lies, or `size`.
size_t skip_inside(MessagesRun& run, ChunkLevel level, const unsigned char* bytes, size_t size) {
    if (run.element == IN_BLOCK_COMMENT && run.starPending) return 0;  // the next byte may close it
    unsigned char stop =
        run.element == IN_STRING ? '"' : run.element == IN_BLOCK_COMMENT ? '*' : '\n';
    Span span = span_to(level, bytes, size, stop);
    size_t end = span.length;
    if (end == 0) return 0;
    if (span.lines > 0) {
        run.line += span.lines;
        run.column = static_cast<int64_t>(end - (span.lastLf + 1));
    } else {
        run.column += static_cast<int64_t>(end);
    }
    run.starPending = false;
    run.crPending = bytes[end - 1] == '\r';
    run.digitRun = 0;
    run.digits = 0;
    if (run.element == IN_STRING && end < size) {  // the closing quote, taken here too
        ++run.column;
        run.element = OUTSIDE;
        return end + 1;
    }
    return end;
}

bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }

// Outside, between strings, textflow writes a few shapes: CR LF, a marker of five digits and a
// colon, a line comment's opening, a string's opening quote. One of them in one step, where no
// slash or digit before it waits; how many bytes it took, or 0 for the ordinary steps.
size_t outside_shape(CheckState& st, MessagesRun& run, const unsigned char* bytes, size_t size) {
    if (run.slashPending || run.digitRun != 0) return 0;
    unsigned char b = bytes[0];
    if (b == '\r' && size >= 2 && bytes[1] == '\n') {
        ++run.line;
        run.column = 0;
        return 2;
    }
    if (b == '"') {
        ++run.column;
        open_string(st, run);
        return 1;
    }
    if (b == '/' && size >= 2 && bytes[1] == '/') {
        run.column += 2;
        run.element = IN_LINE_COMMENT;
        run.crPending = false;
        return 2;
    }
    constexpr size_t kMarker = kMarkerDigits + 1;
    if (size < kMarker || bytes[kMarkerDigits] != ':') return 0;
    uint32_t number = 0;
    for (size_t k = 0; k < kMarkerDigits; ++k) {
        if (!is_digit(bytes[k])) return 0;
        number = number * 10 + (bytes[k] - '0');
    }
    run.column += kMarker;
    run.digits = number;
    read_marker(st, run);
    run.digits = 0;
    return kMarker;
}

// textflow's comment line names its marker's number: from `at` (after the "//"), " MES(", the
// marker's digits without leading zeros (those before `colonAt`), ")", CR LF and the string's
// opening quote. Where the bytes are just that, the comment's LF, found without a search (no
// byte before it is one); else 0.
size_t comment_as_written(const unsigned char* bytes, size_t size, size_t at, size_t colonAt,
                          uint32_t number) {
    size_t digits =
        number >= 10000 ? 5 : number >= 1000 ? 4 : number >= 100 ? 3 : number >= 10 ? 2 : 1;
    size_t end = at + 5 + digits;  // the closing parenthesis
    if (size < end + 4 || std::memcmp(bytes + at, " MES(", 5) != 0 ||
        std::memcmp(bytes + end, ")\r\n\"", 4) != 0)
        return 0;
    for (size_t k = 0; k < digits; ++k)
        if (bytes[at + 5 + k] != bytes[colonAt - digits + k]) return 0;
    return end + 2;
}

// Between two strings textflow writes CR LF, CR LF, a marker, CR LF, the comment line
// "// MES(N)" and its CR LF, and the next string's opening quote: all of it in one step, where
// the bytes are just that (the comment runs to its first LF, which must follow a CR); how many
// bytes it took, or 0.
size_t message_frame(CheckState& st, MessagesRun& run, const unsigned char* bytes, size_t size) {
    constexpr size_t kMarkerAt = 4;  // after CR LF CR LF
    constexpr size_t kColonAt = kMarkerAt + kMarkerDigits;
    constexpr size_t kCommentAt = kColonAt + 3;  // after the colon and CR LF: "//"
    constexpr size_t kTextAt = kCommentAt + 2;   // the comment's end search starts here
    constexpr size_t kCommentWindow = 48;        // "// MES(N)" is far shorter
    if (run.slashPending || run.digitRun != 0 || size < kTextAt + 3) return 0;
    if (std::memcmp(bytes, "\r\n\r\n", 4) != 0 || std::memcmp(bytes + kColonAt, ":\r\n//", 5) != 0)
        return 0;
    uint32_t number = 0;
    for (size_t k = kMarkerAt; k < kColonAt; ++k) {
        if (!is_digit(bytes[k])) return 0;
        number = number * 10 + (bytes[k] - '0');
    }
    size_t lf = comment_as_written(bytes, size, kTextAt, kColonAt, number);
    if (lf == 0) {
        const void* hit =
            std::memchr(bytes + kTextAt, '\n', std::min(size - kTextAt, kCommentWindow));
        if (!hit) return 0;
        lf = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
        if (bytes[lf - 1] != '\r' || lf - 1 < kTextAt || lf + 1 >= size || bytes[lf + 1] != '"')
            return 0;
    }
    run.line += 2;
    run.column = kColonAt - kMarkerAt + 1;
    run.digits = number;
    read_marker(st, run);
    run.digits = 0;
    run.line += 2;  // the marker's line and the comment's
    run.column = 1;
    open_string(st, run);
    return lf + 2;
}

// One byte of the grammar, the ordinary step.
void grammar_one(CheckState& st, MessagesRun& run, unsigned char b) {
    ++run.column;
    // A string, a comment or bytes outside: a digit run never crosses an element.
    if (run.element != OUTSIDE) run.digitRun = 0, run.digits = 0;
    grammar_byte(st, run, b);
    if (b == '\n') ++run.line, run.column = 0;
}

// One step of the grammar from `i`: a shortcut where one applies, else one byte. Returns where
// the next step starts.
size_t grammar_step(CheckState& st, MessagesRun& run, const unsigned char* bytes, size_t size,
                    size_t i) {
    if (st.fastRuns && run.element != OUTSIDE) {
        i += skip_inside(run, st.chunkLevel, bytes + i, size - i);
        if (i == size) return i;
    }
    if (st.fastRuns && run.element == OUTSIDE) {
        size_t took = message_frame(st, run, bytes + i, size - i);
        if (took == 0) took = outside_shape(st, run, bytes + i, size - i);
        if (took > 0) return i + took;
    }
    grammar_one(st, run, bytes[i]);
    return i + 1;
}

// A string's text from `at` in the chunk at `chunk`, sorted into `m`, up to its closing quote
// (taken too) or the chunk's end. Returns where the grammar goes on.
size_t string_in_chunk(MessagesRun& run, const ChunkMasks& m, size_t chunk, size_t at) {
    size_t from = at - chunk;
    uint64_t quotes = m.quote >> from << from;
    size_t to = quotes ? static_cast<size_t>(std::countr_zero(quotes)) : kChunk;
    uint64_t upTo = to == kChunk ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
    uint64_t ends = m.lf & upTo & ~((uint64_t{1} << from) - 1);
    // Without branches: where the lines end varies from chunk to chunk.
    run.line += count_bits(ends);
    int64_t afterLf = static_cast<int64_t>(to) - 1 - (63 - std::countl_zero(ends | 1));
    run.column = ends ? afterLf : run.column + static_cast<int64_t>(to - from);
    if (!quotes) return chunk + kChunk;
    ++run.column;
    run.element = OUTSIDE;
    run.digitRun = 0;
    run.digits = 0;
    return chunk + to + 1;
}

// What a sweep of a block leaves for the ordinary steps: the grammar goes on from grammarAt,
// the byte scan from scanAt. For the line of a string still open at the end, kept for the
// finding that it is never closed: where the sweep's lines begin, and the line's start in the
// block where the sweep opened the string (negative: the line began in an earlier block, its
// bytes so far being `head`).
struct Sweep {
    size_t grammarAt = 0;
    size_t scanAt = 0;
    int64_t firstLine = 0;
    std::string head;
    bool opened = false;
    ptrdiff_t openFrom = -1;
};

// The grammar and the byte scan over the same chunks of 64 bytes, sorted once: inside a string,
// a chunk without a quote is passed on its masks; outside, the grammar takes its shortcuts. It
// stops where a finding is to be shown (its line is the byte scan's to give) or where the byte
// scan must look at a chunk, and leaves the rest of the block to the ordinary steps.
void sweep_block(CheckState& st, MessagesRun& run, ByteScan& scan, const unsigned char* bytes,
                 size_t size, Sweep& sw) {
    if (!st.fastRuns || !st.oneSweep) return;
    const int64_t lineBefore = scan.line;
    size_t s = sweep_start(st, scan, bytes, size);
    if (s == kNoSweep) return;
    const ChunkSorter sort = chunk_sorter(st.chunkLevel);
    const int64_t wanted = sweep_wanted_line(st, scan);
    const size_t findings = st.findings.size();
    sw.firstLine = scan.line;
    sw.head = scan.shown;
    sw.opened = run.element == IN_STRING;
    size_t g = 0, lineFrom = scan.line != lineBefore ? s : 0;
    while (size - s >= kChunkRead) {
        ChunkMasks m;
        sort(bytes + s, m);
        while (g < s + kChunk) {
            if (g >= s && run.element == IN_STRING) {
                g = string_in_chunk(run, m, s, g);
                continue;
            }
            // The byte that the scan took at the start is the grammar's one step.
            if (g < s)
                grammar_one(st, run, bytes[g++]);
            else
                g = grammar_step(st, run, bytes, size, g);
            if (st.findings.size() != findings) {
                sw.grammarAt = g;
                sweep_stop(scan, bytes, lineFrom, sw.scanAt = s);
                return;
            }
            if (run.element == IN_STRING) {
                sw.opened = true;
                sw.openFrom = static_cast<ptrdiff_t>(g) - run.openColumn;
            }
        }
        size_t len = sweep_chunk(scan, m, wanted, s, lineFrom);
        if (len == 0) break;
        s += len;
    }
    sw.grammarAt = g;
    sweep_stop(scan, bytes, lineFrom, sw.scanAt = s);
}

// Chunks sorted in one call by the sweep on the grid.
constexpr size_t kGridBatch = 8;

// A pair or a CR LF over the end of the chunk passed last: its second byte opens the next.
struct GridCarry {
    uint64_t trail = 0;
    uint64_t cr = 0;
};

// The byte scan's test of a chunk on the grid, as chunk_pass makes it, with what the chunk
// before carries in: its lead byte's trail at bit 0 is a trail, its CR wants the LF at bit 0.
// `nearWanted` false: no line of the chunk can reach `wanted`.
inline bool grid_pass(const ChunkMasks& m, bool pairs, bool nearWanted, int lines, int64_t line,
                      int64_t wanted, GridCarry& carry) {
    uint64_t lead = m.lead & ~carry.trail;
    uint64_t trail = trail_bytes(lead) | carry.trail;
    uint64_t starts = lead & ~trail;
    if (m.lf != (m.cr << 1 | carry.cr)) return false;
    if (bad_bytes(m, pairs, trail, starts) || (nearWanted && lines > 0 && line + lines - 1 >= wanted))
        return false;
    carry.trail = starts >> (kChunk - 1);
    carry.cr = m.cr >> (kChunk - 1);
    return true;
}

// What frame_head reads: up to the word from byte 19, the end of "// MES(".
constexpr size_t kFrameRead = 19 + sizeof(uint64_t);

uint64_t load_word(const unsigned char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The head of message_frame's bytes for a number below 10000 whose comment names it, told with
// a few words: CR LF CR LF, the marker's digits and ":" CR LF "// MES(", the number without
// leading zeros, ")" CR LF. How many bytes, with the number; else 0 (message_frame then looks).
// Reads kFrameRead bytes.
[[gnu::always_inline]] inline size_t frame_head(const unsigned char* bytes, uint32_t& number) {
    if constexpr (std::endian::native != std::endian::little) return 0;
    static const unsigned char kHead[24] = {'\r', '\n', '\r', '\n', '0', '0', '0', '0',
                                            '0',  ':',  '\r', '\n', '/', '/', ' ', 'M',
                                            'E',  'S',  '('};
    constexpr uint64_t kDigitBytes = 0x000000FFFFFFFFFF;  // the marker's five
    constexpr uint64_t kHigh = 0xF0F0F0F0F0 & kDigitBytes, kZeros = 0x3030303030;
    const uint64_t w0 = load_word(bytes), w1 = load_word(bytes + 8), w2 = load_word(bytes + 16);
    if (((w0 ^ load_word(kHead)) & 0xFFFFFFFF) | ((w1 ^ load_word(kHead + 8)) >> 8) |
        ((w2 ^ load_word(kHead + 16)) & 0xFFFFFF))
        return 0;
    const uint64_t marker = w0 >> 32 | (w1 & 0xFF) << 32;
    // Each of '0' to '9' has 3 in its high half and stays there with 6 added; nothing carries
    // from one byte into the next when all have 3 there.
    if ((marker & kHigh) != kZeros || ((marker + 0x0606060606) & kHigh) != kZeros) return 0;
    uint64_t v = marker - kZeros;
    if ((v & 0xFF) != 0) return 0;  // 10000 or more: message_frame reports it
    // The four digits after the first, a byte each from the lowest: two numbers of two digits
    // (no byte carries: 9 * 10 + 9 is below 256), then the number.
    const uint64_t four = v >> 8;
    const uint64_t pairs = four * 10 + (four >> 8);
    number = static_cast<uint32_t>((pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF));
    // The leading zeros among the four are not written; the last digit always is.
    const size_t digits = 4 - static_cast<size_t>(std::countr_zero(four | uint64_t{1} << 24)) / 8;
    constexpr uint64_t kTail = 0x0A0D29;  // ")" CR LF
    const uint64_t want = marker >> (8 * (kMarkerDigits - digits)) | kTail << (8 * digits);
    const uint64_t tailBytes = ~uint64_t{0} >> (8 * (5 - digits));  // digits + 3 of them
    if ((load_word(bytes + 19) & tailBytes) != want) return 0;
    return 19 + digits + 3;
}

// The most bytes a comment line of comment_line may take.
constexpr size_t kCommentLineMost = 256;

// A comment on a line of its own from `bytes` (of `size`), as a writer adds them between the
// marker and the string: "//" up to the first LF, which follows a CR, or "/*" up to the first
// "*/", no LF between, then CR LF. Its bytes with the line end; else 0.
size_t comment_line(const unsigned char* bytes, size_t size) {
    if (size < 4 || bytes[0] != '/' || (bytes[1] != '/' && bytes[1] != '*')) return 0;
    size_t most = std::min(size, kCommentLineMost);
    const void* hit = std::memchr(bytes + 2, '\n', most - 2);
    if (!hit) return 0;
    size_t lf = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
    if (bytes[1] == '/') return lf >= 3 && bytes[lf - 1] == '\r' ? lf + 1 : 0;
    // The comment's closing star comes after its opening one; its slash ends the comment.
    size_t star = 2;
    while (star + 1 < lf && !(bytes[star] == '*' && bytes[star + 1] == '/')) ++star;
    return star + 3 == lf && bytes[lf - 1] == '\r' ? lf + 1 : 0;
}

// A frame from frame_head, a few comment lines after it and the string's opening quote: how
// many bytes up to the quote's end, and how many comment lines; else 0.
constexpr int kCommentLinesMost = 4;
[[gnu::always_inline]] inline size_t frame_with_comments(const unsigned char* bytes, size_t size,
                                                       uint32_t& number, int& comments) {
    size_t at = frame_head(bytes, number);
    comments = 0;
    if (at == 0) return 0;
    for (; at < size && bytes[at] != '"'; ++comments) {
        size_t took = comments < kCommentLinesMost ? comment_line(bytes + at, size - at) : 0;
        if (took == 0) return 0;
        at += took;
    }
    return at < size ? at + 1 : 0;
}

// textflow numbers its messages one after another: the frame of the number after the one taken
// last (below 10000), kept as the four words that hold it, tells most frames with four words
// compared, faster than frame_head.
constexpr size_t kGuessRead = 4 * sizeof(uint64_t);
struct FrameGuess {
    uint64_t words[4] = {};
    uint64_t lastMask = 0;   // the bytes of the last word that belong to the frame
    uint64_t mesDigit = 0;   // 1 at the last digit of "// MES(N)", in words[2]
    size_t length = 0;       // 0: no guess
    uint32_t number = 0;
};

// The frame after that of `number`: in place where only the last digit changes, or the last
// two (a 9 goes down by 9 to 0 and the digit before it, no 9, up by one: no byte of the words
// carries or borrows into the next) with as many digits in the comment; else written out.
void guess_after(FrameGuess& f, uint32_t number) {
    const uint32_t next = number + 1;
    const bool follows = f.length != 0 && f.number == number;
    if (follows && next % 10 != 0) {
        ++f.words[1];  // the marker's last digit, byte 8
        f.words[2] += f.mesDigit;
        f.number = next;
        return;
    }
    if (follows && next % 100 != 0 && next != 10) {
        f.words[0] += uint64_t{1} << 56;  // the marker's tens digit, byte 7
        f.words[1] -= 9;
        f.words[2] += (f.mesDigit >> 8) - 9 * f.mesDigit;
        f.number = next;
        return;
    }
    f.length = 0;
    if (next >= kIndexSize) return;
    unsigned char b[kGuessRead + 4] = {};
    std::memcpy(b, "\r\n\r\n", 4);
    uint32_t v = next;
    for (size_t k = 4 + kMarkerDigits; k-- > 4; v /= 10) b[k] = static_cast<unsigned char>('0' + v % 10);
    std::memcpy(b + 9, ":\r\n// MES(", 10);
    const size_t digits = next >= 1000 ? 4 : next >= 100 ? 3 : next >= 10 ? 2 : 1;
    // Four bytes each, the ones past the digits written over next.
    std::memcpy(b + 19, b + 9 - digits, 4);
    std::memcpy(b + 19 + digits, ")\r\n\"", 4);
    for (size_t w = 0; w < 4; ++w) f.words[w] = load_word(b + 8 * w);
    f.length = 23 + digits;
    // The comment's digits end in words[2] (bytes 16 to 23), its quote in words[2] or [3].
    static_assert(19 + 4 <= 3 * sizeof(uint64_t) && 23 + 4 <= kGuessRead);
    f.mesDigit = uint64_t{1} << (8 * (19 + digits - 1 - 16));
    f.lastMask = (uint64_t{1} << (8 * (f.length - 3 * sizeof(uint64_t)))) - 1;
    f.number = next;
}

// Whether the kGuessRead bytes at `bytes` begin with the guessed frame.
inline bool guess_matches(const FrameGuess& f, const unsigned char* bytes) {
    if constexpr (std::endian::native != std::endian::little) return false;
    const uint64_t diff = (load_word(bytes) ^ f.words[0]) | (load_word(bytes + 8) ^ f.words[1]) |
                          (load_word(bytes + 16) ^ f.words[2]) |
                          ((load_word(bytes + 24) ^ f.words[3]) & f.lastMask);
    return f.length != 0 && diff == 0;
}

// The frame at `g` as textflow writes it, the guessed one or one that frame_with_comments
// tells: how many bytes up to the string's opening quote taken, with the number and the comment
// lines; else 0.
[[gnu::always_inline]] inline size_t frame_from(const FrameGuess& guess, const unsigned char* bytes,
                                                size_t size, size_t g, uint32_t& number,
                                                int& comments) {
    if (size - g >= kGuessRead && guess_matches(guess, bytes + g)) {
        number = guess.number;
        return guess.length;
    }
    return size - g >= kFrameRead ? frame_with_comments(bytes + g, size - g, number, comments) : 0;
}

// The byte scan's position where a chunk of a batch starts, for the grammar's position at a
// string's closing quote.
struct GridScanAt {
    int64_t line = 0;
    int64_t column = 0;
};

// What else of the byte scan's state the sweep on the grid follows, kept where a batch starts.
struct GridScanFrom {
    size_t lineFrom = 0;
    GridCarry carry;
    bool ended = false;
};

// That state where chunk `k` of the batch from `s` sorted into `batch` starts, every chunk before
// it passed: worked out again from where the batch starts, for the rare step back.
GridScanFrom grid_scan_at(const ChunkMasks* batch, size_t s, size_t k, GridScanFrom from) {
    for (size_t j = 0; j < k; ++j) {
        const ChunkMasks& m = batch[j];
        uint64_t lead = m.lead & ~from.carry.trail;
        uint64_t starts = lead & ~(trail_bytes(lead) | from.carry.trail);
        from.carry.trail = starts >> (kChunk - 1);
        from.carry.cr = m.cr >> (kChunk - 1);
        if (m.lf) {
            from.lineFrom = s + j * kChunk + static_cast<size_t>(63 - std::countl_zero(m.lf)) + 1;
            from.ended = true;
        }
    }
    return from;
}

// The quotes of a batch, a word per chunk, and two words of none after the last chunk passed,
// so that the search for a closing quote reads three words from any chunk without a test.
constexpr size_t kQuoteWords = kGridBatch + 2;

// Inside a string, from bit `bit` of the chunk `k`: the closing quote's place counted in bits
// from the start of chunk `k`, or kNoQuote when none is in the `passed` chunks. The first three
// words are picked without branches: whether the string closes in this chunk or the next is as
// likely as not.
constexpr size_t kNoQuote = SIZE_MAX;
inline size_t closing_quote(const uint64_t* quotes, size_t passed, size_t k, size_t bit) {
    assert(k < passed && passed <= kGridBatch && bit < kChunk);  // words k to k + 2 are set
    const uint64_t q0 = quotes[k] >> bit << bit, q1 = quotes[k + 1], q2 = quotes[k + 2];
    const uint64_t none0 = uint64_t{0} - (q0 == 0), none01 = none0 & (uint64_t{0} - (q1 == 0));
    const uint64_t word = q0 | (none0 & q1) | (none01 & q2);
    if (word) return (none0 & kChunk) + (none01 & kChunk) + std::countr_zero(word);
    for (size_t w = k + 3; w < passed; ++w)
        if (quotes[w]) return (w - k) * kChunk + static_cast<size_t>(std::countr_zero(quotes[w]));
    return kNoQuote;
}

// sweep_block on a fixed grid of chunks from where the scan starts, sorted kGridBatch at a
// time. The byte scan passes a batch first, keeping its state where each chunk starts; the
// grammar then takes the chunks passed, finding a string's closing quote in the batch's quote
// masks and working out the position only there. Where the grammar makes a finding, the scan
// goes back to the start of the chunk where that step began. Where it stops with a pair or a
// CR LF carried over, the byte scan stops one byte back, on the pair's lead or the CR, as it
// would have stopped short of them.
[[gnu::always_inline]] inline void grid_sweep_body(CheckState& st, MessagesRun& run,
                                                   ByteScan& scan, const unsigned char* bytes,
                                                   size_t size, Sweep& sw) {
    const int64_t lineBefore = scan.line;
    size_t s = sweep_start(st, scan, bytes, size);
    if (s == kNoSweep) return;
    // grid_pass wants CR LF line ends and no length limit, as a message source's scan does.
    assert(scan.lineEnds && !scan.lineLength);
    const bool pairs = !scan.utf8Valid;
    const int64_t wanted = sweep_wanted_line(st, scan);
    const size_t findings = st.findings.size();
    sw.firstLine = scan.line;
    sw.head = scan.shown;
    sw.opened = run.element == IN_STRING;
    size_t g = 0, lineFrom = scan.line != lineBefore ? s : 0;
    GridCarry carry;
    bool ended = false;  // a line ended in the sweep: the shown bytes so far are another line's
    bool stale = false;  // inside a string at g, the position not yet worked out
    auto stop = [&](size_t at) {
        if (stale) run.line = scan.line, run.column = scan.column;  // g is at `at` then
        if (carry.trail | carry.cr) --at, --scan.column;
        if (ended) scan.shown.clear();
        sw.grammarAt = g;
        sweep_stop(scan, bytes, lineFrom, sw.scanAt = at);
    };
    // The byte that the scan took at the start is the grammar's one step.
    for (; g < s; ++g) {
        grammar_one(st, run, bytes[g]);
        if (st.findings.size() != findings) return stop(s);
        if (run.element == IN_STRING) {
            sw.opened = true;
            sw.openFrom = static_cast<ptrdiff_t>(g + 1) - run.openColumn;
        }
    }
    ChunkMasks batch[kGridBatch];
    GridScanAt at[kGridBatch];
    FrameGuess guess;
    uint64_t quotes[kQuoteWords];
    while (size - s >= kChunkRead) {
        size_t count = std::min(kGridBatch, (size - s - 1) / kChunk);
        assert(count * kChunk + 1 <= size - s);  // what classify_chunks reads
        classify_chunks(st.chunkLevel, bytes + s, count, batch);
        const GridScanFrom from = {lineFrom, carry, ended};
        size_t passed = 0;
        int64_t line = scan.line, column = scan.column;
        // The pass over the batch made once for each of the two tests that stay the same over
        // it: pairs or not, and whether a line of the batch (at most one a byte) can reach the
        // wanted one.
        auto pass_batch = [&](auto pairsHere, auto nearHere) {
            for (; passed < count; ++passed) {
                const ChunkMasks& m = batch[passed];
                at[passed] = {line, column};
                int lines = count_bits(m.lf);
                if (!grid_pass(m, pairsHere(), nearHere(), lines, line, wanted, carry)) break;
                line += lines;
                if (m.lf) {
                    int last = 63 - std::countl_zero(m.lf);
                    column = static_cast<int64_t>(kChunk) - 1 - last;
                    lineFrom = s + passed * kChunk + static_cast<size_t>(last) + 1;
                    ended = true;
                } else {
                    column += static_cast<int64_t>(kChunk);
                }
                quotes[passed] = m.quote;
            }
        };
        using Yes = std::true_type;
        using No = std::false_type;
        const bool near = wanted - line <= static_cast<int64_t>(count * kChunk);
        if (pairs)
            near ? pass_batch(Yes{}, Yes{}) : pass_batch(Yes{}, No{});
        else
            near ? pass_batch(No{}, Yes{}) : pass_batch(No{}, No{});
        scan.line = line, scan.column = column;
        quotes[passed] = quotes[passed + 1] = 0;
        const size_t end = s + passed * kChunk;
        while (g < end) {
            size_t k = (g - s) / kChunk;  // the chunk where the step begins
            uint32_t number = 0;
            size_t took = 0;
            int comments = 0;
            if (run.element == IN_STRING) {
                const size_t close = closing_quote(quotes, passed, k, (g - s) % kChunk);
                if (close == kNoQuote) {
                    g = end;
                    stale = true;
                    break;
                }
                const size_t to = close % kChunk;
                k += close / kChunk;
                const uint64_t ends = batch[k].lf & ((uint64_t{1} << to) - 1);
                run.line = at[k].line + count_bits(ends);
                run.element = OUTSIDE;
                run.digitRun = 0;
                run.digits = 0;
                stale = false;
                g = s + k * kChunk + to + 1;
                // Outside, no slash or digit waiting: the frame after the string in the same
                // step where it is as textflow writes it; else the column for the ordinary step.
                took = frame_from(guess, bytes, size, g, number, comments);
                if (!took) {
                    int64_t afterLf = static_cast<int64_t>(to) - 1 - (63 - std::countl_zero(ends | 1));
                    run.column = (ends ? afterLf : at[k].column + static_cast<int64_t>(to)) + 1;
                }
            } else if (run.element == OUTSIDE && !run.slashPending && run.digitRun == 0) {
                took = frame_from(guess, bytes, size, g, number, comments);
            }
            if (took) {
                // As message_frame leaves it, and the steps over the comment lines.
                run.markerSeen = true;
                run.number = number;
                run.line += 4 + comments;
                run.column = 1;
                open_string(st, run);
                g += took;
                guess_after(guess, number);
            } else {
                g = grammar_step(st, run, bytes, size, g);
            }
            if (st.findings.size() != findings) {
                // Back to where the step began, as far as the scan goes.
                const GridScanFrom back = grid_scan_at(batch, s, k, from);
                scan.line = at[k].line, scan.column = at[k].column;
                lineFrom = back.lineFrom, carry = back.carry, ended = back.ended;
                return stop(s + k * kChunk);
            }
            if (run.element == IN_STRING) {
                sw.opened = true;
                sw.openFrom = static_cast<ptrdiff_t>(g) - run.openColumn;
            }
        }
        s = end;
        if (passed < count) break;
    }
    stop(s);
}

// The sweep counts bits in every chunk and message (count_bits, std::countr_zero and
// std::countl_zero): where the host has the instructions for them, the sweep is compiled a
// second time with them. Taken with the AVX2 and AVX-512 levels on a host that has them; the
// levels below keep the plain one, and the tests compare every level with the ordinary steps.
void grid_sweep_plain(CheckState& st, MessagesRun& run, ByteScan& scan, const unsigned char* bytes,
                      size_t size, Sweep& sw) {
    grid_sweep_body(st, run, scan, bytes, size, sw);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
__attribute__((target("popcnt,bmi,bmi2"))) void grid_sweep_bits(CheckState& st, MessagesRun& run,
                                                                ByteScan& scan,
                                                                const unsigned char* bytes,
                                                                size_t size, Sweep& sw) {
    grid_sweep_body(st, run, scan, bytes, size, sw);
}

void grid_sweep_block(CheckState& st, MessagesRun& run, ByteScan& scan, const unsigned char* bytes,
                      size_t size, Sweep& sw) {
    if (st.chunkLevel >= CHUNKS_AVX2 && host_bit_instructions()) return grid_sweep_bits(st, run, scan, bytes, size, sw);
    grid_sweep_plain(st, run, scan, bytes, size, sw);
}
#else
void grid_sweep_block(CheckState& st, MessagesRun& run, ByteScan& scan, const unsigned char* bytes,
                      size_t size, Sweep& sw) {
    grid_sweep_plain(st, run, scan, bytes, size, sw);
}
#endif

// The line of the string open at the end of the block, when the sweep passed its end: kept as
// the byte scan keeps it.
void keep_swept_line(const MessagesRun& run, ByteScan& scan, const unsigned char* bytes,
                     const Sweep& sw) {
    if (!sw.opened || run.openLine < sw.firstLine || run.openLine >= scan.line) return;
    if (sw.openFrom < 0)
        keep_line_of(scan, sw.head, bytes, sw.scanAt);
    else
        keep_line_of(scan, "", bytes + sw.openFrom, sw.scanAt - static_cast<size_t>(sw.openFrom));
}

}  // namespace

bool check_messages_file(CheckState& st, const std::string& name) {
    InputBlocks in;
    if (!open_blocks(in, name)) return false;
    MessagesRun run;
    run.file = name;
    ByteScan scan;
    start_scan(st, scan, name);
    scan.lineEnds = true;
    scan.lineEndText =
        "textbake ends a line comment only at CR LF, so a comment here runs on over what follows "
        "it; save the file with CR LF line ends";
    std::vector<unsigned char> block(kReadBlock);
    for (;;) {
        size_t got = read_block(in, block.data(), block.size());
        if (got == 0) break;
        Sweep sw;
        if (st.fastRuns && st.oneSweep && st.gridSweep)
            grid_sweep_block(st, run, scan, block.data(), got, sw);
        else
            sweep_block(st, run, scan, block.data(), got, sw);
        for (size_t i = sw.grammarAt; i < got;) i = grammar_step(st, run, block.data(), got, i);
        if (run.element == IN_STRING) {
            scan.keepLine = run.openLine;
            keep_swept_line(run, scan, block.data(), sw);
        }
        scan_bytes(st, scan, block.data() + sw.scanAt, got - sw.scanAt);
    }
    bool failed = in.failed;
    close_blocks(in);
    if (run.element == IN_STRING) {
        Finding* f = add_finding(st, RULE_UNTERMINATED_STRING, name, run.openLine, run.openColumn,
                                 "the string opened here is never closed: textbake keeps its text "
                                 "without the NUL that ends it, and the game runs on into the next "
                                 "message; close it with a double quote");
        if (f && run.openLine < scan.line) {
            f->lineBytes = scan.kept;
            f->haveLine = true;
        }
    }
    finish_scan(st, scan);
    return !failed;
}
