// The state of one checker run: the options, the rules, and the findings of the files checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "byte_chunks.h"

enum InputKind { KIND_SCRIPT, KIND_SCENARIO, KIND_MESSAGES };
enum OutputFormat { FORMAT_GNU, FORMAT_SARIF };

enum Rule {
    RULE_NOT_SHIFT_JIS,
    RULE_NUL_BYTE,
    RULE_LINE_END,
    RULE_LINE_TOO_LONG,
    RULE_QUOTE_IN_TEXT,
    RULE_BACKSLASH_N,
    RULE_BOX_OVERFLOW,
    RULE_SPEAKER_NAME_TOO_LONG,
    RULE_TOO_MANY_MESSAGES,
    RULE_MARKER_RANGE,
    RULE_NUMBER_REUSED,
    RULE_STRING_BEFORE_MARKER,
    RULE_UNTERMINATED_STRING,
    RULE_INCLUDE_NOT_FOUND,
    RULE_INCLUDE_CASE,
    RULE_LABEL_TWICE,
    RULE_IF_UNDEFINED,
    RULE_PASSES_DIFFER,
    RULE_STRING_TOO_LONG,
    RULE_UNCLOSED,
    RULE_COUNT
};

struct RuleInfo {
    const char* id;
    bool error;  // an error, else a warning
    const char* description;
};

const RuleInfo& rule_info(Rule rule);

// Findings of one rule in one file beyond this many are only counted.
constexpr int kMaxFindingsPerRule = 20;
// A source line is kept for showing up to this many bytes.
constexpr size_t kMaxShownLine = 4096;

// Where an included file was included: the including file and the line of its "#include".
struct IncludeSite {
    std::string file;
    int64_t line = 0;
    int64_t column = 0;
};

struct Finding {
    Rule rule = RULE_NOT_SHIFT_JIS;
    std::string file;
    int64_t line = 1;
    int64_t column = 1;
    std::string text;       // UTF-8
    std::string lineBytes;  // the source line as it is on disk, without its line end
    bool haveLine = false;
    std::vector<IncludeSite> includedFrom;  // outermost first
};

struct CheckState {
    InputKind kind = KIND_SCENARIO;
    OutputFormat format = FORMAT_GNU;
    bool werror = false;
    // The shortcuts: runs of bytes and line ends that change nothing but the position, script
    // comments, blanks and words taken in one step, boxes read in one pass. Unit tests and the
    // fuzz target turn them off to compare with the ordinary steps, one byte at a time.
    bool fastRuns = true;
    // How the shortcuts sort bytes 64 at a time; the tests compare every level the host runs.
    ChunkLevel chunkLevel = best_chunk_level();
    // Findings of the file checked now; given to the report when the file is done.
    std::vector<Finding> findings;
    // Findings per file and rule, shown or not.
    std::map<std::pair<std::string, int>, int64_t> ruleCounts;
    // The counts of the file that had a finding last, by rule (entries of ruleCounts, which a
    // map keeps in place), so that a file full of one fault does not search the map each time.
    std::string countsFile;
    int64_t* countsOf[RULE_COUNT] = {};
    // Every finding shown, for the SARIF log written at the end.
    std::vector<Finding> allFindings;
    // Files whose bytes looked like UTF-8 (all valid, some non-ASCII).
    std::map<std::string, bool> looksUtf8;
    bool sawError = false;
    bool sawWarning = false;
    bool unreadable = false;
    // A message source's grammar and byte scan in one pass over each chunk of 64 bytes, within
    // the shortcuts; off, each takes the block in a pass of its own (the tests compare the two).
    bool oneSweep = true;
    // That sweep on a fixed grid of chunks, sorted many in one call, a pair or a CR LF over a
    // chunk's end carried into the next; off, one chunk at a time, each starting where a
    // character starts (the tests compare the two).
    bool gridSweep = true;
    // A large script is read into memory backed by large pages where the host has them
    // (within the shortcuts); off, into ordinary memory (the tests compare the two).
    bool largePages = true;
    // A scenario's byte scan takes the lines that lie one after another in the input's buffer in
    // one call, behind their layout, not each piece on its own; the findings are the same once
    // sorted by place, as the report sorts them (the tests compare the two).
    bool scenarioSpans = true;
    // A script's tokens are cut ahead from the masks of whole chunks of 64 bytes while its bytes
    // are ordinary, and the byte scan of a file of plain ASCII is passed over (within the
    // shortcuts); off, each token is cut on its own and every file is scanned (the tests compare
    // the two).
    bool scriptChunks = true;
};

// Records a finding, or only counts it past the limit of its rule in its file; the finding to
// complete (its line, its includes), or nullptr.
Finding* add_finding(CheckState& st, Rule rule, const std::string& file, int64_t line,
                     int64_t column, std::string text);

// The count of a rule's findings in a file so far, shown or not; it stays in place.
int64_t& rule_count(CheckState& st, Rule rule, const std::string& file);

// Counts a finding beyond the limit of its rule in its file and says so; false when it would be
// shown, counting nothing: the caller then gives it to add_finding. It spares the text of a
// finding never shown.
bool count_only(CheckState& st, Rule rule, const std::string& file);

// The checks of one file of each kind; false when the file cannot be read.
bool check_scenario_file(CheckState& st, const std::string& name);
bool check_messages_file(CheckState& st, const std::string& name);
bool check_script_file(CheckState& st, const std::string& name);
