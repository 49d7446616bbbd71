// Pass 2: encodes commands into the code block, strings into the string pool and messages into
// the message block, walking the scopes that pass 1 recorded.
#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "image.h"
#include "passes.h"
#include "reader.h"
#include "scopes.h"

namespace {

constexpr size_t kMaxExpandedInput = 1000;

void append_word(CompilerState& st, uint16_t value) {
    st.commandBuffer.push_back(static_cast<unsigned char>(value & 0xFF));
    st.commandBuffer.push_back(static_cast<unsigned char>(value >> 8));
}

// The pool offset of the (expanded) text, placing it in the pool on first use.
uint16_t string_argument(CompilerState& st) {
    expand_bracket_names(st, st.tokenText);
    uint16_t offset = scope_lookup(st.stringTable, st.tokenText);
    if (offset != kAbsent) return offset;
    offset = st.stringPoolOffset;
    scope_define(st, st.stringTable, st.tokenText, offset);
    size_t length = std::strlen(st.tokenText);
    write_block(st, st.strFile, st.tokenText, length + 1);
    st.stringPoolOffset = static_cast<uint16_t>(st.stringPoolOffset + length + 1);
    return offset;
}

bool is_reference(const char* word) {
    return word[0] == '%' && is_all_digits(word + 1);
}

void append_decimal(std::string& out, uint16_t value) {
    char digits[8];
    int length = std::snprintf(digits, sizeof digits, "%d", static_cast<int16_t>(value));
    out.append(digits, static_cast<size_t>(length));
}

}  // namespace

// label -> "label" "(" WORD ")"   (checked and defined in pass 1)
void pass2_label(CompilerState& st, InFile& in) {
    next_token(st, in, st.tokenText);
    next_token(st, in, st.tokenText);
    next_token(st, in, st.tokenText);
}

// define -> ("#define" | "#comm") WORD (NUMBER | WORD)   (defined in pass 1)
void pass2_define(CompilerState& st, InFile& in) {
    next_token(st, in, st.tokenText);
    next_token(st, in, st.valueText);
}

// mess -> "#mess" NUMBER STRING
void pass2_mess(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_NUMBER)
        report_fatal(st, ERR_COMMAND_DEFINITION, st.tokenText);
    TokenKind kind = next_token(st, in, st.valueText);
    strip_tabs(st.valueText);
    if (kind != TOKEN_STRING) report_fatal(st, ERR_COMMAND_DEFINITION, st.valueText);
    int16_t number = static_cast<int16_t>(number_value(st.tokenText));
    // A negative number has no index entry: it is refused like one above 999.
    if (number < 0 || number >= kMessageSlots) {
        report_error(st, ERR_MESSAGE_NUMBER, st.tokenText);
        return;
    }
    if (st.messageIndex[number] != kAbsent) {
        report_error(st, ERR_MESSAGE_TWICE, st.tokenText);
        return;
    }
    if (number < st.highestMessageNumber) report_fatal(st, ERR_MESSAGE_ORDER, st.tokenText);
    st.messageIndex[number] = st.messageOffset;
    st.highestMessageNumber = static_cast<uint16_t>(number);
    size_t length = std::strlen(st.valueText);
    st.messageOffset = static_cast<uint16_t>(st.messageOffset + length + 1);
    write_block(st, st.mesFile, st.valueText, length + 1);
}

// A block that pass 1 did not record, or a brace met after the walk has lost its scope, means
// the passes read different text: going on would encode with the wrong names.
void pass2_open_block(CompilerState& st) {
    Scope* next = st.currentScope ? scope_enter_next(st.currentScope) : nullptr;
    if (!next) report_fatal(st, ERR_BRACE_COUNT);
    st.currentScope = next;
}

void pass2_close_block(CompilerState& st) {
    if (!st.currentScope) report_fatal(st, ERR_BRACE_COUNT);
    st.currentScope = scope_parent(st.currentScope);
}

