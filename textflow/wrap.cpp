// Lays message text out in lines of 22 bytes and boxes of five lines, one message per box.
//
// Widths count bytes, as the game's text box does with two-byte characters. A character is never
// split: a two-byte character that no longer fits ends its line one byte short, and a carried
// character or the bytes taken at a box start are whole characters.
#include <cstring>

#include "layout_steps.h"

static Layout start_layout(const FormatterState& st, size_t start, bool speaker) {
    Layout ls{};
    ls.text = reinterpret_cast<const unsigned char*>(st.line);
    ls.length = st.lineLength;
    ls.pos = start < st.lineLength ? start : st.lineLength;
    ls.speaker = speaker;
    return ls;
}

static bool space_next(const Layout& ls) { return ls.pos < ls.length && ls.text[ls.pos] == ' '; }

static int char_size_at(const Layout& ls, size_t at) {
    bool pair = at + 1 < ls.length && is_char_pair(ls.text[at], ls.text[at + 1]);
    return pair ? 2 : 1;
}

static void place(FormatterState& st, Layout& ls, int size) {
    if (ls.text[ls.pos] == '"') st.quoteInText = true;
    append_byte(st.writeBuffer, static_cast<char>(ls.text[ls.pos]));
    if (size == 2) append_byte(st.writeBuffer, static_cast<char>(ls.text[ls.pos + 1]));
    ls.pos += size;
    ls.column += size;
    note_char(ls, size);
}

// The bytes carried down with a mark: the last two bytes of the line, or one when they would not
// be a whole character.
static int carry_size(const Layout& ls) {
    if (ls.lastSize == 1 && ls.prevSize == 1) return 2;
    return ls.lastSize;
}

// Bytes taken whole at a box start: two, as they stand, unless that would split a character or
// run into the end of the text.
static int box_start_size(const Layout& ls) {
    if (ls.nameWrap || char_size_at(ls, ls.pos) == 2) return 2;
    size_t second = ls.pos + 1;
    if (text_end_at(ls, second) || char_size_at(ls, second) == 2) return 1;
    return is_lead_byte(ls.text[second]) ? 1 : 2;
}

void take_box_start(FormatterState& st, Layout& ls, int size) {
    bool twoSingles = size == 2 && char_size_at(ls, ls.pos) == 1;
    if (ls.text[ls.pos] == '"' || (size == 2 && ls.text[ls.pos + 1] == '"')) st.quoteInText = true;
    append_text(st.writeBuffer, reinterpret_cast<const char*>(ls.text + ls.pos), size);
    ls.pos += size;
    ls.column += size;
    if (twoSingles) note_char(ls, 1);
    note_char(ls, twoSingles ? 1 : size);
}

bool open_next_box(FormatterState& st, bool speaker) {
    close_text(st);
    if (!write_text(st) || !write_next_header(st)) return false;
    start_text(st);
    append_byte(st.writeBuffer, '"');
    if (speaker) {
        append_text(st.writeBuffer, st.speakerName.bytes, st.speakerName.size);
        end_output_line(st);
    }
    return true;
}

// The carried character leaves the full box and opens the next one, followed by its mark.
static Step full_box(FormatterState& st, Layout& ls) {
    char carriedChar[2];
    if (ls.carried) {
        size_t from = st.writeBuffer.size - ls.carriedSize;
        std::memcpy(carriedChar, st.writeBuffer.bytes + from, ls.carriedSize);
        st.writeBuffer.size = from - 2;
    }
    if (!open_next_box(st, ls.speaker)) return STEP_FAILED;
    if (ls.carried) append_text(st.writeBuffer, carriedChar, ls.carriedSize);
    take_box_start(st, ls, box_start_size(ls));
    ls.row = 0;
    return STEP_GO_ON;
}

