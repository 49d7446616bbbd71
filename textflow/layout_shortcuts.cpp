// The layout's shortcuts. Each places exactly the bytes that the ordinary steps of wrap.cpp
// place for the same text, and leaves the Layout (position, column, row, the last two character
// sizes, the carried and name-wrap flags) and quoteInText as those steps would at the point where
// it hands back: they only leave out the tests that cannot match where they run. With
// FormatterState::wideRuns off every one does nothing, and the WideRuns tests of wrap_test.cpp
// lay the same lines out both ways and compare the bytes.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "layout_steps.h"
#include "char_map.h"
#include "pair_runs.h"

// The two-byte characters of a full line, and its bytes.
constexpr size_t kLinePairs = kMojinum / 2;
constexpr size_t kLineBytes = 2 * kLinePairs;
static_assert(kLineBytes == kMojinum, "a line's worth of two-byte characters fills it");
static_assert(kLineBytes + 2 <= kPairWindow, "a row's run and the character after it lie in a window");

// Bytes before which a mixed run stops, as an ordinary step may test them for more than their
// room (kRunStopBytes): a name token's first byte, a speaker's separator, a CR that may end the
// text, a double quote (noted only for a run's first character), and a space, which a run looks
// past.
struct RunStops {
    bool at[256];
};

constexpr RunStops make_run_stops() {
    RunStops stops{};
    for (unsigned char byte : kRunStopBytes) stops.at[byte] = true;
    return stops;
}

constexpr RunStops kRunStops = make_run_stops();

// Where the next character after `pos` starts, past spaces; `length` when none follows.
static size_t past_spaces(const unsigned char* text, size_t pos, size_t length) {
    while (pos < length && text[pos] == ' ') ++pos;
    return pos;
}

// Copies `count` bytes in whole blocks: the text is followed by kLineSlack readable bytes, and
// the output has room for a block more than the run.
constexpr size_t kCopyBlock = 16;
static_assert(kCopyBlock <= kLineSlack);
static void copy_blocks(char* to, const unsigned char* from, size_t count) {
    for (size_t done = 0; done < count; done += kCopyBlock) std::memcpy(to + done, from + done, kCopyBlock);
}

// What full_line does for a line it only ends: a line end, and the next row empty.
static void end_line_in_run(char*& to, int& row, size_t& left, size_t& last, size_t& prev) {
    std::memcpy(to, "\r\n", 2);
    to += 2;
    ++row;
    left = kMojinum;
    last = prev = 0;
}

