// The script rules, across the included files: the statements, conditional sections, scopes and
// includes of the compiler's first pass, followed as the compiler follows them, and what its
// second pass would decide otherwise.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "byte_scan.h"
#include "chaincheck_io.h"
#include "script_source.h"
#include "sjis_utf8.h"

namespace {

using namespace std::string_view_literals;

constexpr size_t kMaxStringBody = 9998;
constexpr size_t kMaxStringArgument = 1000;
constexpr int kMaxIncludeDepth = 100;
constexpr uint16_t kUndefined = 0xFFFF;

struct Place {
    std::string file;
    int64_t line = 0;
    int64_t column = 0;
    std::vector<IncludeSite> includedFrom;
};

// Where a name is defined: its file and byte offset, made a line and column only for a finding
// that names the place (a script defines many names and most are never named again).
struct DefinedAt {
    const ScriptFile* file = nullptr;
    size_t offset = 0;
};

struct Symbol {
    uint16_t value = 0;
    bool isLabel = false;
    DefinedAt at;
};

struct Scope {
    Scope* parent = nullptr;
    std::pmr::unordered_map<std::string, Symbol> names;  // looked up only, never walked in order
};

// An "#if" on a word, to decide again as the second pass does.
struct IfRecord {
    Scope* scope;
    std::string name;
    bool taken;  // by the first pass
    Place place;
};

// The scopes of a run, the root first. Its names are moved in, not copied: a copy would take
// the default allocator, not the arena's.
std::deque<Scope> with_root(std::pmr::memory_resource* arena) {
    std::deque<Scope> scopes;
    scopes.push_back(Scope{nullptr, decltype(Scope::names)(arena)});
    return scopes;
}

struct ScriptRun {
    std::map<std::string, std::unique_ptr<ScriptFile>> files;  // every file read, by name
    std::vector<IncludeSite> includedFrom;
    TokenState tokens;
    // The names of every scope come from here and go all at once with the run: a script defines
    // many names in many blocks, and freeing them one by one cost more than the rest of the check.
    std::pmr::monotonic_buffer_resource nameArena;
    std::deque<Scope> scopes = with_root(&nameArena);
    Scope* current = &scopes.front();  // the root first
    std::vector<Place> openBraces;
    std::map<std::string, Place> headerLabels;  // labels that write a line of mf_label.h
    std::vector<IfRecord> ifs;
    int depth = 0;
    // An include went too deep: scriptpack stops there. From then on only files not yet read are
    // read (once each); each level still reads the rest of its own file. Descending again from
    // every level of a cycle that includes a file twice would take time exponential in the depth.
    bool tooDeep = false;
    // The layout of the commands so far: a label's value, as the compiler gives it.
    uint16_t locationCounter = 0;
};

struct FileRun {
    const ScriptFile* file;
    ScriptReader in;
    int condState = 0;
    bool havePushed = false;
    Token pushed;
};

Place place_of(const ScriptRun& run, const FileRun& fr, size_t at) {
    Place p;
    p.file = fr.file->name;
    line_and_column(*fr.file, at, p.line, p.column);
    p.includedFrom = run.includedFrom;
    return p;
}

std::string where(const Place& p) {
    return p.file + ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
}

std::string where(const DefinedAt& at) {
    Place p;
    p.file = at.file->name;
    line_and_column(*at.file, at.offset, p.line, p.column);
    return where(p);
}

void add_at(CheckState& st, ScriptRun& run, const Place& p, Rule rule, std::string text) {
    Finding* f = add_finding(st, rule, p.file, p.line, p.column, std::move(text));
    if (!f) return;
    f->includedFrom = p.includedFrom;
    f->lineBytes = line_bytes(*run.files[p.file], p.line);
    f->haveLine = true;
}

Token next(FileRun& fr, ScriptRun& run) {
    if (fr.havePushed) {
        fr.havePushed = false;
        return fr.pushed;
    }
    return next_script_token(fr.in, run.tokens);
}

// Strings too long for the compiler, and strings never closed.
void check_string(CheckState& st, ScriptRun& run, FileRun& fr, const Token& t, bool argument) {
    if (t.kind != SCRIPT_STRING) return;
    bool tooLong = t.text.size() > (argument ? kMaxStringArgument : kMaxStringBody);
    if (t.closed && !tooLong) return;
    Place p = place_of(run, fr, t.at);
    if (!t.closed)
        add_at(st, run, p, RULE_UNCLOSED,
               "this string is never closed: scriptpack reads to the end of the file and stops "
               "there; close it with a double quote");
    else if (t.text.size() > kMaxStringBody)
        add_at(st, run, p, RULE_STRING_TOO_LONG,
               "a string of " + std::to_string(t.text.size()) +
                   " bytes: scriptpack reads at most 9998 and then stops, taking it for a string "
                   "never closed; shorten it");
    else if (argument && t.text.size() > kMaxStringArgument)
        add_at(st, run, p, RULE_STRING_TOO_LONG,
               "a string argument of " + std::to_string(t.text.size()) +
                   " bytes: scriptpack takes at most 1000 and stops in its second pass; shorten it");
}

Token next_checked(CheckState& st, ScriptRun& run, FileRun& fr, bool argument = false) {
    Token t = next(fr, run);
    check_string(st, run, fr, t, argument);
    return t;
}

uint16_t number_value(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') negative = true, ++i;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFF;
    return static_cast<uint16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
}

const Symbol* lookup(const Scope* scope, const std::string& name) {
    for (; scope; scope = scope->parent) {
        auto it = scope->names.find(name);
        if (it != scope->names.end()) return &it->second;
    }
    return nullptr;
}

// label -> "label" "(" WORD ")"
void script_label(CheckState& st, ScriptRun& run, FileRun& fr) {
    if (next_checked(st, run, fr).kind != SCRIPT_LPAREN) return;
    Token name = next_checked(st, run, fr);
    if (name.kind != SCRIPT_WORD) return;
    Place p = place_of(run, fr, name.at);
    auto found = run.current->names.find(name.text);
    if (found != run.current->names.end()) {
        add_at(st, run, p, RULE_LABEL_TWICE,
               "'" + name.text + "' is already defined in this block, at " + where(found->second.at) +
                   ": scriptpack reports it and keeps the first value; rename one of them");
    } else {
        Symbol& s = run.current->names[name.text];
        s.isLabel = true;
        s.value = run.locationCounter;
        s.at = {fr.file, name.at};
        auto header = run.headerLabels.find(name.text);
        if (name.text[0] == 's' && header != run.headerLabels.end())
            add_at(st, run, p, RULE_LABEL_TWICE,
                   "label '" + name.text + "' is also defined at " + where(header->second) +
                       ", in another block: mf_label.h gets two #define c_" + name.text +
                       " lines with different numbers; rename one of them");
    }
    if (name.text[0] == 's' && !run.headerLabels.count(name.text)) run.headerLabels[name.text] = p;
    next_checked(st, run, fr);
}

// define -> ("#define" | "#comm") WORD (NUMBER | WORD)
void script_define(CheckState& st, ScriptRun& run, FileRun& fr) {
    Token name = next_checked(st, run, fr);
    if (name.kind != SCRIPT_WORD) return;
    Token value = next_checked(st, run, fr);
    uint16_t v;
    if (value.kind == SCRIPT_WORD) {
        const Symbol* s = lookup(run.current, value.text);
        v = s ? s->value : kUndefined;
    } else if (value.kind == SCRIPT_NUMBER) {
        v = number_value(value.text);
    } else {
        return;
    }
    if (run.current->names.count(name.text)) return;
    Symbol& s = run.current->names[name.text];
    s.value = v;
    s.at = {fr.file, name.at};
}

// if -> "#if" (NUMBER | WORD)
void script_if(CheckState& st, ScriptRun& run, FileRun& fr) {
    Token t = next_checked(st, run, fr);
    uint16_t v;
    if (t.kind == SCRIPT_WORD) {
        const Symbol* s = lookup(run.current, t.text);
        Place p = place_of(run, fr, t.at);
        if (!s)
            add_at(st, run, p, RULE_IF_UNDEFINED,
                   "'" + t.text + "' is not defined here, so scriptpack takes it as -1 and this "
                   "#if as true; define it before the #if");
        v = s ? s->value : kUndefined;
        run.ifs.push_back({run.current, t.text, v != 0, p});
    } else if (t.kind == SCRIPT_NUMBER) {
        v = number_value(t.text);
    } else {
        return;
    }
    fr.condState = v != 0 ? 1 : -1;
}

void script_include(CheckState& st, ScriptRun& run, FileRun& fr);

// command -> WORD "(" { NUMBER | STRING | WORD | "," } ")"
void script_command(CheckState& st, ScriptRun& run, FileRun& fr) {
    Token t = next_checked(st, run, fr);
    if (t.kind != SCRIPT_LPAREN) {
        fr.pushed = t, fr.havePushed = true;
        return;
    }
    // Four bytes of header, two per argument.
    run.locationCounter = static_cast<uint16_t>(run.locationCounter + 4);
    for (;;) {
        t = next_checked(st, run, fr, true);
        if (t.kind == SCRIPT_RPAREN || t.kind == SCRIPT_EOF) return;
        if (t.kind == SCRIPT_NUMBER || t.kind == SCRIPT_STRING || t.kind == SCRIPT_WORD)
            run.locationCounter = static_cast<uint16_t>(run.locationCounter + 2);
        if (t.kind == SCRIPT_LBRACE || t.kind == SCRIPT_RBRACE || t.kind == SCRIPT_LPAREN) {
            // The compiler stops here; the checker reads on from the brace.
            fr.pushed = t, fr.havePushed = true;
            return;
        }
    }
}

void statements(CheckState& st, ScriptRun& run, FileRun& fr) {
    fr.condState = 0;
    for (;;) {
        Token t = next_checked(st, run, fr);
        if (t.kind == SCRIPT_EOF) return;
        // Views compare their lengths first: most words are no directive, and fail at once.
        const std::string_view word = t.text;
        if (fr.condState != -1) {
            if (t.kind == SCRIPT_LBRACE) {
                run.openBraces.push_back(place_of(run, fr, t.at));
                Scope block{run.current, decltype(Scope::names)(&run.nameArena)};
                run.current = &run.scopes.emplace_back(std::move(block));
                continue;
            }
            if (t.kind == SCRIPT_RBRACE) {
                if (!run.openBraces.empty()) {
                    run.openBraces.pop_back();
                    run.current = run.current->parent;
                }
                continue;
            }
            if (t.kind == SCRIPT_WORD) {
                if (word == "label"sv) { script_label(st, run, fr); continue; }
                if (word == "#comm"sv || word == "#define"sv) { script_define(st, run, fr); continue; }
                if (word == "#mess"sv) { next_checked(st, run, fr); next_checked(st, run, fr); continue; }
                if (word == "#include"sv) { script_include(st, run, fr); continue; }
            }
        }
        if (word == "#if"sv) { script_if(st, run, fr); continue; }
        if (word == "#else"sv) { if (fr.condState != 0) fr.condState = -fr.condState; continue; }
        if (word == "#endif"sv) { fr.condState = 0; continue; }
        if (fr.condState != -1 && t.kind == SCRIPT_WORD) script_command(st, run, fr);
    }
}

bool ascii_equal_folded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The name with every 0x5C byte that is not the trail byte of a two-byte character as '/'.
std::string portable_name(const std::string& name) {
    std::string out = name;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (sjis_is_lead(c) && i + 1 < out.size())
            ++i;
        else if (c == 0x5C)
            out[i] = '/';
    }
    return out;
}

