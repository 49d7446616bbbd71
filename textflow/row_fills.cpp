// Lays out the text of a line a row at a time, by the line's masks, where the text holds none of
// the bytes whose tests do more than count room: no name token, no double quote and, in a
// speaker's text, no separator. Such text (most of real prose) takes only the ordinary steps'
// room test, space drop and line end, and full_line's and full_box's work at each row's end:
// a row ends after the byte that brings it to 22 columns (spaces take none), or before a
// two-byte character that would pass them. With FormatterState::rowFills off this does nothing,
// and the RowFills tests of wrap_test.cpp lay the same lines out both ways and compare.
#include <bit>
#include <cassert>
#include <cstring>

#include "layout_steps.h"
#include "line_masks.h"

// A row's stretches between spaces are copied a block at a time: no stretch is longer than a
// row, the line is followed by kLineSlack readable bytes, and the output has room for a block
// more than the row.
constexpr size_t kCopyBlock = 32;
static_assert(kCopyBlock >= kMojinum && kCopyBlock <= kLineSlack);
static_assert(kNearBits > kMojinum + 1, "a row and the byte after it lie in the row's near bits");

// A row from offset `at` being copied: its room-th byte that is no space, and where the copy
// stands in the text and in the output.
struct RowCopy {
    size_t last;
    size_t from;
    char* to;
};

// Copies the row's bytes up to each space before its room-th byte that is no space, and finds
// that byte: the two in one pass over the window's spaces, as a row's spaces are passed only once.
static RowCopy copy_to_last(char* to, const unsigned char* text, size_t at, size_t room, std::uint64_t spaces) {
    RowCopy copy{at + room - 1, at, to};
    for (; spaces != 0; spaces &= spaces - 1) {
        size_t space = at + static_cast<size_t>(std::countr_zero(spaces));
        if (space > copy.last) break;
        std::memcpy(copy.to, text + copy.from, kCopyBlock);
        copy.to += space - copy.from;
        copy.from = space + 1;
        ++copy.last;
    }
    return copy;
}

// The copy's last stretch, up to `to`.
static char* copy_rest(const RowCopy& copy, const unsigned char* text, size_t to) {
    std::memcpy(copy.to, text + copy.from, kCopyBlock);
    return copy.to + (to - copy.from);
}

// The sizes of the last two characters placed on the row, from the bytes placed from the row's
// offset `at` (whose spaces are in `spaces`, and which end at `placedEnd`) and, for those before
// them on the row (a carried character, a box start), from the layout.
static void note_last_two(Layout& ls, const LineMasks& masks, size_t at, size_t placedEnd,
                          std::uint64_t spaces) {
    std::uint64_t placed = ~spaces & low_bits(placedEnd - at);
    int sizes[2] = {ls.lastSize, ls.prevSize};
    int found = 0;
    while (placed != 0 && found < 2) {
        size_t last = at + 63 - static_cast<size_t>(std::countl_zero(placed));
        bool second = !mask_bit(masks.starts, last);
        sizes[found++] = second ? 2 : 1;
        placed &= low_bits(last - at - (second ? 1 : 0));
    }
    if (found == 1) sizes[1] = ls.lastSize;
    ls.lastSize = sizes[0];
    ls.prevSize = sizes[1];
}

// Whether the character at `at` is one of the marks that never start a line, without a branch:
// 。 and ， are the byte pairs 0x81 0x42 and 0x81 0x43, one apart as a word of the two bytes
// (the line is followed by readable bytes), and 」 is 0x81 0x76.
static bool mark_at(const unsigned char* text, size_t length, size_t at) {
    unsigned pair = text[at] | unsigned{text[at + 1]} << 8;
    bool mark = ((pair - 0x4281u) & 0xFEFFu) == 0 || pair == 0x7681u;
    return mark & (at + 1 < length);
}

// Where the layout stands at a row's start, kept out of memory while the rows are filled: the
// output's bytes may alias anything.
struct RowStart {
    size_t at;  // offset from the masks' base
    int column;
    int row;
    int lastSize, prevSize;
    bool carried;
    int carriedSize;
};

static RowStart row_start(const Layout& ls, const LineMasks& masks) {
    return {ls.pos - masks.base, ls.column, ls.row, ls.lastSize, ls.prevSize, ls.carried, ls.carriedSize};
}

