// The one record of compiler-wide state of a scriptpack run, and the types every phase shares.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scriptpack_fast_paths.h"
#include "scriptpack_host.h"
#include "scriptpack_recording.h"
#include "source_io.h"

enum TokenKind : int {
    TOKEN_EOF = -1,
    TOKEN_LBRACE = 1,
    TOKEN_RBRACE = 2,
    TOKEN_LPAREN = 3,
    TOKEN_RPAREN = 4,
    TOKEN_NUMBER = 5,
    TOKEN_STRING = 6,
    TOKEN_WORD = 7,
    TOKEN_COMMA = 8,
};

enum ErrorCode : int {
    ERR_OTHER = -1,
    ERR_SYSTEM_BUG = 0,
    ERR_FILE_OPEN = 1,
    ERR_FILE_READ = 2,
    ERR_FILE_WRITE = 3,
    ERR_SYNTAX = 10,
    ERR_LABEL_DEFINITION = 11,
    ERR_LABEL_TWICE = 12,
    ERR_COMMAND_DEFINITION = 13,
    ERR_COMMAND_TWICE = 14,
    ERR_UNDECODABLE_CODE = 15,
    ERR_NO_CLOSING_QUOTE = 16,
    ERR_COMMAND_UNDEFINED = 17,
    ERR_LABEL_UNDEFINED = 18,
    ERR_STRING_TOO_LONG = 19,
    ERR_TOO_MANY_ARGUMENTS = 20,
    ERR_COMMAND_VALUE = 21,
    ERR_BRACE_COUNT = 22,
    ERR_MESSAGE_NUMBER = 23,
    ERR_MESSAGE_TWICE = 24,
    ERR_MESSAGE_ORDER = 25,
    ERR_END_OF_FILE = 26,
};

struct Scope;

// The name's bytes follow the node in the same allocation (symbol_name), so that a comparison
// reads one place in memory and a name costs no pointer; its length is kept, not a NUL, so that a
// name of up to eight bytes takes 24 bytes in all.
struct SymbolNode {
    SymbolNode* next;  // the next name in the same bucket
    uint32_t hash;     // of the name, kept so that growing the table and most misses compare no text
    uint16_t value;
    uint16_t length;  // of the name; a name is never longer than a token's text
};

// The names of one scope: a hash table of chains that doubles as it fills, so that the cost of
// a name does not depend on the order in which a script defines its names. A scope of a few
// names, as most blocks are, keeps them in one chain, its only bucket being head.
struct SymbolTable {
    SymbolNode** buckets;  // &head, or an array of 1 << bits chains
    SymbolNode* head;
    uint32_t bits;
    uint32_t count;
};

struct Scope {
    SymbolTable symbols;
    Scope* parent;
    Scope* children;     // blocks opened directly inside, in text order, linked by nextSibling
    Scope* lastChild;    // tail of children, so that appending does not walk the list
    Scope* nextSibling;  // the block opened after this one in the same parent
};

// One block of an arena: of the scopes, or of the nodes, names and bucket arrays of a run.
struct ArenaBlock {
    ArenaBlock* next;
    ArenaBlock* olderMalloced;  // the malloc'd block before this one, if this one is malloc'd
    size_t size;
    size_t used;
    bool large;  // from large_block_new
};

// Every block is on the list from newest; the malloc'd ones are on a list of their own too, from
// newestMalloced, which runs through malloc'd blocks alone: a leak checker that does not look
// into the large blocks (mapped, not malloc'd) still finds each malloc'd block from the state.
struct Arena {
    ArenaBlock* newest = nullptr;
    ArenaBlock* newestMalloced = nullptr;
    size_t bytes = 0;  // in all its blocks
};

constexpr int kTokenBufferSize = 10000;
static_assert(kTokenBufferSize <= UINT16_MAX, "a name's length fits its node");
// A word or number is cut at this length, and the tokenizer reports ERR_STRING_TOO_LONG.
constexpr int kMaxTokenChars = 257;
// The reads a quoted string may take, so that a body holds at most 9998 bytes.
constexpr int kMaxQuotedReads = 9999;
static_assert(kMaxQuotedReads < kTokenBufferSize, "a string's body and its NUL fit a token buffer");
static_assert(kTokenBufferSize > kMaxTokenChars + static_cast<int>(kInSlack));
// The keywords that the tokenizer and the recording know besides the statement loop.
constexpr char kKeywordDefine[] = "#define";
constexpr char kKeywordInclude[] = "#include";
constexpr int kMessageSlots = 1000;
constexpr uint16_t kAbsent = 0xFFFF;
constexpr int kMaxIncludeDepth = 100;

struct CompilerState {
    char* tokenText = nullptr;
    char* valueText = nullptr;
    size_t textLength = 0;  // of the text next_token last put in a buffer, which may hold NULs
    const char* sourceName = nullptr;
    long long lineNumber = 0;  // wide, so that long sources count correctly
    int passNumber = 0;
    uint16_t locationCounter = 0;
    int braceDepth = 0;
    int condState = 0;
    int sjisTrailPending = 0;
    int errorFlag = 0;
    uint16_t codeSize = 0;
    uint16_t codeWritten = 0;  // code block bytes written by pass 2, to compare with codeSize
    uint16_t stringPoolOffset = 0;
    uint16_t stringPoolSize = 0;
    uint16_t messageOffset = 0;
    uint16_t highestMessageNumber = 0;
    uint16_t messageIndex[kMessageSlots] = {};
    Arena arena;
    Arena scopeArena;  // the scopes apart, in the order pass 2 enters them
    Scope* rootScope = nullptr;
    Scope* currentScope = nullptr;
    Scope* stringTable = nullptr;
    int labelDefineCounter = 1;
    int includeDepth = 0;
    std::vector<unsigned char> commandBuffer;  // grows past 256 bytes for very long argument lists
    std::string expandBuffer;                  // result of bracket expansion
    std::string expandName;                    // a bracketed name being collected
    std::string labelHeaderName;               // the working files, in SCRIPTPACK_WORKDIR or here
    std::string datName;
    std::string strName;
    std::string mesName;
    std::vector<unsigned char> branchTaken;  // per "#if" met in pass 1: 1 if its section was read
    size_t branchesReplayed = 0;             // the "#if"s pass 2 has met so far
    std::vector<std::string> inputNames;     // source, then each included file once, as opened
    std::unordered_set<std::string> inputSeen;  // the same names, so that a repeat is found at once
    TokenRecording recording;

    OutFile labelHeader;
    OutFile datFile;
    OutFile strFile;
    OutFile mesFile;
    OutFile destFile;
};