// Finds the file as it is named on disk, component by component; `caseDiffers` when a component
// matches only when case is ignored, as on Windows.
bool find_on_disk(const std::string& name, std::string& found, bool& caseDiffers) {
    caseDiffers = false;
    found.clear();
    size_t start = 0;
    if (!name.empty() && name[0] == '/') found.assign(1, '/'), start = 1;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? name.size() + 1 : slash + 1;
        bool last = slash == std::string::npos;
        if (part.empty() || part == "." || part == ".." || part.back() == ':') {
            if (!part.empty()) found += part + (last ? "" : "/");
            continue;
        }
        std::string match;
        for (const std::string& entry : directory_names(found)) {
            if (entry == part) {
                match = entry;
                break;
            }
            if (match.empty() && ascii_equal_folded(entry, part)) match = entry;
        }
        if (match.empty()) return false;
        if (match != part) caseDiffers = true;
        found += match + (last ? "" : "/");
    }
    return is_regular_file(found);
}

const ScriptFile* load_file(CheckState& st, ScriptRun& run, const std::string& name, const std::string& path) {
    auto it = run.files.find(name);
    if (it != run.files.end()) return it->second.get();
    auto file = std::make_unique<ScriptFile>();
    file->name = name;
    if (!read_whole_file(path, file->bytes)) return nullptr;
    index_lines(*file);
    ByteScan scan;
    start_scan(st, scan, name);
    scan_bytes(st, scan, reinterpret_cast<const unsigned char*>(file->bytes.data()), file->bytes.size());
    finish_scan(st, scan);
    for (Finding& f : st.findings)
        if (f.file == name && f.includedFrom.empty()) f.includedFrom = run.includedFrom;
    return (run.files[name] = std::move(file)).get();
}

