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

// Copies the bytes from `at` to `to` (offsets from the masks' base) without their spaces, whose
// bits from `at` on are `spaces`, in whole blocks: no stretch between two spaces is longer than a
// row, the line is followed by kLineSlack readable bytes, and the output has room for a block
// more than the row.
constexpr size_t kCopyBlock = 32;
static_assert(kCopyBlock >= kMojinum && kCopyBlock <= kLineSlack);

static char* copy_without_spaces(char* out, const unsigned char* text, size_t at, size_t to,
                                 std::uint64_t spaces) {
    size_t from = at;
    for (; spaces != 0; spaces &= spaces - 1) {
        size_t space = at + static_cast<size_t>(std::countr_zero(spaces));
        std::memcpy(out, text + from, kCopyBlock);
        out += space - from;
        from = space + 1;
    }
    std::memcpy(out, text + from, kCopyBlock);
    return out + (to - from);
}

// Where the text ends (its first CR LF, or the end of the line), or SIZE_MAX when a byte in it
// calls for more than room: a double quote, a name token or, in a speaker's text, a separator.
// A name token's N may be the second byte of a character, where the ordinary steps never test
// it; such text is left to them too.
static size_t clean_text_end(const Layout& ls, const LineMasks& masks, bool speaker) {
    const unsigned char* text = ls.text + masks.base;
    size_t words = (masks.length + 63) / 64;
    for (size_t w = 0; w < words; ++w) {
        for (std::uint64_t apart = masks.apart[w]; apart != 0; apart &= apart - 1) {
            size_t at = 64 * w + static_cast<size_t>(std::countr_zero(apart));
            unsigned char next = at + 1 < masks.length ? text[at + 1] : 0;
            switch (text[at]) {
            case '\r':
                if (next == '\n') return at;
                break;
            case 'N':
                if (next == 'M') return SIZE_MAX;
                break;
            case '/':
                if (speaker && next == '/') return SIZE_MAX;
                break;
            default:
                return SIZE_MAX;
            }
        }
    }
    return masks.length;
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

// Ends a row that is not the box's last and does not end the text, as full_line does: after the
// line end the next row opens, or, where a mark follows, the row's last character moves down to
// it: both bytes of a two-byte character or of two single ones, else the one. `placed` holds the
// row's bytes placed from `at`, two characters at least. Returns where the output goes on.
static char* end_row(Layout& ls, const LineMasks& masks, size_t at, std::uint64_t placed, char* to) {
    size_t last = at + 63 - static_cast<size_t>(std::countl_zero(placed));
    bool lastPair = !mask_bit(masks.starts, last);
    placed &= low_bits(last - at - lastPair);
    size_t prev = at + 63 - static_cast<size_t>(std::countl_zero(placed));
    bool prevPair = !mask_bit(masks.starts, prev);
    bool mark = line_start_punctuation_next(ls);
    size_t carry = mark ? 2 - (!lastPair && prevPair) : 0;
    // The carried bytes are read before the line end goes over them; a byte or two written past
    // the new end is written over next.
    char carried[4] = {};
    std::memcpy(carried, to - 2, 2);
    std::memcpy(to - carry, "\r\n", 2);
    std::memcpy(to - carry + 2, carried + 2 - carry, 2);
    ++ls.row;
    ls.column = static_cast<int>(carry);
    ls.carried = mark;
    ls.carriedSize = static_cast<int>(carry);
    ls.lastSize = mark ? 1 + lastPair : 0;
    ls.prevSize = mark && carry == 2 && !lastPair ? 1 + prevPair : 0;
    return to + 2;
}

Step fill_rows(FormatterState& st, Layout& ls) {
    if (!st.rowFills || ls.length - ls.pos > kMaskBytes) return STEP_GO_ON;
    LineMasks& masks = st.lineMasks;
    mask_line(masks, ls.text, ls.pos, ls.length);
    size_t end = clean_text_end(ls, masks, ls.speaker);
    if (end == SIZE_MAX) return STEP_GO_ON;
    const unsigned char* text = ls.text + masks.base;
    TextBuffer& out = st.writeBuffer;
    for (;;) {
        assert(ls.pos >= masks.base && ls.column < kMojinum && !ls.nameWrap);
        size_t at = ls.pos - masks.base, left = end - at;
        size_t room = static_cast<size_t>(kMojinum - ls.column);
        std::uint64_t spaces = mask_window(masks.spaces, at);
        // The room-th byte from `at` that is no space: each space before it puts it one further.
        size_t last = room - 1;
        for (std::uint64_t before = spaces; before != 0; before &= before - 1) {
            if (static_cast<size_t>(std::countr_zero(before)) > last) break;
            ++last;
        }
        if (out.size + 2 * kCopyBlock > out.capacity) grow_text(out, out.size + 2 * kCopyBlock);
        if (last >= left || last >= 64) {
            // The rest fits on the row; past the window, the ordinary steps go on from the row.
            if (left > 64) return STEP_GO_ON;
            char* to = copy_without_spaces(out.bytes + out.size, text, at, end, spaces & low_bits(left));
            out.size = static_cast<size_t>(to - out.bytes);
            close_text(st);
            return STEP_DONE;
        }
        // A two-byte character from there does not fit: the row ends before it, one column short.
        bool fits = !mask_bit(masks.pairs, at + last);
        size_t rowEnd = last + fits;
        std::uint64_t rowSpaces = spaces & low_bits(rowEnd);
        char* to = copy_without_spaces(out.bytes + out.size, text, at, at + rowEnd, rowSpaces);
        std::uint64_t placed = ~rowSpaces & low_bits(rowEnd);
        ls.pos += rowEnd;
        ls.column = fits ? kMojinum : kMojinum - 1;
        // A row holds two characters from `at` on (three bytes) but where the ordinary steps
        // placed too few there: full_line then takes the sizes from the layout.
        bool inRow = ls.row < kLastRow && (ls.pos != masks.base + end || line_start_punctuation_next(ls));
        std::uint64_t pastTwo = placed & (placed - 1);
        if (inRow && (pastTwo & (pastTwo - 1)) != 0) {
            out.size = static_cast<size_t>(end_row(ls, masks, at, placed, to) - out.bytes);
            continue;
        }
        out.size = static_cast<size_t>(to - out.bytes);
        note_last_two(ls, masks, at, at + rowEnd, rowSpaces);
        Step step = full_line(st, ls);
        if (step != STEP_GO_ON) return step;
    }
}