// Places the characters of the text from the position on, one-byte and two-byte alike, and drops
// the spaces between them, for as long as the only test of the ordinary steps that can match is
// the room: the work of those steps and, where a line fills up and the text goes on after it with
// no mark, no name token and no box end, of full_line. The caller has made the tests of the first
// character's step. The run stops after a character that fills its line where full_line would do
// more, or that is followed (past spaces, which are then left to the caller, whose next step
// would not see what follows them) by the text's end or a byte of kRunStops, and before a
// character that no longer fits where full_line would do more, or the first character when it
// does not fit. Returns whether it placed any.
//
// Between two stops, the characters are placed a stretch at a time by the line's map: as many
// as fit, the last one being the one before the first that would pass the room.
static_assert(kMapBytes > kMojinum, "a map made at the position reaches past its row");
bool place_mixed_run(FormatterState& st, Layout& ls) {
    if (!st.wideRuns) return false;
    int room = kMojinum - ls.column;
    if (room <= 0) return false;
    const unsigned char* text = ls.text;
    CharMap& map = st.charMap;
    // Every byte placed comes from the rest of the line, and each row ends one line at most;
    // stretches are copied in whole blocks, up to a block less one past them, as the line is
    // followed by readable bytes.
    TextBuffer& out = st.writeBuffer;
    size_t most = ls.length - ls.pos + 2 * (kLastRow + 1) + kCopyBlock;
    if (out.size + most > out.capacity) grow_text(out, out.size + most);
    size_t length = ls.length, pos = ls.pos, left = static_cast<size_t>(room);
    char* to = out.bytes + out.size;
    int row = ls.row;
    size_t last = static_cast<size_t>(ls.lastSize), prev = static_cast<size_t>(ls.prevSize);
    bool lineEnded = false;  // a line ended in the run
    if (text[pos] == '"') st.quoteInText = true;
    // The map is made from the position on, as the ordinary steps read the characters from
    // there; a map made earlier in the line reads them so too where the position starts a
    // character in it. It must show them as far as the row goes and one byte more.
    if (!ls.charsMapped || pos < map.base || pos >= map.end || !char_starts_at(map, pos)) {
        map_chars(map, text, pos, length);
        ls.charsMapped = true;
    }
    for (;;) {
        if (pos + left >= map.end && map.end < length) map_chars(map, text, pos, length);
        assert(char_starts_at(map, pos) && (pos + left < map.end || map.end == length));
        // The stretch up to the next stop (the first character may be one: the caller has
        // tested it), and the characters of it that fit.
        size_t stretchEnd = next_stop(map, pos + 1), fill = pos + left;
        size_t end = fill >= stretchEnd ? stretchEnd : char_starts_at(map, fill) ? fill : fill - 1;
        if (end == pos) {
            // A character that no longer fits opens the next line, where full_line would only end
            // this one (as below, with the position at the character). The first is the caller's.
            if (pos == ls.pos || row == kLastRow || line_start_punctuation_in(text, length, pos)) break;
            end_line_in_run(to, row, left, last, prev);
            lineEnded = true;
            continue;
        }
        copy_blocks(to, text + pos, end - pos);
        to += end - pos;
        size_t lastStart = last_start_before(map, end);
        prev = lastStart > pos ? lastStart - last_start_before(map, lastStart) : last;
        last = end - lastStart;
        left -= end - pos;
        pos = end;
        if (pos >= length) break;
        size_t next = pos;
        if (kRunStops.at[text[pos]]) {
            if (text[pos] != ' ') break;
            next = past_spaces(text, pos, length);
            if (next >= length || kRunStops.at[text[next]]) break;
        }
        if (left == 0) {
            // full_line would only end the line: the box has room, and at the position (before
            // any spaces) the text has no mark to carry the last character down.
            if (row == kLastRow || line_start_punctuation_in(text, length, pos)) break;
            end_line_in_run(to, row, left, last, prev);
            lineEnded = true;
        }
        pos = next;
    }
    out.size = static_cast<size_t>(to - out.bytes);
    bool placed = pos != ls.pos;
    ls.pos = pos;
    ls.row = row;
    ls.column = kMojinum - static_cast<int>(left);
    ls.lastSize = static_cast<int>(last);
    ls.prevSize = static_cast<int>(prev);
    if (lineEnded) ls.carried = false;
    return placed;
}

// Where the text of the line ends: before its CR LF, or where the line as read ends (a line
// holds no LF but its last byte).
static size_t text_end(const Layout& ls) {
    bool lineEnd = ls.length >= 2 && ls.text[ls.length - 2] == '\r' && ls.text[ls.length - 1] == '\n';
    return lineEnd ? ls.length - 2 : ls.length;
}

// The full lines of two-byte characters placed from a box start, and whether the rest of the
// text after them was as plain and fitted on its line.
struct PlainLines {
    int lines;
    bool carried;   // the last full line's last character goes down with a mark
    bool nameWrap;  // the last full line ends before a name token, which opens the next one
    bool rest;
    size_t next;  // where the text after the placed lines starts
};

// A name token that stays on its line leaves room for a character after it.
static_assert(kNameOff + kNameExtra + 4 <= kMojinum);

// Where the run of two-byte characters from `at` ends, before `limit` or the text's end: the
// first character from `at` that is none, or the first that starts at `limit` or later, or on the
// text's last byte. `run` is pair_run at `at`, and the limit lies within its window.
static size_t pairs_end_of(size_t run, size_t at, size_t limit, size_t end) {
    size_t last = end > 0 ? std::min(limit, end - 1) : 0;  // a character starts before it
    if (at >= last) return at;
    assert(last - at <= kPairWindow);
    size_t cap = (last - at + 1) & ~size_t{1};
    return at + std::min(run, cap);
}

static size_t pairs_end(const unsigned char* text, size_t at, size_t limit, size_t end) {
    return pairs_end_of(pair_run(text + at), at, limit, end);
}

enum PlainEnd { PLAIN_NOT, PLAIN_FULL, PLAIN_REST };

struct PlainLine {
    PlainEnd end;
    size_t next;  // for PLAIN_FULL: where the line's bytes end
    bool carried;
    bool nameWrap;
};