void read_file_statements(CheckState& st, ScriptRun& run, const ScriptFile& file) {
    FileRun fr;
    fr.file = &file;
    start_reader(fr.in, file);
    fr.in.fastRuns = st.fastRuns;
    ++run.depth;
    statements(st, run, fr);
    --run.depth;
}

// include -> "#include" STRING
void script_include(CheckState& st, ScriptRun& run, FileRun& fr) {
    Token t = next_checked(st, run, fr);
    if (t.kind != SCRIPT_STRING || !t.closed) return;
    Place p = place_of(run, fr, t.at);
    std::string found;
    bool caseDiffers = false;
    if (run.depth >= kMaxIncludeDepth && !run.tooDeep) {
        add_at(st, run, p, RULE_INCLUDE_NOT_FOUND,
               "'" + t.text + "' is included more than 100 files deep: scriptpack prints file open "
               "error and stops; a file that includes itself does this");
        run.tooDeep = true;
        return;
    }
    if (!find_on_disk(portable_name(t.text), found, caseDiffers)) {
        add_at(st, run, p, RULE_INCLUDE_NOT_FOUND,
               "cannot find the included file '" + t.text + "': scriptpack prints file open error "
               "and stops; the name is taken from the current directory, not from the including "
               "file's");
        return;
    }
    if (caseDiffers)
        add_at(st, run, p, RULE_INCLUDE_CASE,
               "the file is named '" + found + "' on disk: '" + t.text + "' finds it only where "
               "names ignore case (Windows); write the name as on disk");
    if (run.tooDeep && (run.depth >= kMaxIncludeDepth || run.files.count(found) != 0)) return;
    run.includedFrom.push_back({p.file, p.line, p.column});
    const ScriptFile* file = load_file(st, run, found, found);
    if (file) read_file_statements(st, run, *file);
    run.includedFrom.pop_back();
}

// The second pass looks a word of "#if" up among every name the first pass defined in the
// scopes then current; where it finds another truth, the passes part there.
void check_passes(CheckState& st, ScriptRun& run) {
    for (const IfRecord& r : run.ifs) {
        const Symbol* s = lookup(r.scope, r.name);
        bool taken = (s ? s->value : kUndefined) != 0;
        if (taken == r.taken || !s) continue;
        add_at(st, run, r.place, RULE_PASSES_DIFFER,
               "'" + r.name + "' is defined only later, at " + where(s->at) + ", as " +
                   std::to_string(s->value) +
                   ": the second pass of scriptpack takes the other branch of this #if and "
                   "stops; define it before the #if");
        return;
    }
}

}  // namespace

bool check_script_file(CheckState& st, const std::string& name) {
    ScriptRun run;
    const ScriptFile* file = load_file(st, run, name, name);
    if (!file) return false;
    read_file_statements(st, run, *file);
    for (const Place& p : run.openBraces)
        add_at(st, run, p, RULE_UNCLOSED,
               "this { is never closed: scriptpack stops at the end of the script with a brace "
               "count error; close the block");
    check_passes(st, run);
    return true;
}