Step full_line(FormatterState& st, Layout& ls) {
    ls.carried = false;
    int lineLast = ls.lastSize;
    int linePrev = ls.prevSize;
    ls.column = ls.nameWrap ? kNameExtra : 0;
    int carrySize = carry_size(ls);
    new_output_line(ls);
    if (line_start_punctuation_next(ls) && carrySize > 0) {
        char carriedChar[2];
        size_t from = st.writeBuffer.size - carrySize;
        std::memcpy(carriedChar, st.writeBuffer.bytes + from, carrySize);
        st.writeBuffer.size = from;
        end_output_line(st);
        append_text(st.writeBuffer, carriedChar, carrySize);
        ls.carried = true;
        ls.carriedSize = carrySize;
        ls.column = carrySize;
        ls.lastSize = lineLast;
        ls.prevSize = carrySize == 2 && lineLast == 1 ? linePrev : 0;
    } else if (text_end_at(ls, ls.pos)) {
        close_text(st);
        return STEP_DONE;
    }
    if (ls.row == kLastRow) return full_box(st, ls);
    if (!ls.carried) end_output_line(st);
    ++ls.row;
    return STEP_GO_ON;
}

// A two-byte character that no longer fits on the line opens the next one instead.
static bool char_fits(const Layout& ls, int size) { return ls.column + size <= kMojinum; }

// speaker-text -> { "//" | " " | character } up to CR LF or the end of the line
bool wrap_speaker_line(FormatterState& st, size_t start) {
    Layout ls = start_layout(st, start, true);
    append_text(st.writeBuffer, "NM", 2);
    place_plain_name(st, ls);
    Step plain = place_plain_lines(st, ls);
    if (plain == STEP_GO_ON && !ls.nameWrap) plain = fill_rows(st, ls);
    if (plain != STEP_GO_ON) return plain == STEP_DONE;
    for (;;) {
        ls.nameWrap = false;
        if (next_is(ls, '/', '/')) {
            set_speaker_name(st);
            ls.pos += 2;
            end_output_line(st);
            ls.column = 0;
            new_output_line(ls);
            continue;
        }
        if (space_next(ls)) {
            ++ls.pos;
            continue;
        }
        if (text_end_at(ls, ls.pos)) {
            close_text(st);
            return true;
        }
        bool placed = place_mixed_run(st, ls);
        if (!placed) {
            int size = char_size_at(ls, ls.pos);
            placed = char_fits(ls, size);
            if (placed) place(st, ls, size);
        }
        if (placed) {
            if (next_is(ls, 'N', 'M')) {
                if (ls.column < kNameOff) {
                    ls.column += kNameExtra;
                } else {
                    ls.column = kMojinum;
                    ls.nameWrap = true;
                }
            }
            if (ls.column < kMojinum) continue;
        }
        Step step = full_line(st, ls);
        if (step != STEP_GO_ON) return step == STEP_DONE;
    }
}

// narration-text -> { " " | "NM" | character } up to CR LF or the end of the line
bool wrap_narration_line(FormatterState& st, size_t start) {
    Layout ls = start_layout(st, start, false);
    Step plain = place_plain_lines(st, ls);
    if (plain == STEP_GO_ON && !ls.nameWrap) plain = fill_rows(st, ls);
    if (plain != STEP_GO_ON) return plain == STEP_DONE;
    for (;;) {
        if (space_next(ls)) {
            ++ls.pos;
            continue;
        }
        if (!ls.nameWrap && next_is(ls, 'N', 'M')) {
            if (ls.column < kNameOff) {
                ls.column += kNameExtra;
                place(st, ls, 1);
            } else {
                ls.column = kMojinum;
                ls.nameWrap = true;
            }
        } else {
            ls.nameWrap = false;
            if (text_end_at(ls, ls.pos)) {
                close_text(st);
                return true;
            }
            if (!place_mixed_run(st, ls)) {
                int size = char_size_at(ls, ls.pos);
                if (char_fits(ls, size))
                    place(st, ls, size);
                else
                    ls.column = kMojinum;
            }
        }
        if (ls.column < kMojinum) continue;
        Step step = full_line(st, ls);
        if (step != STEP_GO_ON) return step == STEP_DONE;
    }
}
