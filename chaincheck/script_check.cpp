// The script rules, across the included files: the statements, conditional sections, scopes and
// includes of the compiler's first pass, followed as the compiler follows them, and what its
// second pass would decide otherwise.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "byte_scan.h"
#include "chaincheck_io.h"
#include "script_chunks.h"
#include "script_scopes.h"
#include "script_source.h"
#include "sjis_utf8.h"

namespace {

using namespace std::string_view_literals;

constexpr size_t kMaxStringBody = 9998;
constexpr size_t kMaxStringArgument = 1000;
constexpr int kMaxIncludeDepth = 100;
constexpr uint16_t kUndefined = 0xFFFF;

// A place in a file, made a line and column only for a finding (a script opens many blocks and
// defines many names, and most are never named in a finding).
struct PlaceAt {
    ScriptFile* file = nullptr;
    size_t offset = 0;
    int32_t include = -1;  // the include it was read under (an index in ScriptRun::includes)
};

// An "#include" followed, and the one it was read under.
struct IncludeNode {
    IncludeSite site;
    int32_t parent = -1;
};

// An "#if" on a word, to decide again as the second pass does.
struct IfRecord {
    uint32_t scope;
    std::string_view name;
    bool taken;  // by the first pass
    PlaceAt place;
};

struct ScriptRun {
    std::map<std::string, std::unique_ptr<ScriptFile>> files;  // every file read, by name
    std::vector<IncludeNode> includes;
    int32_t include = -1;  // the include being read, or -1 in the file checked
    TokenState tokens;
    ScriptScopes scopes;
    std::vector<PlaceAt> openBraces;
    // Labels that write a line of mf_label.h, by name.
    std::unordered_map<std::string_view, PlaceAt> headerLabels;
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
    ScriptFile* file;
    ScriptReader in;
    int condState = 0;
    bool havePushed = false;
    Token pushed;
};

// The text in single quotes. (Built by appending: g++ 12 warns falsely on "'" + std::string.)
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out.append(text);
    out += '\'';
    return out;
}

PlaceAt place_of(const ScriptRun& run, const FileRun& fr, size_t at) { return {fr.file, at, run.include}; }

// The includes a place was read under, outermost first.
std::vector<IncludeSite> included_from(const ScriptRun& run, int32_t include) {
    std::vector<IncludeSite> sites;
    for (; include >= 0; include = run.includes[static_cast<size_t>(include)].parent)
        sites.push_back(run.includes[static_cast<size_t>(include)].site);
    return {sites.rbegin(), sites.rend()};
}

std::string where(const PlaceAt& at) {
    int64_t line, column;
    line_and_column(*at.file, at.offset, line, column);
    return at.file->name + ":" + std::to_string(line) + ":" + std::to_string(column);
}

void add_at(CheckState& st, ScriptRun& run, const PlaceAt& p, Rule rule, std::string text) {
    if (count_only(st, rule, p.file->name)) return;
    int64_t line, column;
    line_and_column(*p.file, p.offset, line, column);
    Finding* f = add_finding(st, rule, p.file->name, line, column, std::move(text));
    if (!f) return;
    f->includedFrom = included_from(run, p.include);
    f->lineBytes = line_bytes(*p.file, line);
    f->haveLine = true;
}

// The next token, valid until the next one is read: most are only looked at, not kept.
const Token& next(FileRun& fr, ScriptRun& run) {
    if (fr.havePushed) {
        fr.havePushed = false;
        return fr.pushed;
    }
    return next_script_token(fr.in, run.tokens);
}

