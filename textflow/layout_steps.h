// The layout's state for one message line, and the small steps that both the ordinary path of
// wrap.cpp and its shortcuts in layout_shortcuts.cpp take.
#pragma once

#include <cstddef>

#include "textflow_state.h"

// Every row of both layouts is as wide, and a name token stops fitting on its line from the same
// column: the game's per-row tables of widths and name columns hold one value each.
constexpr int kMojinum = 22;
constexpr int kNameOff = 8;
// The name token's columns beyond its own two bytes.
constexpr int kNameExtra = 8;
constexpr int kLastRow = 4;

struct Layout {
    const unsigned char* text;  // the whole line as read
    size_t length;
    size_t pos;
    int column;
    int row;
    bool nameWrap;
    bool carried;
    bool speaker;
    // Sizes of the last two characters placed on the current output line (0: none), so that a
    // carried character is taken whole.
    int lastSize;
    int prevSize;
    int carriedSize;  // bytes moved down with a mark by the last full line
    bool charsMapped;  // FormatterState::charMap holds this line's map
};

enum Step { STEP_GO_ON, STEP_DONE, STEP_FAILED };

inline bool next_is(const Layout& ls, unsigned char first, unsigned char second) {
    return ls.pos + 1 < ls.length && ls.text[ls.pos] == first && ls.text[ls.pos + 1] == second;
}

// The text ends at CR LF or where the line as read ends.
inline bool text_end_at(const Layout& ls, size_t at) {
    return at >= ls.length || (ls.text[at] == '\r' && at + 1 < ls.length && ls.text[at + 1] == '\n');
}

// 。 ， 」 never start a line.
inline bool line_start_punctuation_in(const unsigned char* text, size_t length, size_t at) {
    if (at + 1 >= length || text[at] != 0x81) return false;
    unsigned char second = text[at + 1];
    return second == 0x42 || second == 0x43 || second == 0x76;
}

inline bool line_start_punctuation_next(const Layout& ls) {
    return line_start_punctuation_in(ls.text, ls.length, ls.pos);
}

inline void note_char(Layout& ls, int size) {
    ls.prevSize = ls.lastSize;
    ls.lastSize = size;
}

inline void new_output_line(Layout& ls) { ls.lastSize = ls.prevSize = 0; }

inline void close_text(FormatterState& st) { append_text(st.writeBuffer, "\"\r\n", 3); }

inline void end_output_line(FormatterState& st) { append_text(st.writeBuffer, "\r\n", 2); }

inline void set_speaker_name(FormatterState& st) {
    set_text(st.speakerName, st.writeBuffer.bytes + 1, st.writeBuffer.size - 1);
}

// Ends the current output line with the position at the first character of the next one: the
// mark's carried character, the text's end, the next row or the next box.
Step full_line(FormatterState& st, Layout& ls);
// Takes `size` bytes at the position whole, with none of the tests of an ordinary step.
void take_box_start(FormatterState& st, Layout& ls, int size);
// Closes and writes the box, writes the next header and opens the next box with the speaker's
// name line; false when a write failed.
bool open_next_box(FormatterState& st, bool speaker);

// The shortcuts (layout_shortcuts.cpp); each does nothing when st.wideRuns is off.
bool place_mixed_run(FormatterState& st, Layout& ls);  // whether it placed any
Step place_plain_lines(FormatterState& st, Layout& ls);
void place_plain_name(FormatterState& st, Layout& ls);
// row_fills.cpp; does nothing when st.rowFills is off.
Step fill_rows(FormatterState& st, Layout& ls);
