// The names of a script's blocks as the compiler's first pass defines them, all in one table:
// open addressing over (block, name), the names as views of the script's bytes, so a define
// costs no allocation. A block closed without an "#if" on a word inside it can never be looked
// into again, so its names leave the table when it closes and the table holds only the open
// blocks (and those an "#if" still needs), however long the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct ScriptFile;

constexpr uint32_t kNoScope = UINT32_MAX;
constexpr uint32_t kNoName = UINT32_MAX;

struct ScriptName {
    std::string_view name;
    uint32_t scope = 0;
    uint32_t hash = 0;  // of the name and its block
    uint16_t value = 0;
    bool isLabel = false;
    ScriptFile* file = nullptr;  // where it is defined
    size_t offset = 0;
};

struct ScopeRecord {
    uint32_t parent = kNoScope;
    uint32_t firstName = 0;  // names defined in it, and in its blocks since, lie from here on
    bool kept = false;       // an "#if" looks names up from it or a block inside it
};

struct ScriptScopes {
    std::vector<ScopeRecord> scopes;  // the root first
    std::vector<ScriptName> names;
    std::vector<uint32_t> slots;  // a name's index + 1; 0 for an empty slot
    uint32_t current = 0;
    // Closed blocks leave the table; off, every block stays to the end (the reference that the
    // unit tests compare with).
    bool dropClosed = true;
};

void start_scopes(ScriptScopes& sc, bool dropClosed);
void open_scope(ScriptScopes& sc);
// Back to the enclosing block; the root is never closed.
void close_scope(ScriptScopes& sc);
// The scope, and every one around it, keeps its names to the end.
void keep_scope(ScriptScopes& sc, uint32_t scope);
// The name's index in the scope or the nearest one around it, or kNoName.
uint32_t lookup_name(const ScriptScopes& sc, uint32_t scope, std::string_view name);
// Defines a name in the current scope unless it is there already; its index, and whether it
// was added (one hash and one probe for both).
uint32_t add_name(ScriptScopes& sc, std::string_view name, uint16_t value, bool isLabel, ScriptFile* file,
                  size_t offset, bool& added);