// Strings too long for the compiler, and strings never closed.
void check_string(CheckState& st, ScriptRun& run, FileRun& fr, const Token& t, bool argument) {
    bool tooLong = t.text.size() > (argument ? kMaxStringArgument : kMaxStringBody);
    if (t.closed && !tooLong) return;
    PlaceAt p = place_of(run, fr, t.at);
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

const Token& next_checked(CheckState& st, ScriptRun& run, FileRun& fr, bool argument = false) {
    const Token& t = next(fr, run);
    if (t.kind == SCRIPT_STRING) check_string(st, run, fr, t, argument);
    return t;
}

uint16_t number_value(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') negative = true, ++i;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<uint32_t>(text[i] - '0')) & 0xFFFF;
    return static_cast<uint16_t>(negative ? (0x10000 - value) & 0xFFFF : value);
}

// label -> "label" "(" WORD ")"
void script_label(CheckState& st, ScriptRun& run, FileRun& fr) {
    if (next_checked(st, run, fr).kind != SCRIPT_LPAREN) return;
    Token name = next_checked(st, run, fr);
    if (name.kind != SCRIPT_WORD) return;
    PlaceAt p = place_of(run, fr, name.at);
    ScriptScopes& sc = run.scopes;
    bool added;
    uint32_t found = add_name(sc, name.text, run.locationCounter, true, fr.file, name.at, added);
    bool header = name.text[0] == 's';
    auto headerAt = header ? run.headerLabels.find(name.text) : run.headerLabels.end();
    if (!added) {
        const ScriptName& n = sc.names[found];
        add_at(st, run, p, RULE_LABEL_TWICE,
               quoted(name.text) + " is already defined in this block, at " +
                   where({n.file, n.offset, -1}) + ": scriptpack reports it and keeps the first value; "
                   "rename one of them");
    } else {
        if (headerAt != run.headerLabels.end())
            add_at(st, run, p, RULE_LABEL_TWICE,
                   "label " + quoted(name.text) + " is also defined at " + where(headerAt->second) +
                       ", in another block: mf_label.h gets two #define c_" + std::string(name.text) +
                       " lines with different numbers; rename one of them");
    }
    if (header && headerAt == run.headerLabels.end()) run.headerLabels.emplace(name.text, p);
    next_checked(st, run, fr);
}

// define -> ("#define" | "#comm") WORD (NUMBER | WORD)
void script_define(CheckState& st, ScriptRun& run, FileRun& fr) {
    Token name = next_checked(st, run, fr);
    if (name.kind != SCRIPT_WORD) return;
    Token value = next_checked(st, run, fr);
    ScriptScopes& sc = run.scopes;
    uint16_t v;
    if (value.kind == SCRIPT_WORD) {
        uint32_t s = lookup_name(sc, sc.current, value.text);
        v = s != kNoName ? sc.names[s].value : kUndefined;
    } else if (value.kind == SCRIPT_NUMBER) {
        v = number_value(value.text);
    } else {
        return;
    }
    bool added;
    add_name(sc, name.text, v, false, fr.file, name.at, added);
}

// if -> "#if" (NUMBER | WORD)
void script_if(CheckState& st, ScriptRun& run, FileRun& fr) {
    const Token& t = next_checked(st, run, fr);
    uint16_t v;
    if (t.kind == SCRIPT_WORD) {
        ScriptScopes& sc = run.scopes;
        uint32_t s = lookup_name(sc, sc.current, t.text);
        PlaceAt p = place_of(run, fr, t.at);
        if (s == kNoName)
            add_at(st, run, p, RULE_IF_UNDEFINED,
                   quoted(t.text) + " is not defined here, so scriptpack takes it as -1 and this "
                   "#if as true; define it before the #if");
        v = s != kNoName ? sc.names[s].value : kUndefined;
        keep_scope(sc, sc.current);
        run.ifs.push_back({sc.current, t.text, v != 0, p});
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
    const Token& open = next_checked(st, run, fr);
    if (open.kind != SCRIPT_LPAREN) {
        fr.pushed = open, fr.havePushed = true;
        return;
    }
    // Four bytes of header, two per argument.
    run.locationCounter = static_cast<uint16_t>(run.locationCounter + 4);
    for (;;) {
        const Token& t = next_checked(st, run, fr, true);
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
        const Token& t = next_checked(st, run, fr);
        if (t.kind == SCRIPT_EOF) return;
        // Views compare their lengths first: most words are no directive, and fail at once.
        const std::string_view word = t.text;
        if (fr.condState != -1) {
            if (t.kind == SCRIPT_LBRACE) {
                run.openBraces.push_back(place_of(run, fr, t.at));
                open_scope(run.scopes);
                continue;
            }
            if (t.kind == SCRIPT_RBRACE) {
                if (!run.openBraces.empty()) {
                    run.openBraces.pop_back();
                    close_scope(run.scopes);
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

ScriptFile* load_file(CheckState& st, ScriptRun& run, const std::string& name, const std::string& path) {
    auto it = run.files.find(name);
    if (it != run.files.end()) return it->second.get();
    auto file = std::make_unique<ScriptFile>();
    file->name = name;
    if (!read_script_file(path, *file, st.fastRuns && st.largePages)) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file->bytes.data());
    if (st.fastRuns && st.scriptChunks && plain_ascii(st.chunkLevel, bytes, file->bytes.size())) {
        st.looksUtf8[name] = false;  // all the scan would leave: it finds nothing in such bytes
    } else {
        ByteScan scan;
        start_scan(st, scan, name);
        scan_bytes(st, scan, bytes, file->bytes.size());
        finish_scan(st, scan);
    }
    std::vector<IncludeSite> sites;
    bool haveSites = false;
    for (Finding& f : st.findings) {
        if (f.file != name || !f.includedFrom.empty()) continue;
        if (!haveSites) sites = included_from(run, run.include), haveSites = true;
        f.includedFrom = sites;
    }
    return (run.files[name] = std::move(file)).get();
}

void read_file_statements(CheckState& st, ScriptRun& run, ScriptFile& file) {
    FileRun fr;
    fr.file = &file;
    start_reader(fr.in, file);
    fr.in.fastRuns = st.fastRuns;
    fr.in.chunkCut = st.scriptChunks;
    fr.in.chunkLevel = st.chunkLevel;
    ++run.depth;
    statements(st, run, fr);
    --run.depth;
}

// include -> "#include" STRING
void script_include(CheckState& st, ScriptRun& run, FileRun& fr) {
    Token t = next_checked(st, run, fr);
    if (t.kind != SCRIPT_STRING || !t.closed) return;
    PlaceAt p = place_of(run, fr, t.at);
    const std::string text(t.text);
    std::string found;
    bool caseDiffers = false;
    if (run.depth >= kMaxIncludeDepth && !run.tooDeep) {
        add_at(st, run, p, RULE_INCLUDE_NOT_FOUND,
               "'" + text + "' is included more than 100 files deep: scriptpack prints file open "
               "error and stops; a file that includes itself does this");
        run.tooDeep = true;
        return;
    }
    if (!find_on_disk(portable_name(text), found, caseDiffers)) {
        add_at(st, run, p, RULE_INCLUDE_NOT_FOUND,
               "cannot find the included file '" + text + "': scriptpack prints file open error "
               "and stops; the name is taken from the current directory, not from the including "
               "file's");
        return;
    }
    if (caseDiffers)
        add_at(st, run, p, RULE_INCLUDE_CASE,
               "the file is named '" + found + "' on disk: '" + text + "' finds it only where "
               "names ignore case (Windows); write the name as on disk");
    if (run.tooDeep && (run.depth >= kMaxIncludeDepth || run.files.count(found) != 0)) return;
    IncludeNode node;
    node.site.file = fr.file->name;
    line_and_column(*fr.file, t.at, node.site.line, node.site.column);
    node.parent = run.include;
    run.includes.push_back(std::move(node));
    const int32_t outer = run.include;
    run.include = static_cast<int32_t>(run.includes.size() - 1);
    ScriptFile* file = load_file(st, run, found, found);
    if (file) read_file_statements(st, run, *file);
    run.include = outer;
}

// The second pass looks a word of "#if" up among every name the first pass defined in the
// scopes then current; where it finds another truth, the passes part there.
void check_passes(CheckState& st, ScriptRun& run) {
    const ScriptScopes& sc = run.scopes;
    for (const IfRecord& r : run.ifs) {
        uint32_t s = lookup_name(sc, r.scope, r.name);
        bool taken = (s != kNoName ? sc.names[s].value : kUndefined) != 0;
        if (taken == r.taken || s == kNoName) continue;
        const ScriptName& n = sc.names[s];
        add_at(st, run, r.place, RULE_PASSES_DIFFER,
               quoted(r.name) + " is defined only later, at " + where({n.file, n.offset, -1}) +
                   ", as " + std::to_string(n.value) +
                   ": the second pass of scriptpack takes the other branch of this #if and "
                   "stops; define it before the #if");
        return;
    }
}

}  // namespace

bool check_script_file(CheckState& st, const std::string& name) {
    ScriptRun run;
    start_scopes(run.scopes, st.fastRuns);
    ScriptFile* file = load_file(st, run, name, name);
    if (!file) return false;
    read_file_statements(st, run, *file);
    for (const PlaceAt& p : run.openBraces)
        add_at(st, run, p, RULE_UNCLOSED,
               "this { is never closed: scriptpack stops at the end of the script with a brace "
               "count error; close the block");
    check_passes(st, run);
    return true;
}
