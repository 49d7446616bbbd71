#include "box_fault.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "byte_chunks.h"
#include "sjis_utf8.h"

constexpr int64_t kNameTokenColumns = 10;

// Where a line of a box ends as textbake reads it: at CR LF, or at a backslash and n, also where
// the backslash is the second byte of a two-byte character.
static bool line_break_at(const char* text, size_t size, size_t i) {
    return i + 1 < size && ((text[i] == '\r' && text[i + 1] == '\n') || (text[i] == '\\' && text[i + 1] == 'n'));
}

// What is wrong with one box as the game shows it, or nothing: more than five text lines (a
// speaker's name line aside), a line wider than 22 columns (a two-byte character taking two, the
// name token ten), or a line that ends in half a two-byte character. A byte that is no character
// is the source's fault (not-shift-jis), not the layout's.
std::string box_fault(const char* text, size_t size, bool speaker) {
    int64_t lines = 0;
    bool nameLine = speaker;
    size_t i = 0;
    for (;;) {
        int64_t columns = 0;
        bool half = false;
        while (i < size && !line_break_at(text, size, i)) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (sjis_is_lead(b)) {
                if (i + 1 >= size || line_break_at(text, size, i + 1)) {
                    half = true;
                    ++i;
                    break;
                }
                columns += 2;
                i += 2;
            } else if (b == 'N' && i + 1 < size && text[i + 1] == 'M') {
                columns += kNameTokenColumns;
                i += 2;
            } else {
                ++columns;
                ++i;
            }
        }
        if (!nameLine) {
            ++lines;
            if (half) return "its text line " + std::to_string(lines) + " ends in half a two-byte character";
            if (columns > kBoxColumns)
                return "its text line " + std::to_string(lines) + " is " + std::to_string(columns) +
                       " columns wide, the box 22";
        }
        nameLine = false;
        if (i >= size) break;
        i += 2;
    }
    if (lines > kBoxLines) return "it has " + std::to_string(lines) + " text lines, the box 5";
    return "";
}

// Every backslash and n, and every CR LF, ends a line as box_fault reads a box: at a character's
// start it is a break, as the trail of a lead byte it ends the line in half a character (neither
// CR nor n is a trail byte). So the lines lie between those pairs, found from marks of CR and
// backslash; a line's columns are its bytes, less a lead byte left half, and eight more for each
// name token (two bytes, ten columns), which a walk finds in the few lines that hold an N.

// Whether a line ends in half a two-byte character: a line starts a character and a byte that
// is no lead byte ends one, so the run of lead bytes at its end decides, by its length.
static bool ends_in_lead(const unsigned char* line, size_t size) {
    size_t run = 0;
    while (run < size && sjis_is_lead(line[size - 1 - run])) ++run;
    return run % 2 == 1;
}

// The name tokens of a line, walking its characters from its start.
static int64_t name_tokens(const unsigned char* line, size_t size) {
    int64_t tokens = 0;
    for (size_t i = 0; i < size;) {
        if (sjis_is_lead(line[i])) {
            i += 2;
        } else if (line[i] == 'N' && i + 1 < size && line[i + 1] == 'M') {
            ++tokens;
            i += 2;
        } else {
            ++i;
        }
    }
    return tokens;
}

bool box_line_fits(const unsigned char* line, size_t length, bool hasN) {
    bool half = ends_in_lead(line, length);
    int64_t tokens = hasN ? name_tokens(line, length) : 0;
    int64_t columns = static_cast<int64_t>(length) - (half ? 1 : 0) + 8 * tokens;
    return !half && columns <= kBoxColumns;
}

// Boxes longer than this are read by box_fault alone: a box that fits is far shorter, but for
// a long name line, which is rare.
constexpr size_t kMarkedBox = 4096;

std::string box_fault_fast(ChunkLevel level, const char* text, size_t size, bool speaker) {
    return box_fits_fast(level, text, size, speaker) ? "" : box_fault(text, size, speaker);
}

bool box_fits_fast(ChunkLevel level, const char* text, size_t size, bool speaker) {
    if (size > kMarkedBox) return box_fault(text, size, speaker).empty();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    uint64_t marks[marks_words(kMarkedBox)];
    mark_bytes(level, bytes, size, '\r', '\\', 'N', marks);
    int64_t lines = 0;
    bool nameLine = speaker;
    bool fault = false;
    size_t start = 0;
    bool hasN = false;
    auto end_line = [&](size_t end) {
        if (!nameLine) {
            ++lines;
            fault |= !box_line_fits(bytes + start, end - start, hasN);
        }
        nameLine = false;
        hasN = false;
    };
    for (size_t w = 0; w < marks_words(size) && !fault; ++w) {
        for (uint64_t m = marks[w]; m; m &= m - 1) {
            size_t at = w * kChunk + static_cast<size_t>(std::countr_zero(m));
            if (bytes[at] == 'N') {
                hasN = true;
            } else if (at + 1 < size && bytes[at + 1] == (bytes[at] == '\r' ? '\n' : 'n')) {
                end_line(at);
                start = at + 2;
            }
        }
    }
    if (!fault) end_line(size);
    return !fault && lines <= kBoxLines;
}
