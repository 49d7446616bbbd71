#include "script_source.h"

#include <algorithm>
#include <cstring>

#include "chaincheck_io.h"
#include "script_chunk_cut.h"

#include "sjis_utf8.h"

static constexpr int kEnd = -1;
// After a cut ahead that took nothing, the bytes this far on are cut token by token.
static constexpr size_t kBatchPause = 256;

bool read_script_file(const std::string& path, ScriptFile& file, bool largePages) {
    size_t size = 0;
    bool ok = read_whole_file(path, largePages, file.data, size);
    file.bytes = std::string_view(file.data.get(), size);
    file.lineStarts.clear();
    return ok;
}

static void index_lines(ScriptFile& file) {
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

void line_and_column(ScriptFile& file, size_t offset, int64_t& line, int64_t& column) {
    if (file.lineStarts.empty()) index_lines(file);
    auto it = std::upper_bound(file.lineStarts.begin(), file.lineStarts.end(), offset);
    size_t index = static_cast<size_t>(it - file.lineStarts.begin()) - 1;
    line = static_cast<int64_t>(index) + 1;
    column = static_cast<int64_t>(offset - file.lineStarts[index]) + 1;
}

std::string line_bytes(ScriptFile& file, int64_t line) {
    if (file.lineStarts.empty()) index_lines(file);
    size_t index = static_cast<size_t>(line - 1);
    if (index >= file.lineStarts.size()) return "";
    size_t start = file.lineStarts[index];
    size_t stop = index + 1 < file.lineStarts.size() ? file.lineStarts[index + 1] - 1 : file.bytes.size();
    if (stop > start && file.bytes[stop - 1] == '\r') --stop;
    return std::string(file.bytes.substr(start, stop - start));
}

void start_reader(ScriptReader& in, const ScriptFile& file) {
    in = ScriptReader{};
    in.file = &file;
    size_t stop = file.bytes.find('\x1a');
    in.end = stop == std::string_view::npos ? file.bytes.size() : stop;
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
    const std::string_view b = in.file->bytes;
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

// The token's text: a view of the file where the gathered bytes lie there whole from `from`,
// else a copy kept for the run.
static std::string_view settle_text(const ScriptReader& in, TokenState& ts, size_t from) {
    const std::string& text = in.scratch;
    const std::string_view b = in.file->bytes;
    if (from <= b.size() && b.size() - from >= text.size() && b.compare(from, text.size(), text) == 0)
        return b.substr(from, text.size());
    return ts.spilled.emplace_back(text);
}

// The body of a quoted string, read to its closing quote however long it is.
static void read_quoted(ScriptReader& in, TokenState& ts, Token& token) {
    token.kind = SCRIPT_STRING;
    in.scratch.clear();
    for (;;) {
        int c = read_char(in);
        if (c == kEnd) {
            token.closed = false;
            break;
        }
        if (c == '"') break;
        in.scratch += static_cast<char>(c);
    }
    token.text = settle_text(in, ts, token.at + 1);
}

// Bytes of a word that take the ordinary steps' path through a word unchanged: accepted, ASCII
// (so never a lead byte), no delimiter, no slash (a comment may start there), no CR.
static constexpr bool is_plain_word_byte(unsigned char c) {
    return c == '#' || c == '%' || c == '-' || (c >= '0' && c <= '9') || (c >= 0x40 && c <= 0x7E && c != '{' && c != '}');
}

// What the fast cut asks of a byte, one table look-up a byte.
enum : uint8_t {
    kPlainByte = 1,   // is_plain_word_byte
    kWordMark = 2,    // makes a word of a number: any accepted byte but a digit or '-'
    kBlankByte = 4,   // space, TAB, LF
    kSingleHigh = 8,  // 0x80-0xFC that leads no pair: a character of its own
    kLeadByte = 16,
    kTrailByte = 32,  // accepted as the second byte of a pair (0x40-0x7E, 0x80-0xFC)
    kDelimiter = 64,  // { } ( ) ,
    kSlashOrCr = 128, // may start a comment or a CR LF
};

struct ByteClasses {
    uint8_t of[256];
};

static constexpr ByteClasses make_byte_classes() {
    ByteClasses t{};
    for (int c = 0; c < 256; ++c) {
        auto b = static_cast<unsigned char>(c);
        uint8_t k = 0;
        if (is_plain_word_byte(b)) k |= kPlainByte;
        bool accepted = is_plain_word_byte(b) || b == '{' || b == '}' || (b >= 0x80 && b <= 0xFC);
        if (accepted && !((b >= '0' && b <= '9') || b == '-')) k |= kWordMark;
        if (b == ' ' || b == '\t' || b == '\n') k |= kBlankByte;
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (b >= 0x80 && b <= 0xFC && !lead) k |= kSingleHigh;
        if (lead) k |= kLeadByte;
        if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) k |= kTrailByte;
        if (b == '{' || b == '}' || b == '(' || b == ')' || b == ',') k |= kDelimiter;
        if (b == '/' || b == '\r') k |= kSlashOrCr;
        t.of[c] = k;
    }
    return t;
}

static constexpr ByteClasses kClasses = make_byte_classes();

static bool is_digit_or_minus(int c) { return (c >= '0' && c <= '9') || c == '-'; }

// With fastRuns, passes over blanks (CR LF among them) before a token.
static void skip_blanks(ScriptReader& in) {
    if (!in.fastRuns || in.pushedCount > 0) return;
    const std::string_view b = in.file->bytes;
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
static void take_word_run(ScriptReader& in, const TokenState& ts, bool& word) {
    if (!in.fastRuns || in.pushedCount > 0 || ts.trailPending) return;
    const std::string_view b = in.file->bytes;
    size_t from = in.pos;
    size_t limit = from + (kScriptWordMax - std::min(kScriptWordMax, in.scratch.size()));
    size_t stop = std::min(in.end, limit);
    size_t i = from;
    for (; i < stop; ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        if (!is_plain_word_byte(c)) break;
        if (!is_digit_or_minus(c)) word = true;
    }
    if (i == from) return;
    in.scratch.append(b.data() + from, i - from);
    in.pos = i;
    in.lastAt = i - 1;
}

// The compiler's steps through a word or number, from the bytes gathered in the scratch text so
// far.
[[gnu::noinline]] static void word_steps(ScriptReader& in, TokenState& ts, Token& token, bool word) {
    bool atEnd = false;
    for (;;) {
        take_word_run(in, ts, word);
        int c = read_code_char(in);
        if (c == kEnd) {
            atEnd = true;
            break;
        }
        if (in.scratch.size() == kScriptWordMax) break;  // the byte read is lost, as in the compiler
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
        if (!is_digit_or_minus(c)) word = true;
        in.scratch += static_cast<char>(c);
    }
    token.kind = atEnd ? SCRIPT_EOF : word ? SCRIPT_WORD : SCRIPT_NUMBER;
    token.text = settle_text(in, ts, token.at);
}

// The compiler's steps, a byte at a time (with fastRuns, comments, blanks and plain word bytes
// passed in runs). Kept out of line: the fast cut takes nearly every token, and inlined here the
// steps would make it save and restore many registers for each one.
[[gnu::noinline]] static void token_steps(ScriptReader& in, TokenState& ts, Token& token) {
    int c;
    skip_blanks(in);
    do c = read_code_char(in);
    while (is_blank(c));
    token.at = in.lastAt;
    if (!ts.trailPending) {
        switch (c) {
        case '"': read_quoted(in, ts, token); return;
        case '(': token.kind = SCRIPT_LPAREN; break;
        case ')': token.kind = SCRIPT_RPAREN; break;
        case ',': token.kind = SCRIPT_COMMA; break;
        case '{': token.kind = SCRIPT_LBRACE; break;
        case '}': token.kind = SCRIPT_RBRACE; break;
        default: break;
        }
        if (token.kind != SCRIPT_EOF) {
            token.text = in.file->bytes.substr(token.at, 1);
            return;
        }
    }
    push_back(in, c, in.lastAt);
    in.scratch.clear();
    word_steps(in, ts, token, false);
}

// The fast cut: where the blanks and comments before a token end, or `from` when a block comment
// is followed by a slash (the compiler returns that slash without looking for a comment, which
// the byte steps then take up from the comment).
static size_t pass_blanks_and_comments(const ScriptReader& in, size_t from, bool& bail) {
    const std::string_view b = in.file->bytes;
    const char* bytes = b.data();
    size_t i = from, end = in.end;
    bail = false;
    while (i < end) {
        char c = bytes[i];
        uint8_t k = kClasses.of[static_cast<unsigned char>(c)];
        if (k & kBlankByte) {
            ++i;
        } else if (!(k & kSlashOrCr)) {
            break;  // where most tokens start
        } else if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') {
            i += 2;
        } else if (c == '/' && i + 1 < end && bytes[i + 1] == '/') {
            const void* lf = std::memchr(bytes + i + 2, '\n', end - i - 2);
            if (!lf) return end;
            i = static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1;
        } else if (c == '/' && i + 1 < end && bytes[i + 1] == '*') {
            size_t open = i;
            size_t j = i + 2;
            for (;;) {
                const void* star = std::memchr(bytes + j, '*', end - j);
                if (!star) return end;
                j = static_cast<size_t>(static_cast<const char*>(star) - bytes) + 1;
                if (j < end && bytes[j] == '/') break;
            }
            i = j + 1;  // the byte after the comment, which the compiler takes as it is
            if (i < end && bytes[i] == '/') {
                bail = true;
                return open;
            }
        } else {
            break;
        }
    }
    return i;
}

// A string from its opening quote at `at`, cut whole from the file; false when its body holds a
// CR, which the byte steps read as text mode does.
static bool cut_string(ScriptReader& in, size_t at, Token& token) {
    const char* bytes = in.file->bytes.data();
    size_t from = at + 1, end = in.end;
    const void* quote = from < end ? std::memchr(bytes + from, '"', end - from) : nullptr;
    size_t to = quote ? static_cast<size_t>(static_cast<const char*>(quote) - bytes) : end;
    if (to > from && std::memchr(bytes + from, '\r', to - from)) return false;
    token.kind = SCRIPT_STRING;
    token.at = at;
    token.text = std::string_view(bytes + from, to - from);
    token.closed = quote != nullptr;
    in.pos = quote ? to + 1 : end;
    in.lastAt = quote ? to : end;
    return true;
}

// A word or number from `at`: its plain bytes and whole two-byte characters cut from the file,
// then, at a byte that takes more than that, the byte steps from there.
static void cut_word(ScriptReader& in, TokenState& ts, size_t at, Token& token) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.file->bytes.data());
    size_t end = in.end, stop = std::min(end, at + kScriptWordMax), i = at;
    uint8_t seen = 0;
    while (i < stop) {
        uint8_t k = kClasses.of[bytes[i]];
        if (k & (kPlainByte | kSingleHigh)) {
            ++i;
        } else if ((k & kLeadByte) && i + 2 <= stop && (kClasses.of[bytes[i + 1]] & kTrailByte)) {
            i += 2;
        } else {
            break;
        }
        seen |= k;
    }
    bool word = (seen & kWordMark) != 0;
    token.at = at;
    token.kind = word ? SCRIPT_WORD : SCRIPT_NUMBER;
    token.text = std::string_view(in.file->bytes.data() + at, i - at);
    in.pos = i;
    in.lastAt = i;
    if (i == end) {
        token.kind = SCRIPT_EOF;
        return;
    }
    unsigned char c = bytes[i];
    uint8_t k = kClasses.of[c];
    bool crLf = c == '\r' && i + 1 < end && bytes[i + 1] == '\n';
    if (i - at < kScriptWordMax) {
        // A delimiter is left for the next token; a blank ends this one and is used up.
        if (k & (kDelimiter | kBlankByte)) {
            in.pos = (k & kBlankByte) ? i + 1 : i;
            return;
        }
        if (crLf) {
            in.pos = i + 2;
            return;
        }
    } else if (c != '/') {
        in.pos = crLf ? i + 2 : i + 1;  // the byte after the limit is lost, as in the compiler
        return;
    }
    in.scratch.assign(in.file->bytes.data() + at, i - at);
    if (i > at) in.lastAt = i - 1;
    word_steps(in, ts, token, word);
}

