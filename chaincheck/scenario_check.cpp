// The scenario rules. Every line goes through textflow's own format_line, and its output is read
// back as textbake reads it, so that the checker and the two programs cannot disagree.
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "box_fault.h"
#include "box_read.h"
#include "byte_chunks.h"
#include "byte_scan.h"
#include "sjis_utf8.h"
#include "textflow_state.h"

namespace {

constexpr size_t kMaxNameCopy = 31;
constexpr int64_t kMaxMessages = 9999;

struct ScenarioRun {
    std::unique_ptr<FormatterState> fs;
    std::string output;       // what format_line wrote for the current piece, when it outgrew the buffer
    std::string_view written;  // what format_line wrote for the current piece
    ByteScan scan;
    int64_t line = 1;         // the line of the current piece
    int64_t pieceColumn = 0;  // bytes of the current line before the current piece
    // Pieces laid out but not yet scanned, one after another in the input's buffer.
    const unsigned char* spanFrom = nullptr;
    size_t spanSize = 0;
    bool manyReported = false;
};

void take_output(void* context, const char* data, size_t size) {
    static_cast<std::string*>(context)->append(data, size);
}

int64_t next_number(const FormatterState& fs) { return fs.header.size ? fs.header.number : 1; }

// The end of a message header at `at` ("\r\n", the padded number, ":\r\n// MES(", the number,
// ")\r\n"), or npos.
size_t header_end(std::string_view out, size_t at) {
    if (out.compare(at, 2, "\r\n") != 0) return std::string::npos;
    size_t close = out.find(")\r\n", at + 2);
    return close == std::string::npos ? close : close + 3;
}

void check_boxes(CheckState& st, ScenarioRun& run, int64_t first, int64_t count, bool speaker,
                 int64_t column) {
    std::string_view out = run.written;
    // Most pieces' boxes are as the layout writes them and fit: one pass over the output says so.
    if (st.fastRuns && boxes_fit(st.chunkLevel, out.data(), out.size(), count, speaker)) return;
    size_t at = 0;
    for (int64_t k = 0; k < count; ++k) {
        at = header_end(out, at);
        if (at >= out.size() || out[at] != '"') return;
        size_t close = out.find('"', at + 1);
        if (close == std::string::npos || out.compare(close + 1, 2, "\r\n") != 0) return;
        const char* text = out.data() + at + 1;
        size_t size = close - at - 1;
        if (st.fastRuns && box_fits_fast(st.chunkLevel, text, size, speaker)) {
            at = close + 3;
            continue;
        }
        std::string fault = box_fault(text, size, speaker);
        if (!fault.empty())
            add_finding(st, RULE_BOX_OVERFLOW, run.scan.file, run.line, column,
                        "message " + std::to_string(first + k) + ", as textflow lays it out and "
                        "textbake reads it, does not fit the game's box: " + fault +
                        "; shorten or split the text");
        at = close + 3;
    }
}

// Whether the byte at `at` is the trail byte of a two-byte character, walking from `start`,
// where a character begins.
bool is_trail_at(const unsigned char* bytes, size_t start, size_t at) {
    size_t i = start;
    while (i < at) i += sjis_is_lead(bytes[i]) && sjis_is_trail(bytes[i + 1]) ? 2 : 1;
    return i > at;
}

// Quote, backslash and slash among a piece's text bytes, marked in one pass: bit p of the marks
// for the byte at textStart + p. Without fastRuns, or for a piece longer than the marks hold,
// the rules search for each byte on its own.
constexpr size_t kMarkWords = marks_words(kLineMax);

struct TextMarks {
    bool have = false;
    size_t textStart = 0;
    size_t words = 0;
    uint64_t bits[kMarkWords];
    // What the pass over the marks that calls the quotes found of the rest, for the rules after.
    bool backslashN = false;  // a backslash followed by n
    int nameEnds = 0;         // "//" pairs, each slash taken once from the left
    size_t secondEnd = 0;     // where the second pair stands
};

void mark_text(const CheckState& st, const unsigned char* bytes, size_t size, size_t textStart,
               TextMarks& marks) {
    marks.have = st.fastRuns && size - textStart <= kLineMax;
    if (!marks.have) return;
    marks.textStart = textStart;
    marks.words = marks_words(size - textStart);
    mark_bytes(st.chunkLevel, bytes + textStart, size - textStart, '"', '\\', '/', marks.bits);
}

// Calls `at` with the place of every marked byte, in order.
template <class At>
void each_mark(const TextMarks& marks, At at) {
    for (size_t w = 0; w < marks.words; ++w)
        for (uint64_t m = marks.bits[w]; m; m &= m - 1)
            at(marks.textStart + w * kChunk + static_cast<size_t>(std::countr_zero(m)));
}

// The places of the double quotes and the backslashes followed by n in a message text, in
// order. Neither byte 0x22 nor 'n' is ever a trail byte, so both are found by a plain search.
// With marks, one pass takes the quotes and notes the backslashes before n and the pairs of
// slashes (a slash is never a trail byte); a second one, only where there are any, takes the
// backslashes, so that every quote is found before them as without marks.
template <class Quote, class BackslashN>
void find_text_bytes(TextMarks& marks, const unsigned char* bytes, size_t size,
                     size_t textStart, Quote quote, BackslashN backslashN) {
    if (marks.have) {
        size_t next = textStart;  // a slash taken as the second of a pair is not looked at again
        each_mark(marks, [&](size_t i) {
            unsigned char b = bytes[i];
            if (b == '"') {
                quote(i);
            } else if (i + 1 < size) {
                if (b == '\\') {
                    marks.backslashN |= bytes[i + 1] == 'n';
                } else if (i >= next) {
                    bool pair = bytes[i + 1] == '/';
                    if (pair && ++marks.nameEnds == 2) marks.secondEnd = i;
                    next = pair ? i + 2 : i + 1;
                }
            }
        });
        if (!marks.backslashN) return;
        each_mark(marks, [&](size_t i) {
            if (bytes[i] == '\\' && i + 1 < size && bytes[i + 1] == 'n') backslashN(i);
        });
        return;
    }
    for (size_t i = textStart; i < size; ++i) {
        const void* hit = std::memchr(bytes + i, '"', size - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
        quote(i);
    }
    for (size_t i = textStart; i + 1 < size; ++i) {
        const void* hit = std::memchr(bytes + i, '\\', size - 1 - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
        if (bytes[i + 1] == 'n') backslashN(i);
    }
}

void check_text_bytes(CheckState& st, ScenarioRun& run, TextMarks& marks,
                      const unsigned char* bytes, size_t size, size_t textStart) {
    auto column_of = [&](size_t i) { return run.pieceColumn + static_cast<int64_t>(i) + 1; };
    auto quote = [&](size_t i) {
        add_finding(st, RULE_QUOTE_IN_TEXT, run.scan.file, run.line, column_of(i),
                    "a double quote in the text: textbake ends the message there and reads "
                    "the rest wrongly; use a two-byte quotation mark");
    };
    auto backslashN = [&](size_t i) {
        bool trail = i > textStart && is_trail_at(bytes, textStart, i);
        add_finding(st, RULE_BACKSLASH_N, run.scan.file, run.line, column_of(trail ? i - 1 : i),
                    trail ? "a two-byte character ending in byte 0x5C, then n: textbake reads "
                            "them as a line break that textflow never counted; put a space "
                            "between them"
                          : "a backslash and n: textbake makes a line break of them that "
                            "textflow never counted, so the box can get a sixth line; "
                            "remove it");
    };
    find_text_bytes(marks, bytes, size, textStart, quote, backslashN);
}

// How many times "//" stands in a speaker line's text, each slash taken once from the left,
// and where the second stands. A slash is never a trail byte.
int count_name_ends(const TextMarks& marks, const unsigned char* bytes, size_t size,
                    size_t textStart, size_t& second) {
    int count = 0;
    auto slash = [&](size_t i) {
        if (bytes[i + 1] != '/') return false;
        if (++count == 2) second = i;
        return true;
    };
    if (marks.have) {
        second = marks.secondEnd;
        return marks.nameEnds;
    }
    for (size_t i = textStart; i + 1 < size; ++i) {
        const void* hit = std::memchr(bytes + i, '/', size - 1 - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
        if (slash(i)) ++i;
    }
    return count;
}

void check_speaker_name(CheckState& st, ScenarioRun& run, const TextMarks& marks,
                        const unsigned char* bytes, size_t size, size_t textStart) {
    size_t second = 0;
    int count = count_name_ends(marks, bytes, size, textStart, second);
    if (count == 0) return;
    const TextBuffer& name = run.fs->speakerName;
    if (count >= 2) {
        add_finding(st, RULE_SPEAKER_NAME_TOO_LONG, run.scan.file, run.line,
                    run.pieceColumn + static_cast<int64_t>(second) + 1,
                    "a further // in a speaker line: textflow ends the line there without counting "
                    "it and takes all the text before it for the name that every later box "
                    "repeats; remove it");
        return;
    }
    if (name.size > kMaxNameCopy || (name.size > 0 && std::memchr(name.bytes, '\r', name.size)))
        add_finding(st, RULE_SPEAKER_NAME_TOO_LONG, run.scan.file, run.line,
                    run.pieceColumn + static_cast<int64_t>(textStart) + 1,
                    "the speaker name does not fit its name line: it wraps, takes a text line of "
                    "every box, and every box repeats it; shorten it to at most 21 bytes");
}

// The rules on what format_line wrote for a piece.
void check_output(CheckState& st, ScenarioRun& run, Line piece, int64_t first) {
    FormatterState& fs = *run.fs;
    int64_t count = next_number(fs) - first;
    if (count <= 0) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(piece.bytes);
    size_t tabs = 0;
    while (tabs < piece.size && bytes[tabs] == '\t') ++tabs;
    bool speaker = tabs + 1 < piece.size && bytes[tabs] == '/' && bytes[tabs + 1] == '/';
    size_t textStart = speaker ? tabs + 2 : tabs;
    int64_t column = run.pieceColumn + static_cast<int64_t>(textStart) + 1;
    size_t before = st.findings.size();
    TextMarks marks;
    mark_text(st, bytes, piece.size, textStart, marks);
    check_text_bytes(st, run, marks, bytes, piece.size, textStart);
    bool quoted = false;
    for (size_t i = before; i < st.findings.size(); ++i) quoted |= st.findings[i].rule == RULE_QUOTE_IN_TEXT;
    if (speaker) check_speaker_name(st, run, marks, bytes, piece.size, textStart);
    if (!quoted) check_boxes(st, run, first, count, speaker, column);
    if (!run.manyReported && next_number(fs) - 1 > kMaxMessages) {
        run.manyReported = true;
        add_finding(st, RULE_TOO_MANY_MESSAGES, run.scan.file, run.line, column,
                    "this line makes message 10000, but one message table holds the numbers 0 "
                    "to 9999; split the scenario into several files");
    }
}


void scan_span(CheckState& st, ScenarioRun& run) {
    if (run.spanSize) scan_bytes(st, run.scan, run.spanFrom, run.spanSize);
    run.spanSize = 0;
}

// Whether the pieces held for the scan stay where they are through the next read_line: it
// fills the buffer again only when it reaches the buffer's end, which a piece of at most
// kLineMax bytes from further back cannot, nor a line that starts with a byte handed back.
bool span_survives_read(const InputFile& in) {
    return in.pushedBack < 0 && in.end - in.pos > kLineMax;
}

// The byte scan of a piece after its layout: a piece in the input's buffer joins the span held
// for the scan, any other is scanned now, after the span.
void scan_piece(CheckState& st, ScenarioRun& run, Line piece) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.bytes);
    const unsigned char* buffer = run.fs->inputStream.buffer;
    bool inBuffer = bytes >= buffer && bytes < buffer + kReadChunk;
    if (st.scenarioSpans && inBuffer) {
        if (run.spanSize && run.spanFrom + run.spanSize == bytes) {
            run.spanSize += piece.size;
            return;
        }
        scan_span(st, run);
        run.spanFrom = bytes;
        run.spanSize = piece.size;
        return;
    }
    scan_span(st, run);
    scan_bytes(st, run.scan, bytes, piece.size);
}

void check_piece(CheckState& st, ScenarioRun& run, Line piece) {
    FormatterState& fs = *run.fs;
    int64_t first = next_number(fs);
    fs.line = piece.bytes;
    fs.lineLength = piece.size;
    run.output.clear();
    format_line(fs);
    write_text(fs);
    // Most pieces' output stays in the buffer and is read there; the sink took the rest.
    if (run.output.empty()) {
        run.written = std::string_view(fs.outputStream.buffer, fs.outputStream.used);
    } else {
        run.output.append(fs.outputStream.buffer, fs.outputStream.used);
        run.written = run.output;
    }
    check_output(st, run, piece, first);
    fs.outputStream.used = 0;
}

}  // namespace

bool check_scenario_file(CheckState& st, const std::string& name) {
    ScenarioRun run;
    run.fs = std::make_unique<FormatterState>();
    FormatterState& fs = *run.fs;
    grow_text(fs.writeBuffer, 2 * (kLineMax + 1));
    grow_text(fs.speakerName, 32);
    fs.outputStream.sink = take_output;
    fs.outputStream.sinkContext = &run.output;
    if (!open_input(fs.inputStream, name)) return false;
    start_scan(st, run.scan, name);
    run.scan.lineEnds = true;
    run.scan.lineLength = true;
    run.scan.lineEndText =
        "textflow keeps it in the comment line or the message text, and textbake then reads a "
        "line comment on to the next CR LF; save the file with CR LF line ends";
    // Line ends are found as textflow finds them, in a window where the processor can.
    LineEnds ends = st.fastRuns ? widest_line_ends() : LINE_ENDS_READ_LINE;
    for (;;) {
        if (run.spanSize && !span_survives_read(fs.inputStream)) scan_span(st, run);
        Line piece = read_line_windowed(fs.inputStream, fs.lineBuffer, kLineMax, ends);
        if (piece.size == 0) break;
        check_piece(st, run, piece);
        scan_piece(st, run, piece);
        bool lineDone = piece.bytes[piece.size - 1] == '\n';
        run.line += lineDone ? 1 : 0;
        run.pieceColumn = lineDone ? 0 : run.pieceColumn + static_cast<int64_t>(piece.size);
    }
    scan_span(st, run);
    bool failed = fs.inputStream.failed;
    close_input(fs.inputStream);
    finish_scan(st, run.scan);
    return !failed;
}
