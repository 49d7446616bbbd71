#include "box_fault.h"

#include <cstdint>
#include <cstring>

#include "sjis_utf8.h"

constexpr int64_t kMaxBoxLines = 5;
constexpr int64_t kMaxLineColumns = 22;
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
            if (columns > kMaxLineColumns)
                return "its text line " + std::to_string(lines) + " is " + std::to_string(columns) +
                       " columns wide, the box 22";
        }
        nameLine = false;
        if (i >= size) break;
        i += 2;
    }
    if (lines > kMaxBoxLines) return "it has " + std::to_string(lines) + " text lines, the box 5";
    return "";
}

// The lines of a box as box_fault reads them, in one pass over the bytes with the break test
// only where a break can start (CR or backslash), and the same answer; fastRuns off takes
// box_fault itself.
namespace {

// How box_fault_fast sees a byte where a character starts: one column, a lead byte, the start of
// the name token, or a byte that can start a line break.
enum BoxByte : unsigned char { BOX_SINGLE, BOX_LEAD, BOX_N, BOX_BREAK };

struct BoxBytes {
    BoxByte kinds[256] = {};
};

constexpr BoxBytes make_box_bytes() {
    BoxBytes t;
    for (unsigned b = 0; b < 256; ++b)
        t.kinds[b] = sjis_is_lead(static_cast<unsigned char>(b))       ? BOX_LEAD
                     : b == 'N'                                          ? BOX_N
                     : b == '\r' || b == '\\'                           ? BOX_BREAK
                                                                         : BOX_SINGLE;
    return t;
}

constexpr BoxBytes kBoxBytes = make_box_bytes();
static_assert(kBoxBytes.kinds[0x0D] == BOX_BREAK && kBoxBytes.kinds[0x5C] == BOX_BREAK &&
              kBoxBytes.kinds[0x81] == BOX_LEAD && kBoxBytes.kinds[0xA1] == BOX_SINGLE);

}  // namespace

// Whether a line ends in half a two-byte character: a line starts a character and a byte that
// is no lead byte ends one, so the run of lead bytes at its end decides, by its length.
static bool ends_in_lead(const unsigned char* line, size_t size) {
    size_t run = 0;
    while (run < size && sjis_is_lead(line[size - 1 - run])) ++run;
    return run % 2 == 1;
}

// A box without a backslash, or an N in a line that counts, as most are: its lines end only at
// CR LF and its columns are its bytes, so each line is found by a search and only its end is
// looked at.
static std::string plain_box_fault(const char* text, size_t size, bool speaker) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    int64_t lines = 0;
    bool nameLine = speaker;
    size_t i = 0;
    for (;;) {
        size_t end = i;
        for (;;) {  // the next CR LF; a CR alone is a byte of the line
            const void* cr = std::memchr(bytes + end, '\r', size - end);
            end = cr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - bytes) : size;
            if (end + 1 >= size || bytes[end + 1] == '\n') break;
            ++end;
        }
        if (end + 1 >= size) end = size;  // a CR as the last byte is no break
        if (!nameLine) {
            ++lines;
            if (ends_in_lead(bytes + i, end - i) || static_cast<int64_t>(end - i) > kMaxLineColumns)
                return box_fault(text, size, speaker);
        }
        nameLine = false;
        if (end >= size) break;
        i = end + 2;
    }
    if (lines > kMaxBoxLines) return box_fault(text, size, speaker);
    return "";
}

// A line's columns are its bytes, and eight more for each name token (two bytes, ten columns).
std::string box_fault_fast(const char* text, size_t size, bool speaker) {
    // A speaker's name line is never counted, so an N there (its name token) changes nothing.
    size_t counted = 0;
    if (speaker) {
        const void* lf = std::memchr(text, '\n', size);
        counted = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) : size;
    }
    if (!std::memchr(text, '\\', size) && !std::memchr(text + counted, 'N', size - counted))
        return plain_box_fault(text, size, speaker);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    int64_t lines = 0;
    bool nameLine = speaker;
    size_t i = 0;
    for (;;) {
        size_t lineStart = i;
        int64_t tokens = 0;
        bool half = false;
        while (i < size) {
            BoxByte kind = kBoxBytes.kinds[bytes[i]];
            if (kind == BOX_LEAD) {
                if (i + 1 < size && kBoxBytes.kinds[bytes[i + 1]] != BOX_BREAK) {
                    i += 2;
                } else if (i + 1 >= size || line_break_at(text, size, i + 1)) {
                    half = true;
                    ++i;
                    break;
                } else {
                    i += 2;
                }
            } else if (kind == BOX_SINGLE) {
                ++i;
            } else if (kind == BOX_N) {
                bool token = i + 1 < size && bytes[i + 1] == 'M';
                tokens += token;
                i += token ? 2 : 1;
            } else if (line_break_at(text, size, i)) {
                break;
            } else {
                ++i;
            }
        }
        if (!nameLine) {
            ++lines;
            int64_t columns = static_cast<int64_t>(i - lineStart) - (half ? 1 : 0) + 8 * tokens;
            if (half || columns > kMaxLineColumns) return box_fault(text, size, speaker);
        }
        nameLine = false;
        if (i >= size) break;
        i += 2;
    }
    if (lines > kMaxBoxLines) return box_fault(text, size, speaker);
    return "";
}

