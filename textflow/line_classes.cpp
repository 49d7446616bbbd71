// What each scenario line becomes: a comment line, an empty line or numbered messages.
#include <cstring>

#include "textflow_state.h"

enum LineClass {
    LINE_LETTER,
    LINE_BLOCK_MARKER,
    LINE_BRACE,
    LINE_EMPTY,
    LINE_MARK,
    LINE_EQUALS,
    LINE_COMMENTED_OUT,
    LINE_SPEAKER,
    LINE_CHOICE,
    LINE_NARRATION,
};

// The word for choices and the reference mark, in Shift-JIS.
constexpr char kChoiceWord[] = "\x91\x49\x91\xf0\x8e\x88";  // sjis: 選択肢
constexpr char kReferenceMark[] = "\x81\xa6";                  // sjis: ※

static bool starts_with(const FormatterState& st, size_t at, const char* bytes, size_t size) {
    return at + size <= st.lineLength && std::memcmp(st.line + at, bytes, size) == 0;
}

// The first test that matches decides; tests 1 to 6 hold inside a comment block too.
static LineClass classify_line(const FormatterState& st, size_t tabs) {
    char first = tabs < st.lineLength ? st.line[tabs] : '\0';
    if (first >= 'a' && first <= 'z') return LINE_LETTER;
    if (first == '*') return LINE_BLOCK_MARKER;
    if (first == '{' || first == '}') return LINE_BRACE;
    if (starts_with(st, tabs, "\r\n", 2)) return LINE_EMPTY;
    if (starts_with(st, tabs, kReferenceMark, 2)) return LINE_MARK;
    if (first == '=') return LINE_EQUALS;
    if (st.blockComment) return LINE_COMMENTED_OUT;
    if (starts_with(st, tabs, "//", 2)) return LINE_SPEAKER;
    if (starts_with(st, 0, kChoiceWord, 6)) return LINE_CHOICE;
    return LINE_NARRATION;
}

bool format_line(FormatterState& st) {
    size_t tabs = 0;
    while (tabs < st.lineLength && st.line[tabs] == '\t') ++tabs;
    LineClass lineClass = classify_line(st, tabs);
    if (lineClass == LINE_EMPTY) {
        start_text(st);
        append_text(st.writeBuffer, st.line, st.lineLength);
        return true;
    }
    if (lineClass != LINE_SPEAKER && lineClass != LINE_NARRATION) {
        if (lineClass == LINE_BLOCK_MARKER) st.blockComment = !st.blockComment;
        start_text(st);
        append_text(st.writeBuffer, "//", 2);
        append_text(st.writeBuffer, st.line, st.lineLength);
        return true;
    }
    // The header goes before the message, which may be made in the output's buffer after it.
    if (!write_next_header(st)) return false;
    start_text(st);
    append_byte(st.writeBuffer, '"');
    if (lineClass == LINE_SPEAKER) return wrap_speaker_line(st, tabs + 2);
    return wrap_narration_line(st, tabs);
}
