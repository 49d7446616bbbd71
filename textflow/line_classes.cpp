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

// Appends `value` in decimal, zero-padded to at least `width` digits.
static size_t put_decimal(char* out, int64_t value, int width) {
    char digits[24];
    int count = 0;
    uint64_t rest = value < 0 ? 0 : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    size_t size = 0;
    for (int pad = count; pad < width; ++pad) out[size++] = '0';
    while (count > 0) out[size++] = digits[--count];
    return size;
}

// header -> CR LF number-padded-to-5 ":" CR LF "// MES(" number ")" CR LF
void build_header(MessageHeader& header, int64_t number) {
    char* output = header.text;
    size_t size = 0;
    output[size++] = '\r';
    output[size++] = '\n';
    header.padded = size;
    size += put_decimal(output + size, number, 5);
    std::memcpy(output + size, ":\r\n// MES(", 10);
    size += 10;
    header.plain = size;
    header.digits = put_decimal(output + size, number, 1);
    size += header.digits;
    std::memcpy(output + size, ")\r\n", 3);
    size += 3;
    header.size = size;
    header.number = number;
}

// Adds one to the decimal digits that end just before `end`; false when the carry runs out of
// digits (all were 9).
static bool count_digits_up(char* text, size_t first, size_t end) {
    for (size_t at = end; at > first; --at) {
        if (text[at - 1] != '9') {
            ++text[at - 1];
            return true;
        }
        text[at - 1] = '0';
    }
    return false;
}

// Both digit fields count up alike; a number that gains a digit is built again, which also moves
// the second field.
void count_header_up_carrying(MessageHeader& header) {
    size_t colon = header.plain - 10;
    if (header.number < 0 || !count_digits_up(header.text, header.plain, header.plain + header.digits)) {
        build_header(header, header.number + 1);
        return;
    }
    count_digits_up(header.text, header.padded, colon);
    ++header.number;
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

void grow_text(TextBuffer& text, size_t needed) {
    if (text.bytes != text.owned.get() && text.ownedCapacity >= needed) {
        // Out of lent room: the bytes so far move to the own buffer, which has room enough.
        std::memcpy(text.owned.get(), text.bytes, text.size);
    } else {
        size_t capacity = text.ownedCapacity < 256 ? 256 : text.ownedCapacity;
        while (capacity < needed) capacity *= 2;
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (text.size > 0) std::memcpy(bytes.get(), text.bytes, text.size);
        text.owned = std::move(bytes);
        text.ownedCapacity = capacity;
    }
    text.bytes = text.owned.get();
    text.capacity = text.ownedCapacity;
}
