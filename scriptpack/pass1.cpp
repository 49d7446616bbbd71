// The handlers of pass 1: blocks, labels and the label header, definitions, messages and
// commands, which lay out the code block and fill the scopes.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics.h"
#include "passes.h"
#include "reader.h"
#include "scopes.h"

void pass1_open_block(CompilerState& st) {
    ++st.braceDepth;
    st.currentScope = scope_open_child(st, st.currentScope);
}

void pass1_close_block(CompilerState& st) {
    if (st.braceDepth == 0) report_fatal(st, ERR_BRACE_COUNT);
    --st.braceDepth;
    st.currentScope = scope_parent(st.currentScope);
}

namespace {

// "#define c_%-30s%d\n" with the name and labelDefineCounter, put together by hand: formatted
// printing took most of the time of a script of many labels.
void write_label_header_line(CompilerState& st, const char* name) {
    constexpr size_t kNameColumns = 30;
    char line[kTokenBufferSize + 64];
    size_t nameLength = std::strlen(name);
    if (nameLength > kTokenBufferSize) nameLength = kTokenBufferSize;  // a token is far shorter
    char* out = line;
    std::memcpy(out, "#define c_", 10);
    out += 10;
    std::memcpy(out, name, nameLength);
    out += nameLength;
    for (size_t n = nameLength; n < kNameColumns; ++n) *out++ = ' ';
    out = std::to_chars(out, line + sizeof line - 1, st.labelDefineCounter).ptr;
    *out++ = '\n';
    if (!out_write(st.labelHeader, line, static_cast<size_t>(out - line)))
        report_fatal(st, ERR_FILE_WRITE, static_cast<uint16_t>(st.labelHeader.failedByte));
}

}  // namespace

// label -> "label" "(" WORD ")"
void pass1_label(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_LPAREN)
        report_fatal(st, ERR_LABEL_DEFINITION, st.tokenText);
    if (next_token(st, in, st.tokenText) != TOKEN_WORD)
        report_fatal(st, ERR_LABEL_DEFINITION, st.tokenText);
    bool twice = scope_define(st, st.currentScope, st.tokenText, st.textLength, st.locationCounter) != 0;
    if (st.tokenText[0] == 's') {
        write_label_header_line(st, st.tokenText);
        ++st.labelDefineCounter;
    }
    if (twice) report_error(st, ERR_LABEL_TWICE, st.tokenText);
    if (next_token(st, in, st.tokenText) != TOKEN_RPAREN)
        report_fatal(st, ERR_LABEL_DEFINITION, st.tokenText);
}

// define -> ("#define" | "#comm") WORD (NUMBER | WORD)
void pass1_define(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_WORD)
        report_fatal(st, ERR_COMMAND_DEFINITION, st.tokenText);
    size_t nameLength = st.textLength;
    TokenKind kind = next_token(st, in, st.valueText);
    if (kind == TOKEN_WORD) {
        uint16_t value = scope_lookup(st.currentScope, st.valueText, st.textLength);
        if (value == kAbsent) report_error(st, ERR_COMMAND_UNDEFINED, st.valueText);
        // A name already in this scope keeps its value, without a report.
        scope_define(st, st.currentScope, st.tokenText, nameLength, value);
    } else if (kind == TOKEN_NUMBER) {
        uint16_t value = number_value(st.valueText);
        if (scope_define(st, st.currentScope, st.tokenText, nameLength, value) != 0)
            report_error(st, ERR_COMMAND_TWICE, st.tokenText);
    } else {
        report_fatal(st, ERR_COMMAND_DEFINITION, st.valueText);
    }
}

// mess -> "#mess" NUMBER STRING
void pass1_mess(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_NUMBER)
        report_fatal(st, ERR_COMMAND_DEFINITION, st.tokenText);
    if (next_token(st, in, st.valueText) != TOKEN_STRING)
        report_fatal(st, ERR_COMMAND_DEFINITION, st.valueText);
}

// command -> WORD "(" { NUMBER | STRING | WORD | "," } ")"
void pass1_command(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_LPAREN)
        report_fatal(st, ERR_SYNTAX, st.tokenText);
    st.locationCounter = static_cast<uint16_t>(st.locationCounter + 4);
    for (;;) {
        TokenKind kind = next_token(st, in, st.tokenText);
        if (kind == TOKEN_RPAREN) return;
        if (kind == TOKEN_NUMBER || kind == TOKEN_STRING || kind == TOKEN_WORD)
            st.locationCounter = static_cast<uint16_t>(st.locationCounter + 2);
        else if (kind != TOKEN_COMMA)
            report_fatal(st, ERR_SYNTAX, st.tokenText);
    }
}