uint16_t flag_for_argument(uint16_t flags, unsigned position) {
    if (position >= 16) return flags;
    return static_cast<uint16_t>(flags | (0x8000u >> position));
}

// command -> WORD "(" { NUMBER | STRING | WORD | "," } ")"
// Every argument gets its word, also past the 15 the count field can show, so that the record
// keeps the length pass 1 gave it.
void pass2_command(CompilerState& st, InFile& in) {
    uint16_t value = scope_lookup(st.currentScope, st.tokenText, st.textLength);
    if (value == kAbsent)
        report_error(st, ERR_COMMAND_UNDEFINED, st.tokenText);
    else if (value > 4095)
        report_error(st, ERR_COMMAND_VALUE, value);
    st.commandBuffer.assign(4, 0);
    if (next_token(st, in, st.tokenText) != TOKEN_LPAREN) report_fatal(st, ERR_SYNTAX, st.tokenText);
    unsigned count = 0;
    uint16_t flags = 0;
    for (;;) {
        TokenKind kind = next_token(st, in, st.tokenText);
        if (kind == TOKEN_RPAREN) break;
        if (kind == TOKEN_EOF) report_fatal(st, ERR_SYNTAX, st.tokenText);
        if (count >= 15) report_error(st, ERR_TOO_MANY_ARGUMENTS);
        switch (kind) {
            case TOKEN_NUMBER: append_word(st, number_value(st.tokenText)); break;
            case TOKEN_STRING: append_word(st, string_argument(st)); break;
            case TOKEN_WORD:
                if (is_reference(st.tokenText)) {
                    append_word(st, number_value(st.tokenText + 1));
                    flags = flag_for_argument(flags, count);
                } else {
                    uint16_t word = scope_lookup(st.currentScope, st.tokenText, st.textLength);
                    if (word == kAbsent) report_error(st, ERR_LABEL_UNDEFINED, st.tokenText);
                    append_word(st, word);
                }
                break;
            case TOKEN_COMMA: break;
            default: report_error(st, ERR_STRING_TOO_LONG, st.tokenText); break;
        }
        if (kind != TOKEN_COMMA) ++count;
    }
    uint16_t commandWord = static_cast<uint16_t>(value | ((count & 0xF) << 12));
    store_u16(st.commandBuffer.data(), commandWord);
    store_u16(st.commandBuffer.data() + 2, flags);
    size_t size = st.commandBuffer.size();
    write_block(st, st.datFile, st.commandBuffer.data(), size);
    st.codeWritten = static_cast<uint16_t>(st.codeWritten + size);
}

// Replaces each "[name]" by the name's value in decimal. A Shift-JIS lead byte takes the byte
// after it along unexamined, so a trail byte 0x5B or 0x5D is never taken for a bracket.
void expand_bracket_names(CompilerState& st, char* text) {
    size_t length = std::strlen(text);
    if (length > kMaxExpandedInput) report_fatal(st, ERR_SYSTEM_BUG, kTextStringBug);
    std::string& out = st.expandBuffer;
    std::string& name = st.expandName;
    out.clear();
    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_sjis_lead(c)) {
            size_t take = i + 1 < length ? 2 : 1;
            out.append(text + i, take);
            i += take;
            continue;
        }
        if (c != '[') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        name.clear();
        size_t j = i + 1;
        while (j < length && text[j] != ']') {
            size_t take = is_sjis_lead(static_cast<unsigned char>(text[j])) && j + 1 < length ? 2 : 1;
            name.append(text + j, take);
            j += take;
        }
        if (j >= length) break;  // no "]": the rest is dropped
        uint16_t value = scope_lookup(st.currentScope, name.c_str());
        if (value == kAbsent) report_fatal(st, ERR_SYSTEM_BUG, name.c_str());
        append_decimal(out, value);
        i = j + 1;
    }
    // At most 1000 bytes come in and each name of one byte or more grows to at most six digits,
    // so the result always fits the 10000-byte token buffer.
    std::memcpy(text, out.data(), out.size());
    text[out.size()] = '\0';
}
