// The statement loop of both passes, the pass-1 handlers (layout, definitions, label header)
// and the conditional directives, which both passes run alike.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics.h"
#include "inputs.h"
#include "passes.h"
#include "reader.h"
#include "scopes.h"
#include "token_replay.h"

namespace {

void pass1_open_block(CompilerState& st) {
    ++st.braceDepth;
    st.currentScope = scope_open_child(st, st.currentScope);
}

void pass1_close_block(CompilerState& st) {
    if (st.braceDepth == 0) report_fatal(st, ERR_BRACE_COUNT);
    --st.braceDepth;
    st.currentScope = scope_parent(st.currentScope);
}

enum Keyword { KW_NONE, KW_LABEL, KW_DEFINE, KW_MESS, KW_INCLUDE, KW_IF, KW_ELSE, KW_ENDIF };

// The word is the keyword, its NUL included: one comparison of a few bytes, as the token
// buffers always hold more than any keyword.
template <size_t N>
bool is_word(const char* word, const char (&keyword)[N]) {
    static_assert(N <= 16 && kTokenBufferSize >= 16);
    return std::memcmp(word, keyword, N) == 0;
}

// The statement keywords, exactly and case included ("#comm" and "#define" are one). The first
// bytes choose the one comparison needed; most words are command names, ruled out by the first.
Keyword keyword_of(const char* word) {
    if (word[0] == 'l') return is_word(word, "label") ? KW_LABEL : KW_NONE;
    if (word[0] != '#') return KW_NONE;
    switch (word[1]) {
        case 'c': return is_word(word, "#comm") ? KW_DEFINE : KW_NONE;
        case 'd': return is_word(word, "#define") ? KW_DEFINE : KW_NONE;
        case 'm': return is_word(word, "#mess") ? KW_MESS : KW_NONE;
        case 'i': return is_word(word, "#if") ? KW_IF : is_word(word, "#include") ? KW_INCLUDE : KW_NONE;
        case 'e': return is_word(word, "#else") ? KW_ELSE : is_word(word, "#endif") ? KW_ENDIF : KW_NONE;
        default: return KW_NONE;
    }
}

// The statements that begin with a keyword; false for any other word.
bool keyword_statement(CompilerState& st, InFile& in, Keyword keyword) {
    bool first = st.passNumber == 1;
    switch (keyword) {
        case KW_LABEL: first ? pass1_label(st, in) : pass2_label(st, in); return true;
        case KW_DEFINE: first ? pass1_define(st, in) : pass2_define(st, in); return true;
        case KW_MESS: first ? pass1_mess(st, in) : pass2_mess(st, in); return true;
        case KW_INCLUDE: include_file(st, in); return true;
        default: return false;
    }
}

bool conditional_directive(CompilerState& st, InFile& in, Keyword keyword) {
    switch (keyword) {
        case KW_IF: directive_if(st, in); return true;
        case KW_ELSE: directive_else(st); return true;
        case KW_ENDIF: directive_endif(st); return true;
        default: return false;
    }
}

// In pass 1, where the next three records read ahead are "#define", a name and a number, each in
// the short form: the statement they make is taken from the records where they lie, as taking
// its tokens one by one would take it, without copying their texts out (most statements of a
// script are such definitions). False, taking nothing, for anything else.
bool definition_from_records(CompilerState& st) {
    if constexpr (!kFastPaths) return false;
    TokenRecording& rec = st.recording;
    // The records read ahead are whole, so a record's bytes are there once its first is.
    auto is_short = [](const unsigned char* p, unsigned kind) {
        return (p[0] & 15u) == kind && p[0] >> 4 < kLinesFollow && p[1] != kLengthFollows;
    };
    // The length byte and the text of "#define", at once.
    constexpr unsigned char kDefine[8] = {7, '#', 'd', 'e', 'f', 'i', 'n', 'e'};
    const unsigned char* keyword = rec.get;
    if (keyword == rec.readyEnd || !is_short(keyword, TOKEN_WORD) || std::memcmp(keyword + 1, kDefine, 8) != 0)
        return false;
    const unsigned char* name = keyword + 9;
    if (name == rec.readyEnd || !is_short(name, TOKEN_WORD)) return false;
    const unsigned char* number = name + 2 + name[1];
    if (number == rec.readyEnd || !is_short(number, TOKEN_NUMBER)) return false;
    rec.get = number + 2 + number[1];
    st.lineNumber += (keyword[0] >> 4) + (name[0] >> 4) + (number[0] >> 4);
    // number_value stops at a NUL, where the record goes on with the next one.
    std::memcpy(st.valueText, number + 2, 16);
    if (number[1] > 16) std::memcpy(st.valueText + 16, number + 18, number[1] - 16u);
    st.valueText[number[1]] = '\0';
    const char* text = reinterpret_cast<const char*>(name + 2);
    if (scope_define(st, st.currentScope, text, name[1], number_value(st.valueText)) != 0) {
        std::memcpy(st.tokenText, text, name[1]);
        st.tokenText[name[1]] = '\0';
        report_error(st, ERR_COMMAND_TWICE, st.tokenText);
    }
    return true;
}

// A skipped section drops every token but the conditional directives, braces included; a
// directive is known by its text whatever the token's kind.
void statement_loop(CompilerState& st, InFile& in) {
    bool first = st.passNumber == 1;
    st.condState = 0;
    for (;;) {
        if (first && st.condState == -1) recording_drop_skipped(st);
        RecordMark mark = first ? recording_mark(st.recording, st.lineNumber) : RecordMark{};
        if (first && st.condState != -1 && definition_from_records(st)) {
            recording_skip(st, mark);
            continue;
        }
        TokenKind kind = next_token(st, in, st.tokenText);
        if (kind == TOKEN_EOF) break;
        if (st.condState != -1) {
            if (kind == TOKEN_LBRACE) {
                first ? pass1_open_block(st) : pass2_open_block(st);
                continue;
            }
            if (kind == TOKEN_RBRACE) {
                first ? pass1_close_block(st) : pass2_close_block(st);
                continue;
            }
            if (kind != TOKEN_WORD) report_fatal(st, ERR_SYNTAX);
        }
        Keyword keyword = keyword_of(st.tokenText);
        bool skipped = st.condState == -1;
        // What pass 2 does with a definition or a label is to take its tokens, and with a token
        // a skipped section drops, nothing; it takes the same tokens as pass 1, in the same
        // sections (check_branch). So pass 1 drops them from the recording.
        if (!skipped && keyword_statement(st, in, keyword)) {
            if (first && (keyword == KW_LABEL || keyword == KW_DEFINE)) recording_skip(st, mark);
            continue;
        }
        if (conditional_directive(st, in, keyword)) continue;
        if (!skipped)
            first ? pass1_command(st, in) : pass2_command(st, in);
        else if (first)
            recording_skip(st, mark);
    }
    if (st.condState != 0) report_fatal(st, ERR_OTHER, kTextIfEndif);
}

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

// Pass 2 sees names that pass 1 defined only further down, so an "#if" can go the other way in
// pass 2, which would then read other statements and blocks than pass 1 laid out. Pass 1 notes
// each outcome; pass 2 stops at the first one that differs. Both passes skip the same tokens
// while they agree, so the n-th "#if" met is the same "#if" in both.
void check_branch(CompilerState& st, long long ifLine) {
    unsigned char taken = st.condState == 1 ? 1 : 0;
    if (st.passNumber == 1) {
        st.branchTaken.push_back(taken);
        return;
    }
    size_t n = st.branchesReplayed++;
    if (n < st.branchTaken.size() && st.branchTaken[n] == taken) return;
    st.lineNumber = ifLine;  // the report names the line of the "#if", not of its operand
    report_fatal(st, ERR_OTHER, kTextBranchesDisagree);
}

}  // namespace