// A line from `start` of two-byte characters and one name token, which takes kNameExtra columns
// more than its bytes wherever the plain path meets it: before kNameOff it stays on the line,
// from there on it opens the next one. Where it takes two columns only, the line is not plain:
// at `shortAt` (in a speaker's text, where no character was placed before it), and after a
// narration box's full last line, as the next box takes it as its first two bytes.
static PlainLine name_line(const Layout& ls, size_t run, size_t start, size_t end, int row, size_t shortAt) {
    const unsigned char* text = ls.text;
    PlainLine line{PLAIN_NOT, 0, false, false};
    size_t token = pairs_end_of(run, start, start + kLineBytes, end);
    if (token + 1 >= end || text[token] != 'N' || text[token + 1] != 'M') return line;
    if (token == shortAt) return line;
    size_t columns = token - start;
    if (columns >= static_cast<size_t>(kNameOff)) {
        if (!ls.speaker && columns == kLineBytes && row == kLastRow) return line;
        return {PLAIN_FULL, token, false, true};
    }
    size_t full = start + kLineBytes - kNameExtra;
    size_t after = pairs_end(text, token + 2, full + 2, end);
    if (after == end && end <= full) return {PLAIN_REST, end, false, false};
    if (after < full + 2) return line;
    bool carried = line_start_punctuation_in(text, ls.length, full);
    return {PLAIN_FULL, carried ? full - 2 : full, carried, false};
}

// Places the box's plain lines from `pos` to `end`, the text's end, each ended by CR LF, and the
// rest when it is plain. A fifth full line is placed only when the text goes on after it, as then
// it ends the box. A line's worth is copied at a time: the text is followed by kLineSlack
// readable bytes, and room for the whole box is made first.
static PlainLines place_plain_box(TextBuffer& out, const Layout& ls, size_t pos, size_t end,
                                  size_t shortAt) {
    const unsigned char* text = ls.text;
    size_t most = end - pos + 2 * (kLastRow + 1) + kLineBytes;
    if (out.size + most > out.capacity) grow_text(out, out.size + most);
    char* to = out.bytes + out.size;
    PlainLines found{0, false, false, false, pos};
    size_t start = pos;
    while (found.lines <= kLastRow) {
        // Most lines fill up with characters, and the text goes on after them with another: a
        // run of a line's worth and one more. The window reads past the text's end, but only
        // the run within it counts.
        size_t full = start + kLineBytes;
        size_t run = pair_run(text + start);
        PlainLine line{PLAIN_NOT, 0, false, false};
        if (full + 2 <= end && run >= kLineBytes + 2) {
            bool carried = line_start_punctuation_in(text, ls.length, full);
            line = {PLAIN_FULL, carried ? full - 2 : full, carried, false};
        } else if (full >= end && (end - start) % 2 == 0 && run >= end - start) {
            line.end = PLAIN_REST;
        } else {
            line = name_line(ls, run, start, end, found.lines, shortAt);
        }
        if (line.end == PLAIN_NOT) break;
        std::memcpy(to, text + start, kLineBytes);
        if (line.end == PLAIN_REST) {
            to += end - start;
            found.rest = true;
            found.next = end;
            break;
        }
        to += line.next - start;
        std::memcpy(to, "\r\n", 2);
        to += 2;
        found.carried = line.carried;
        found.nameWrap = line.nameWrap;
        ++found.lines;
        found.next = start = line.next;
    }
    out.size = static_cast<size_t>(to - out.bytes);
    return found;
}

// Leaves the layout at `pos`, the start of row `row`, as full_line does; a carried character is
// copied after the line end, and a name token that opens the line starts it at its extra columns.
static void leave_at_line_start(FormatterState& st, Layout& ls, size_t pos, int row, bool carried,
                                bool nameWrap) {
    ls.row = row;
    ls.pos = pos;
    ls.column = nameWrap ? kNameExtra : 0;
    ls.nameWrap = nameWrap;
    ls.lastSize = ls.prevSize = 0;
    ls.carried = carried;
    if (carried) {
        append_text(st.writeBuffer, reinterpret_cast<const char*>(ls.text + pos), 2);
        ls.pos += 2;
        ls.column = 2;
        ls.lastSize = 2;
        ls.carriedSize = 2;
    }
}