// The fast cut of one token; false when the byte steps must take it, from where it left the
// reader.
static bool cut_token(ScriptReader& in, TokenState& ts, Token& token) {
    bool bail;
    size_t at = pass_blanks_and_comments(in, in.pos, bail);
    in.pos = at;
    if (bail || ts.trailPending) return false;
    token.at = at;
    if (at == in.end) {
        in.lastAt = at;
        return true;
    }
    unsigned char c = static_cast<unsigned char>(in.file->bytes[at]);
    switch (c) {
    case '(': token.kind = SCRIPT_LPAREN; break;
    case ')': token.kind = SCRIPT_RPAREN; break;
    case ',': token.kind = SCRIPT_COMMA; break;
    case '{': token.kind = SCRIPT_LBRACE; break;
    case '}': token.kind = SCRIPT_RBRACE; break;
    case '"': return cut_string(in, at, token);
    default:
        if (!(kClasses.of[c] & (kPlainByte | kSingleHigh | kLeadByte))) return false;
        cut_word(in, ts, at, token);
        return true;
    }
    token.text = std::string_view(in.file->bytes.data() + at, 1);
    in.pos = at + 1;
    in.lastAt = at;
    return true;
}

// One named token for every path, made in the caller's place: a token put together field by
// field on the stack and then copied whole stalls on the narrow stores.
Token next_token_cut(ScriptReader& in, TokenState& ts) {
    if (in.batchNext < in.batchCount) {
        // Those left are cut again, from the end of the last one served.
        const Token& last = in.batch[in.batchNext - 1];
        in.pos = last.at + last.text.size() + (last.kind == SCRIPT_STRING ? 2 : 0);
        in.batchNext = in.batchCount = 0;
    }
    if (in.fastRuns && in.chunkCut && in.pushedCount == 0 && !ts.trailPending && in.pos >= in.batchAgainAt) {
        in.batchCount = cut_token_batch(in);
        if (in.batchCount > 0) {
            in.batchNext = 1;
            return in.batch[0];
        }
        // Bytes that are not ordinary are seldom alone: the tokens' own cut takes the next ones.
        in.batchAgainAt = in.pos + kBatchPause;
    }
    Token token;
    if (!in.fastRuns || in.pushedCount > 0 || !cut_token(in, ts, token)) {
        token = Token{};
        token_steps(in, ts, token);
    }
    return token;
}