static void leave_layout(Layout& ls, const LineMasks& masks, const RowStart& rs) {
    ls.pos = masks.base + rs.at;
    ls.column = rs.column;
    ls.row = rs.row;
    ls.lastSize = rs.lastSize;
    ls.prevSize = rs.prevSize;
    ls.carried = rs.carried;
    ls.carriedSize = rs.carriedSize;
}

// What full_line carries down with a mark: the sizes of the row's last two characters, placed
// from `at` (`placed`, two characters at least), give its bytes, both of a two-byte character or
// of two single ones, else the one; and the sizes the ordinary steps then note.
struct Carry {
    size_t bytes;
    int lastSize, prevSize;
};

static Carry carry_of(const LineMasks& masks, size_t at, std::uint64_t placed) {
    size_t last = at + 63 - static_cast<size_t>(std::countl_zero(placed));
    bool lastPair = !mask_bit(masks.starts, last);
    placed &= low_bits(last - at - lastPair);
    size_t prev = at + 63 - static_cast<size_t>(std::countl_zero(placed));
    bool prevPair = !mask_bit(masks.starts, prev);
    size_t bytes = 2 - (!lastPair && prevPair);
    return {bytes, 1 + lastPair, bytes == 2 && !lastPair ? 1 + prevPair : 0};
}

// Ends a row that is not the box's last, where the text goes on, as full_line does: after the
// line end the next row opens, or, where a mark follows, with the carried bytes. The row goes on
// at `next`. Returns where the output goes on.
static char* end_row(RowStart& rs, const LineMasks& masks, size_t next, std::uint64_t placed,
                     bool mark, char* to) {
    if (!mark) {
        std::memcpy(to, "\r\n", 2);
        rs.at = next;
        ++rs.row;
        rs.column = rs.lastSize = rs.prevSize = 0;
        rs.carried = false;
        return to + 2;
    }
    Carry carry = carry_of(masks, rs.at, placed);
    // The carried bytes are read before the line end goes over them; a byte written past the
    // new end is written over next.
    char carried[4] = {};
    std::memcpy(carried, to - 2, 2);
    std::memcpy(to - carry.bytes, "\r\n", 2);
    std::memcpy(to - carry.bytes + 2, carried + 2 - carry.bytes, 2);
    rs = {next, static_cast<int>(carry.bytes), rs.row + 1, carry.lastSize, carry.prevSize, true,
          static_cast<int>(carry.bytes)};
    return to + 2;
}

// The bytes full_box takes whole at `at`, a box's start: two as they stand, unless that would
// split a character or run into the text's end (see box_start_size in wrap.cpp).
static size_t box_start_bytes(const LineMasks& masks, const unsigned char* text, size_t at, size_t end) {
    if (mask_bit(masks.pairs, at)) return 2;
    size_t second = at + 1;
    if (second == end || mask_bit(masks.pairs, second) || is_lead_byte(text[second])) return 1;
    return 2;
}

// Makes room for the rows of `left` more bytes of text up to the next box: each row adds its line
// end, and a row's copy writes up to a block past it. Returns where the output goes on.
static char* reserve_rows(TextBuffer& out, size_t left) {
    size_t most = out.size + left + 2 * (kLastRow + 1) + 2 * kCopyBlock;
    if (most > out.capacity) grow_text(out, most);
    return out.bytes + out.size;
}

// Ends a box's last row where the text goes on, as full_line and full_box do: the box is closed
// (without the carried bytes where a mark follows) and written, and the next one opened with its
// header and name line; the carried bytes and the bytes taken whole at a box start come first in
// it. False when a write failed.
static bool end_box(FormatterState& st, Layout& ls, RowStart& rs, const LineMasks& masks, size_t end,
                    size_t next, std::uint64_t placed, bool mark, char*& to) {
    Carry carry{0, 0, 0};
    char carried[2] = {};
    if (mark) {
        carry = carry_of(masks, rs.at, placed);
        to -= carry.bytes;
        std::memcpy(carried, to, 2);
    }
    TextBuffer& out = st.writeBuffer;
    out.size = static_cast<size_t>(to - out.bytes);
    if (!open_next_box(st, ls.speaker)) return false;
    to = reserve_rows(out, end - next + 4);
    std::memcpy(to, carried, 2);
    to += carry.bytes;
    const unsigned char* text = ls.text + masks.base;
    size_t taken = box_start_bytes(masks, text, next, end);
    std::memcpy(to, text + next, 2);
    to += taken;
    // As take_box_start notes them: two single bytes are two characters.
    bool twoSingles = taken == 2 && !mask_bit(masks.pairs, next);
    int lastSize = twoSingles ? 1 : static_cast<int>(taken);
    int prevSize = twoSingles ? 1 : carry.lastSize;
    rs = {next + taken, static_cast<int>(carry.bytes + taken), 0, lastSize, prevSize, mark,
          mark ? static_cast<int>(carry.bytes) : rs.carriedSize};
    return true;
}

