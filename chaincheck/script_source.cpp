#include "script_source.h"

#include <algorithm>
#include <cstring>

#include "sjis_utf8.h"

static constexpr int kEnd = -1;

void index_lines(ScriptFile& file) {
    file.lineStarts.assign(1, 0);
    const char* bytes = file.bytes.data();
    size_t size = file.bytes.size();
    for (size_t i = 0; i < size;) {
        const void* lf = std::memchr(bytes + i, '\n', size - i);
        if (!lf) break;
        i = static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1;
        file.lineStarts.push_back(i);
    }
}

void line_and_column(const ScriptFile& file, size_t offset, int64_t& line, int64_t& column) {
    auto it = std::upper_bound(file.lineStarts.begin(), file.lineStarts.end(), offset);
    size_t index = static_cast<size_t>(it - file.lineStarts.begin()) - 1;
    line = static_cast<int64_t>(index) + 1;
    column = static_cast<int64_t>(offset - file.lineStarts[index]) + 1;
}

std::string line_bytes(const ScriptFile& file, int64_t line) {
    size_t index = static_cast<size_t>(line - 1);
    if (index >= file.lineStarts.size()) return "";
    size_t start = file.lineStarts[index];
    size_t stop = index + 1 < file.lineStarts.size() ? file.lineStarts[index + 1] - 1 : file.bytes.size();
    if (stop > start && file.bytes[stop - 1] == '\r') --stop;
    return file.bytes.substr(start, stop - start);
}

void start_reader(ScriptReader& in, const ScriptFile& file) {
    in = ScriptReader{};
    in.file = &file;
    size_t stop = file.bytes.find('\x1a');
    in.end = stop == std::string::npos ? file.bytes.size() : stop;
}

// Text mode: CR LF comes as one line feed; a lone CR comes through.
static int read_char(ScriptReader& in) {
    if (in.pushedCount > 0) {
        --in.pushedCount;
        in.lastAt = in.pushedAt[in.pushedCount];
        return in.pushed[in.pushedCount];
    }
    if (in.pos >= in.end) {
        in.lastAt = in.end;
        return kEnd;
    }
    const std::string& b = in.file->bytes;
    in.lastAt = in.pos;
    unsigned char c = static_cast<unsigned char>(b[in.pos++]);
    if (c == '\r' && in.pos < in.end && b[in.pos] == '\n') {
        ++in.pos;
        return '\n';
    }
    return c;
}

// Inside a comment, passes over the bytes before the next `stop` (or the end): none of them
// can end it, and none is pushed back or makes a line feed of CR LF that matters there.
static void skip_to(ScriptReader& in, char stop) {
    if (!in.fastRuns || in.pushedCount > 0 || in.pos >= in.end) return;
    const char* bytes = in.file->bytes.data();
    const void* hit = std::memchr(bytes + in.pos, stop, in.end - in.pos);
    size_t to = hit ? static_cast<size_t>(static_cast<const char*>(hit) - bytes) : in.end;
    // A CR just before the stop pairs with an LF stop: leave it for read_char.
    if (to > in.pos && bytes[to - 1] == '\r') --to;
    in.pos = to;
}

static void push_back(ScriptReader& in, int c, size_t at) {
    if (c == kEnd || in.pushedCount == 2) return;
    in.pushed[in.pushedCount] = c;
    in.pushedAt[in.pushedCount] = at;
    ++in.pushedCount;
}

// The next byte with "//" and "/*" comments removed.
static int read_code_char(ScriptReader& in) {
    int c = read_char(in);
    if (c != '/') return c;
    size_t slashAt = in.lastAt;
    int d = read_char(in);
    if (d == '/') {
        skip_to(in, '\n');
        do c = read_char(in);
        while (c != '\n' && c != kEnd);
        return c;
    }
    if (d != '*') {
        push_back(in, d, in.lastAt);
        in.lastAt = slashAt;
        return '/';
    }
    for (;;) {
        skip_to(in, '*');
        c = read_char(in);
        if (c == kEnd) return kEnd;
        if (c != '*') continue;
        size_t before = in.pos;
        int pushedBefore = in.pushedCount;
        int f = read_char(in);
        if (f == '/') return read_char(in);
        if (f == kEnd) return kEnd;
        if (pushedBefore == in.pushedCount) in.pos = before;  // '*' again starts the test over
        else push_back(in, f, in.lastAt);
    }
}

static bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// c may be the end of the input (-1).
static bool is_lead(int c) { return c >= 0 && c <= 0xFF && sjis_is_lead(static_cast<unsigned char>(c)); }

static bool is_accepted(int c) {
    return c == '#' || c == '%' || c == '-' || (c >= '0' && c <= '9') || (c >= 0x40 && c <= 0x7E) ||
           (c >= 0x80 && c <= 0xFC);
}

// The body of a quoted string, read to its closing quote however long it is.
static void read_quoted(ScriptReader& in, Token& token) {
    token.kind = SCRIPT_STRING;
    token.text.clear();
    for (;;) {
        int c = read_char(in);
        if (c == kEnd) {
            token.closed = false;
            return;
        }
        if (c == '"') return;
        token.text += static_cast<char>(c);
    }
}

// Bytes of a word that take the ordinary steps' path through a word unchanged: accepted, ASCII
// (so never a lead byte), no delimiter, no slash (a comment may start there), no CR.
static bool is_plain_word_byte(unsigned char c) {
    return c == '#' || c == '%' || c == '-' || (c >= '0' && c <= '9') || (c >= 0x40 && c <= 0x7E && c != '{' && c != '}');
}

// With fastRuns, passes over blanks (CR LF among them) before a token.
static void skip_blanks(ScriptReader& in) {
    if (!in.fastRuns || in.pushedCount > 0) return;
    const std::string& b = in.file->bytes;
    while (in.pos < in.end) {
        char c = b[in.pos];
        if (c == ' ' || c == '\t' || c == '\n')
            ++in.pos;
        else if (c == '\r' && in.pos + 1 < in.end && b[in.pos + 1] == '\n')
            in.pos += 2;
        else
            break;
    }
}

// With fastRuns, takes the plain word bytes that follow into the token at once, as far as the
// word's limit; `word` as the ordinary steps set it.
static void take_word_run(ScriptReader& in, const TokenState& ts, Token& token, bool& word) {
    if (!in.fastRuns || in.pushedCount > 0 || ts.trailPending) return;
    const std::string& b = in.file->bytes;
    size_t from = in.pos;
    size_t limit = from + (kScriptWordMax - std::min(kScriptWordMax, token.text.size()));
    size_t stop = std::min(in.end, limit);
    size_t i = from;
    for (; i < stop; ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        if (!is_plain_word_byte(c)) break;
        if (!(c >= '0' && c <= '9') && c != '-') word = true;
    }
    if (i == from) return;
    token.text.append(b, from, i - from);
    in.pos = i;
    in.lastAt = i - 1;
}

Token next_script_token(ScriptReader& in, TokenState& ts) {
    Token token;
    int c;
    skip_blanks(in);
    do c = read_code_char(in);
    while (is_blank(c));
    token.at = in.lastAt;
    if (!ts.trailPending) {
        switch (c) {
        case '"': read_quoted(in, token); return token;
        case '(': token.kind = SCRIPT_LPAREN; break;
        case ')': token.kind = SCRIPT_RPAREN; break;
        case ',': token.kind = SCRIPT_COMMA; break;
        case '{': token.kind = SCRIPT_LBRACE; break;
        case '}': token.kind = SCRIPT_RBRACE; break;
        default: break;
        }
        // One byte as a count and a byte: assigning a literal here draws a false -Wrestrict
        // from some g++ 12 builds.
        if (token.kind != SCRIPT_EOF) {
            token.text.assign(1, static_cast<char>(c));
            return token;
        }
    }
    push_back(in, c, in.lastAt);
    bool word = false, atEnd = false;
    for (;;) {
        take_word_run(in, ts, token, word);
        c = read_code_char(in);
        if (c == kEnd) {
            atEnd = true;
            break;
        }
        if (token.text.size() == kScriptWordMax) break;  // the byte read is lost, as in the compiler
        if (!ts.trailPending) {
            if (c == '{' || c == '}' || c == '(' || c == ')' || c == ',') {
                push_back(in, c, in.lastAt);
                break;
            }
            if (is_blank(c)) break;
        }
        // The compiler stops the run at a byte it does not accept; the checker ends the token.
        if (!is_accepted(c)) break;
        ts.trailPending = ts.trailPending ? false : is_lead(c);
        if (!(c >= '0' && c <= '9') && c != '-') word = true;
        token.text += static_cast<char>(c);
    }
    token.kind = atEnd ? SCRIPT_EOF : word ? SCRIPT_WORD : SCRIPT_NUMBER;
    return token;
}
