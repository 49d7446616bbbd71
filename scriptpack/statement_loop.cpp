// The statement loop that both passes run, the conditional directives and "#include", which
// both passes take alike; the handlers of each pass are in pass1.cpp and pass2.cpp.
#include <cstdio>
#include <cstring>
#include <string>

#include "console_text.h"
#include "diagnostics.h"
#include "inputs.h"
#include "passes.h"
#include "reader.h"
#include "record_format.h"
#include "scopes.h"
#include "token_replay.h"

namespace {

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
        case 'd': return is_word(word, kKeywordDefine) ? KW_DEFINE : KW_NONE;
        case 'm': return is_word(word, "#mess") ? KW_MESS : KW_NONE;
        case 'i': return is_word(word, "#if") ? KW_IF : is_word(word, kKeywordInclude) ? KW_INCLUDE : KW_NONE;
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
// the short form: the statement they make is taken from the records where they lie (the record
// format finds them, read_definition_records), without copying their texts out, as most
// statements of a script are such definitions. It must do exactly what taking the three tokens
// one by one and pass1_define would do: the same name defined with the same value, the same
// report, the same lines counted, the recording left at the same place. The end-to-end cases
// run against the reference build (which has no such shortcut) and
// tests/scriptpack_differential.py check that it does. False, taking nothing, for anything else.
bool definition_from_records(CompilerState& st) {
    if constexpr (!kFastPaths) return false;
    TokenRecording& rec = st.recording;
    DefinitionRecords d;
    if (!read_definition_records(rec.get, rec.readyEnd, d)) return false;
    rec.get = d.end;
    st.lineNumber += d.lines;
    // number_value stops at a NUL, where the record goes on with the next one.
    std::memcpy(st.valueText, d.number, kCopyWidth);
    if (d.numberLength > kCopyWidth)
        std::memcpy(st.valueText + kCopyWidth, d.number + kCopyWidth, d.numberLength - kCopyWidth);
    st.valueText[d.numberLength] = '\0';
    const char* name = reinterpret_cast<const char*>(d.name);
    if (scope_define(st, st.currentScope, name, d.nameLength, number_value(st.valueText)) != 0) {
        std::memcpy(st.tokenText, name, d.nameLength);
        st.tokenText[d.nameLength] = '\0';
        report_error(st, ERR_COMMAND_TWICE, st.tokenText);
    }
    return true;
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

}  // namespace

void pass1_statements(CompilerState& st, InFile& in) {
    statement_loop(st, in);
}

void pass2_statements(CompilerState& st, InFile& in) {
    statement_loop(st, in);
}

// include -> "#include" STRING
// The name is relative to the working directory, its backslashes read as Windows reads them
// (include_path); reports show it as written. A file that cannot be opened ends the run; so
// does nesting deeper than kMaxIncludeDepth, which would otherwise depend on how many files the
// host lets one process open (a file including itself).
void include_file(CompilerState& st, InFile& in) {
    if (next_token(st, in, st.tokenText) != TOKEN_STRING)
        report_fatal(st, ERR_COMMAND_DEFINITION, st.tokenText);
    std::string path = include_path(st.tokenText);
    // Replayed, the file is opened as reading it needed, but never read (token_replay.cpp).
    bool replaying = st.recording.mode == REPLAYING;
    InFile included;
    if (st.includeDepth >= kMaxIncludeDepth ||
        !in_open(included, path.c_str(), true, replaying ? 1 : kInBufferSize)) {
        console_puts(stdout, "file open error\n");
        fatal_exit(st);
    }
    std::string name = st.tokenText;
    if (st.passNumber == 1) {
        record_input(st, path.c_str());
        recording_opened(st, path.c_str(), included);
    }
    const char* savedName = st.sourceName;
    long long savedLine = st.lineNumber;
    int savedCond = st.condState;
    st.sourceName = name.c_str();
    st.lineNumber = 1;
    ++st.includeDepth;
    statement_loop(st, included);
    if (st.passNumber == 1) recording_read_whole(st, path.c_str(), included);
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