void pass1_statements(CompilerState& st, InFile& in) {
    statement_loop(st, in);
}

void pass2_statements(CompilerState& st, InFile& in) {
    statement_loop(st, in);
}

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

// include -> "#include" STRING
// The name is taken as written, relative to the working directory. A file that cannot be
// opened ends the run; so does nesting deeper than kMaxIncludeDepth, which would otherwise
// depend on how many files the host lets one process open (a file including itself).
void include_file(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_STRING)
        report_fatal(st, ERR_COMMAND_DEFINITION, st.tokenText);
    // Replayed, the file is opened as reading it needed, but never read (token_replay.cpp).
    bool replaying = st.recording.mode == REPLAYING;
    InFile included;
    if (st.includeDepth >= kMaxIncludeDepth ||
        !in_open(included, st.tokenText, true, replaying ? 1 : kInBufferSize)) {
        std::fputs("file open error\n", stdout);
        fatal_exit(st);
    }
    std::string name = st.tokenText;
    if (st.passNumber == 1) {
        record_input(st, name.c_str());
        recording_opened(st, name.c_str(), included);
    }
    const char* savedName = st.sourceName;
    long long savedLine = st.lineNumber;
    int savedCond = st.condState;
    st.sourceName = name.c_str();
    st.lineNumber = 1;
    ++st.includeDepth;
    statement_loop(st, included);
    if (st.passNumber == 1) recording_read_whole(st, name.c_str(), included);
    --st.includeDepth;
    st.sourceName = savedName;
    st.lineNumber = savedLine;
    st.condState = savedCond;
    in_close(included);
}

// if -> "#if" (NUMBER | WORD)
// It replaces the state whatever it was: sections do not nest.
void directive_if(CompilerState& st, InFile& in) {
    long long ifLine = st.lineNumber;
    TokenKind kind = next_token(st, in, st.tokenText);
    uint16_t value = 0;
    if (kind == TOKEN_WORD) {
        value = scope_lookup(st.currentScope, st.tokenText, st.textLength);
        if (value == kAbsent) report_error(st, ERR_COMMAND_UNDEFINED, st.tokenText);
    } else if (kind == TOKEN_NUMBER) {
        value = number_value(st.tokenText);
    } else {
        report_fatal(st, ERR_COMMAND_DEFINITION, st.tokenText);
    }
    st.condState = value != 0 ? 1 : -1;
    check_branch(st, ifLine);
}

// else -> "#else"
void directive_else(CompilerState& st) {
    if (st.condState == 0) report_fatal(st, ERR_OTHER, kTextElse);
    st.condState = -st.condState;
}

// endif -> "#endif"
void directive_endif(CompilerState& st) {
    if (st.condState == 0) report_fatal(st, ERR_OTHER, kTextEndifTooMany);
    st.condState = 0;
}