// Leaves the layout at `pos` after the bytes full_box takes at the start of a box opened by a
// plain line: a two-byte character or a name token, after the carried character if there is one.
static void leave_at_box_start(FormatterState& st, Layout& ls, size_t pos, bool carried,
                               bool nameWrap) {
    leave_at_line_start(st, ls, pos, 0, carried, nameWrap);
    take_box_start(st, ls, 2);
}

// Most full lines of a message hold two-byte characters only, and so does the character after
// them. Their ends are then known from the text alone: each ends after a line's worth of bytes,
// or one character earlier where a mark follows, as full_line carries the last character down
// with it. From the start of a box, such lines are placed here at once, box after box, and with
// them the rest of the text when it is as plain: STEP_DONE when the text is placed and closed.
// Otherwise (STEP_GO_ON) the layout is left at the start of the first line that is not placed
// (after its carried character, or after the bytes taken at a box start), where the ordinary
// steps take over as they would have.
Step place_plain_lines(FormatterState& st, Layout& ls) {
    if (!st.wideRuns || ls.column != 0 || ls.row != 0) return STEP_GO_ON;
    size_t end = text_end(ls);
    bool boxBroken = false, carried = false, nameWrap = false;
    for (;;) {
        // A speaker's name token right at the start of the text, or right after the bytes a box
        // start takes, follows no placed character: it takes two columns.
        size_t shortAt = !ls.speaker ? SIZE_MAX : !boxBroken ? ls.pos : ls.pos + (carried ? 4 : 2);
        PlainLines found = place_plain_box(st.writeBuffer, ls, ls.pos, end, shortAt);
        if (found.lines == 0 && !found.rest) {
            if (boxBroken) leave_at_box_start(st, ls, ls.pos, carried, nameWrap);
            return STEP_GO_ON;
        }
        size_t next = found.next;
        if (found.rest) {
            close_text(st);
            return STEP_DONE;
        }
        if (found.lines <= kLastRow) {
            leave_at_line_start(st, ls, next, found.lines, found.carried, found.nameWrap);
            return STEP_GO_ON;
        }
        // The box is full and the text goes on: the last line end is the box's.
        st.writeBuffer.size -= 2;
        if (!open_next_box(st, ls.speaker)) return STEP_FAILED;
        ls.pos = next;
        boxBroken = true;
        carried = found.carried;
        nameWrap = found.nameWrap;
    }
}

// Most speaker lines open with a name of a few two-byte characters and its separator. The
// ordinary steps take a step for the name's run and one for the separator, with all the tests of
// each; this places them at once, with the same result: the name line ended, speakerName set,
// and the position after the separator, at column 0. A name that would reach the end of its line
// is left to the ordinary steps.
constexpr size_t kNameBlock = 32;
static_assert(kNameBlock <= kLineSlack && kNameBlock >= kMojinum, "the name line fits a block");

void place_plain_name(FormatterState& st, Layout& ls) {
    if (!st.wideRuns) return;
    size_t most = ls.pos + static_cast<size_t>(kMojinum) - 2;
    size_t end = pairs_end(ls.text, ls.pos, most, ls.length);
    bool separator = end > ls.pos && end + 1 < ls.length && ls.text[end] == '/' && ls.text[end + 1] == '/';
    if (!separator) return;
    // The name and then the name line are copied in blocks of a fixed size, which need no call:
    // the text is followed by kLineSlack readable bytes, and both buffers are given the room.
    TextBuffer& out = st.writeBuffer;
    TextBuffer& name = st.speakerName;
    assert(out.size == 3 && std::memcmp(out.bytes, "\"NM", 3) == 0);
    if (out.size + kNameBlock > out.capacity) grow_text(out, out.size + kNameBlock);
    std::memcpy(out.bytes + out.size, ls.text + ls.pos, kNameBlock);
    out.size += end - ls.pos;
    // The name line is the token and the name, taken from the text: read back from the output,
    // the bytes just stored there would wait for the stores.
    if (name.capacity < 2 + kNameBlock) grow_text(name, 2 + kNameBlock);
    std::memcpy(name.bytes, "NM", 2);
    std::memcpy(name.bytes + 2, ls.text + ls.pos, kNameBlock);
    name.size = 2 + (end - ls.pos);
    ls.pos = end + 2;
    end_output_line(st);
}