Step fill_rows(FormatterState& st, Layout& ls) {
    if (!st.rowFills || ls.length - ls.pos >= kMaskBytes) return STEP_GO_ON;
    LineMasks& masks = st.lineMasks;
    mask_line(masks, ls.text, ls.pos, ls.length, ls.speaker, st.wideBlocks ? MASK_BLOCKS_WIDEST : MASK_BLOCKS_16);
    // A name token's N may be the second byte of a character, where the ordinary steps never
    // test it; such text is left to them too.
    if (!masks.clean) return STEP_GO_ON;
    size_t end = masks.textEnd;
    const unsigned char* text = ls.text + masks.base;
    size_t length = masks.length;
    TextBuffer& out = st.writeBuffer;
    RowStart rs = row_start(ls, masks);
    char* to = reserve_rows(out, end - rs.at);
    for (;;) {
        assert(rs.column < kMojinum && !ls.nameWrap);
        assert(static_cast<size_t>(to - out.bytes) + 2 * kCopyBlock <= out.capacity);
        size_t at = rs.at, left = end - at;
        size_t room = static_cast<size_t>(kMojinum - rs.column);
        std::uint64_t spaces = near_bits(masks.spaces, at);
        RowCopy copy = copy_to_last(to, text, at, room, spaces);
        size_t last = copy.last - at;
        // Past the near bits, a space is not seen, so that `last` may come out short there.
        if (last >= left || last >= kNearBits - 1) {
            // The rest fits on the row; where the row's bits hold too many spaces to tell, the
            // ordinary steps go on from the row.
            if (last < left || left > kNearBits) {
                out.size = static_cast<size_t>(to - out.bytes);
                leave_layout(ls, masks, rs);
                return STEP_GO_ON;
            }
            to = copy_rest(copy, text, end);
            out.size = static_cast<size_t>(to - out.bytes);
            close_text(st);
            return STEP_DONE;
        }
        // A two-byte character from there does not fit: the row ends before it, one column short.
        bool fits = !mask_bit(masks.pairs, at + last);
        size_t rowEnd = last + fits;
        std::uint64_t rowBits = (std::uint64_t{1} << rowEnd) - 1;  // rowEnd below kNearBits
        std::uint64_t rowSpaces = spaces & rowBits;
        to = copy_rest(copy, text, at + rowEnd);
        std::uint64_t placed = ~rowSpaces & rowBits;
        size_t next = at + rowEnd;
        bool mark = mark_at(text, length, next);
        // Rows but the text's last are ended here, when the row's last two characters lie from
        // `at` on (three bytes placed there are enough: the row places its room, one less where
        // a two-byte character does not fit); full_line ends the others, with those sizes noted
        // as the ordinary steps note them.
        if ((next != end || mark) && room - !fits >= 3) {
            if (rs.row < kLastRow) {
                to = end_row(rs, masks, next, placed, mark, to);
            } else if (!end_box(st, ls, rs, masks, end, next, placed, mark, to)) {
                return STEP_FAILED;
            }
            continue;
        }
        out.size = static_cast<size_t>(to - out.bytes);
        leave_layout(ls, masks, rs);
        note_last_two(ls, masks, at, next, rowSpaces);
        ls.pos = masks.base + next;
        ls.column = fits ? kMojinum : kMojinum - 1;
        Step step = full_line(st, ls);
        if (step != STEP_GO_ON) return step;
        rs = row_start(ls, masks);
        to = reserve_rows(out, end - rs.at);
    }
}
