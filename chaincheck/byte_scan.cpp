#include "byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sjis_utf8.h"

void start_scan(CheckState& st, ByteScan& scan, const std::string& file) {
    scan = ByteScan{};
    scan.file = file;
    scan.fastRuns = st.fastRuns;
    scan.chunkLevel = st.chunkLevel;
    scan.pendingFrom = st.findings.size();
}

static std::string hex_byte(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

// `what` makes the start of the text, only for a finding that is shown.
template <class What>
static void not_shift_jis(CheckState& st, ByteScan& scan, int64_t line, int64_t column, What what) {
    if (count_only(st, RULE_NOT_SHIFT_JIS, scan.file)) return;
    add_finding(st, RULE_NOT_SHIFT_JIS, scan.file, line, column,
                what() + " no Shift-JIS (code page 932) character: the game shows garbage there");
}

void attach_lines(CheckState& st, ByteScan& scan, bool lineDone) {
    for (size_t i = scan.pendingFrom; i < st.findings.size(); ++i) {
        Finding& f = st.findings[i];
        if (f.haveLine || f.file != scan.file || f.line != scan.line) continue;
        f.lineBytes = scan.shown;
        f.haveLine = true;
    }
    if (!lineDone) return;
    // Findings on later lines, made ahead of the scan, wait for theirs.
    while (scan.pendingFrom < st.findings.size()) {
        const Finding& f = st.findings[scan.pendingFrom];
        if (!f.haveLine && f.file == scan.file && f.line > scan.line) break;
        ++scan.pendingFrom;
    }
}

// The line end is not shown.
static void trim_line_end(std::string& shown) {
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
}

static void append_shown(ByteScan& scan, const unsigned char* bytes, size_t size) {
    size_t room = kMaxShownLine - std::min(kMaxShownLine, scan.shown.size());
    scan.shown.append(reinterpret_cast<const char*>(bytes), std::min(size, room));
}

// Whether anything waits for the current line's bytes.
static bool line_wanted(const CheckState& st, const ByteScan& scan) {
    if (scan.line == scan.firstNonAsciiLine || scan.line == scan.keepLine) return true;
    for (size_t i = scan.pendingFrom; i < st.findings.size(); ++i) {
        const Finding& f = st.findings[i];
        if (!f.haveLine && f.file == scan.file && f.line == scan.line) return true;
    }
    return false;
}

// The line ends; `part` is what of it lies in the bytes scanned now (the rest is in `shown`).
// The bytes are kept only when a finding or a later report wants them.
static void end_line(CheckState& st, ByteScan& scan, const unsigned char* part, size_t size) {
    if (line_wanted(st, scan)) {
        append_shown(scan, part, size);
        trim_line_end(scan.shown);
        if (scan.line == scan.firstNonAsciiLine) scan.firstNonAsciiText = scan.shown;
        if (scan.line == scan.keepLine) scan.kept = scan.shown;
    }
    attach_lines(st, scan, true);
    ++scan.line;
    scan.column = 0;
    scan.shown.clear();
}

static void check_utf8(ByteScan& scan, unsigned char b) {
    if (scan.utf8Left > 0) {
        if ((b & 0xC0) == 0x80)
            --scan.utf8Left;
        else
            scan.utf8Valid = false, scan.utf8Left = 0;
        return;
    }
    if (b < 0x80) return;
    if (!scan.nonAscii) scan.firstNonAsciiLine = scan.line, scan.firstNonAsciiColumn = scan.column;
    scan.nonAscii = true;
    if (b >= 0xC2 && b <= 0xDF)
        scan.utf8Left = 1;
    else if (b >= 0xE0 && b <= 0xEF)
        scan.utf8Left = 2;
    else if (b >= 0xF0 && b <= 0xF4)
        scan.utf8Left = 3;
    else
        scan.utf8Valid = false;
}

// One byte that is not the trail of a held lead.
static void scan_single(CheckState& st, ByteScan& scan, unsigned char b) {
    if (b == 0) {
        if (!count_only(st, RULE_NUL_BYTE, scan.file))
            add_finding(st, RULE_NUL_BYTE, scan.file, scan.line, scan.column,
                    "a NUL byte: the chain's programs and the game take it for the end of a text; "
                        "remove it");
    } else if (sjis_is_lead(b))
        scan.held = true, scan.lead = b, scan.leadLine = scan.line, scan.leadColumn = scan.column;
    else if (b >= 0x80 && !(b >= 0xA1 && b <= 0xDF))
        not_shift_jis(st, scan, scan.line, scan.column, [&] { return "byte " + hex_byte(b) + " is"; });
}

static void check_line_end(CheckState& st, ByteScan& scan, unsigned char b) {
    if (scan.crPending && b != '\n' && !count_only(st, RULE_LINE_END, scan.file))
        add_finding(st, RULE_LINE_END, scan.file, scan.line, scan.crColumn,
                    std::string("a CR not followed by LF: ") + scan.lineEndText);
    if (b == '\n' && !scan.crPending && !count_only(st, RULE_LINE_END, scan.file))
        add_finding(st, RULE_LINE_END, scan.file, scan.line, scan.column,
                    std::string("the line ends with LF alone, not CR LF: ") + scan.lineEndText);
    scan.crPending = b == '\r';
    if (scan.crPending) scan.crColumn = scan.column;
}

// One byte; true at the end of a line.
static bool scan_byte(CheckState& st, ByteScan& scan, unsigned char b) {
    ++scan.column;
    check_utf8(scan, b);
    if (scan.lineEnds) check_line_end(st, scan, b);
    if (scan.lineLength && scan.column == kScenarioLineMax + 1)
        add_finding(st, RULE_LINE_TOO_LONG, scan.file, scan.line, scan.column,
                    "the line is longer than 1023 bytes: textflow reads the rest as a line of "
                    "its own, a message without the speaker; break the line");
    if (scan.held) {
        scan.held = false;
        if (sjis_pair(scan.lead, b) != 0) return false;
        if (sjis_is_trail(b)) {
            not_shift_jis(st, scan, scan.leadLine, scan.leadColumn,
                          [&] { return "bytes " + hex_byte(scan.lead) + " " + hex_byte(b) + " are"; });
            return false;
        }
        not_shift_jis(st, scan, scan.leadLine, scan.leadColumn, [&] {
            return "byte " + hex_byte(scan.lead) + " starts a two-byte character but is followed by " +
                   hex_byte(b) + ", so it is";
        });
    }
    scan_single(st, scan, b);
    return b == '\n';
}

// Bytes that change nothing but the column wherever they stand: every one below 0x80 but NUL,
// CR and LF.
static constexpr bool is_plain_ascii(unsigned char b) { return b != 0 && b != '\r' && b != '\n' && b < 0x80; }

// What a plain run passes at a byte and the one after it, once the file is known not to be
// UTF-8: 2 for a valid two-byte character, 1 for a byte that is a character on its own and
// changes only the column, 0 where the ordinary steps must look. One load per step.
struct RunSteps {
    unsigned char steps[256 * 256] = {};
};

static RunSteps make_run_steps() {
    RunSteps table;
    for (unsigned first = 0; first < 256; ++first) {
        auto b = static_cast<unsigned char>(first);
        bool single = is_plain_ascii(b) || (b >= 0xA1 && b <= 0xDF);
        for (unsigned next = 0; next < 256; ++next)
            table.steps[first << 8 | next] =
                sjis_pair(b, static_cast<unsigned char>(next)) != 0 ? 2 : single ? 1 : 0;
    }
    return table;
}

static const RunSteps kRunSteps = make_run_steps();

static bool single_step(unsigned char b) { return kRunSteps.steps[b << 8] == 1; }

// The first line from the current one on whose bytes something waits: a finding made ahead of
// the scan, the line of the first non-ASCII byte, the line kept for a later finding (unless the
// caller keeps that one itself).
static int64_t next_wanted_line(const CheckState& st, const ByteScan& scan, bool keptLine = true) {
    int64_t wanted = INT64_MAX;
    auto consider = [&](int64_t line) {
        if (line >= scan.line && line < wanted) wanted = line;
    };
    consider(scan.firstNonAsciiLine);
    if (keptLine) consider(scan.keepLine);
    for (size_t i = scan.pendingFrom; i < st.findings.size(); ++i) {
        const Finding& f = st.findings[i];
        if (!f.haveLine && f.file == scan.file) consider(f.line);
    }
    return wanted;
}

// Passes whole chunks of 64 bytes from `i` (where a character starts) that a plain run would
// pass. Returns where it stopped.
static size_t chunk_run(ByteScan& scan, const unsigned char* bytes, size_t size, size_t i,
                        size_t& lineFrom, int64_t wanted, bool pairs) {
    const ChunkSorter sort = chunk_sorter(scan.chunkLevel);
    while (size - i >= kChunkRead) {
        ChunkMasks m;
        sort(bytes + i, m);
        uint64_t lf;
        int lines;
        size_t len = chunk_pass(scan, m, wanted, pairs, lf, lines);
        if (len == 0) break;
        pass_chunk(scan, lf, lines, len, i, lineFrom);
        i += len;
    }
    return i;
}

// Passes from `at` over the bytes that change nothing but the position: printable ASCII and
// the like, two-byte characters and single-byte katakana once the file is known not to be UTF-8,
// and the ends of lines that nothing waits for. It stops short of the column that makes a
// scenario line too long, and at every byte the ordinary steps must see. Returns where it
// stopped; `lineFrom` follows the start of the current line.
static size_t fast_run(const CheckState& st, ByteScan& scan, const unsigned char* bytes, size_t size,
                       size_t at, size_t& lineFrom) {
    if (scan.held || scan.crPending) return at;
    if (!scan.utf8Valid)
        scan.utf8Left = 0;  // the file is no UTF-8 whatever follows; the count matters no more
    else if (scan.utf8Left > 0)
        return at;
    const bool pairs = !scan.utf8Valid;
    const int64_t wanted = next_wanted_line(st, scan);
    size_t i = at;
    for (;;) {
        i = chunk_run(scan, bytes, size, i, lineFrom, wanted, pairs);
        size_t end = size;
        if (scan.lineLength && scan.column <= kScenarioLineMax)
            end = std::min(size, i + static_cast<size_t>(kScenarioLineMax - scan.column));
        size_t from = i;
        if (pairs) {
            // Branches, not `i += step`: the next load then waits on a guess, not on this one.
            while (i + 1 < end) {
                unsigned step = kRunSteps.steps[static_cast<unsigned>(bytes[i]) << 8 | bytes[i + 1]];
                if (step == 2) {
                    i += 2;
                } else if (step == 1) {
                    ++i;
                } else {
                    break;
                }
            }
            if (i + 1 == end && single_step(bytes[i])) ++i;
        } else {
            while (i < end && is_plain_ascii(bytes[i])) ++i;
        }
        scan.column += static_cast<int64_t>(i - from);
        if (i >= end) return i;
        size_t lf;
        if (bytes[i] == '\n' && !scan.lineEnds)
            lf = i;
        else if (bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n')
            lf = i + 1;
        else
            return i;
        if (scan.line == wanted) return i;
        ++scan.line;
        scan.column = 0;
        scan.shown.clear();
        i = lf + 1;
        lineFrom = i;
    }
}

void scan_bytes(CheckState& st, ByteScan& scan, const unsigned char* bytes, size_t size) {
    size_t lineFrom = 0;
    for (size_t i = 0; i < size; ++i) {
        if (scan.fastRuns) {
            i = fast_run(st, scan, bytes, size, i, lineFrom);
            if (i == size) break;
        }
        if (scan_byte(st, scan, bytes[i])) {
            end_line(st, scan, bytes + lineFrom, i + 1 - lineFrom);
            lineFrom = i + 1;
        }
    }
    append_shown(scan, bytes + lineFrom, size - lineFrom);
}

void finish_scan(CheckState& st, ByteScan& scan) {
    if (scan.held)
        not_shift_jis(st, scan, scan.leadLine, scan.leadColumn, [&] {
            return "byte " + hex_byte(scan.lead) + " starts a two-byte character at the end of the file, so it is";
        });
    scan.held = false;
    if (scan.lineEnds && scan.crPending)
        add_finding(st, RULE_LINE_END, scan.file, scan.line, scan.crColumn,
                    std::string("a CR not followed by LF: ") + scan.lineEndText);
    scan.crPending = false;
    trim_line_end(scan.shown);
    if (scan.line == scan.firstNonAsciiLine) scan.firstNonAsciiText = scan.shown;
    attach_lines(st, scan, true);
    if (scan.utf8Left > 0) scan.utf8Valid = false;
    bool utf8 = scan.utf8Valid && scan.nonAscii;
    st.looksUtf8[scan.file] = utf8;
    // UTF-8 Japanese is often valid Shift-JIS byte for byte, but it is never the text meant.
    if (utf8 && st.ruleCounts[{scan.file, RULE_NOT_SHIFT_JIS}] == 0) {
        Finding* f = add_finding(st, RULE_NOT_SHIFT_JIS, scan.file, scan.firstNonAsciiLine,
                                 scan.firstNonAsciiColumn,
                                 "the text is not Shift-JIS (code page 932): the chain takes its "
                                 "bytes for other characters and the game shows garbage");
        if (f) f->lineBytes = scan.firstNonAsciiText, f->haveLine = true;
    }
}

size_t sweep_start(CheckState& st, ByteScan& scan, const unsigned char* bytes, size_t size) {
    if (!scan.fastRuns || scan.lineLength || size == 0) return kNoSweep;
    if (!scan.utf8Valid) scan.utf8Left = 0;  // as fast_run: the count matters no more
    if (scan.utf8Left != 0) return kNoSweep;
    // A character or a CR LF split over the blocks is finished here, where that makes no
    // finding.
    size_t took = 0;
    if (scan.held && sjis_pair(scan.lead, bytes[0]) != 0 && !scan.crPending) {
        took = 1;
    } else if (scan.crPending && bytes[0] == '\n' && !scan.held) {
        took = 1;
    } else if (scan.held || scan.crPending) {
        return kNoSweep;
    }
    if (took && scan_byte(st, scan, bytes[0])) end_line(st, scan, bytes, 1);
    return took;
}

int64_t sweep_wanted_line(const CheckState& st, const ByteScan& scan) {
    return next_wanted_line(st, scan, false);
}

void sweep_stop(ByteScan& scan, const unsigned char* bytes, size_t lineFrom, size_t at) {
    append_shown(scan, bytes + lineFrom, at - lineFrom);
}

void keep_line_of(ByteScan& scan, const std::string& head, const unsigned char* bytes,
                  size_t size) {
    const void* hit = std::memchr(bytes, '\n', size);
    size_t end =
        hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes) + 1 : size;
    std::string shown = std::move(scan.shown);
    scan.shown = head;
    append_shown(scan, bytes, end);
    trim_line_end(scan.shown);
    scan.kept = std::move(scan.shown);
    scan.shown = std::move(shown);
}
