#include "script_scopes.h"

#include <cassert>
#include <cstring>

static constexpr size_t kFirstSlots = 1024;

template <typename Word>
static uint64_t load_word(const char* bytes) {
    Word w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
}

// A name hashed a word at a time: its first and last (overlapping) words and its length, and
// the words between for a long name. A byte at a time, the chain of multiplies cost more than
// the probe it serves.
static uint32_t name_hash(std::string_view name) {
    const char* p = name.data();
    size_t n = name.size();
    uint64_t a, b;
    if (n >= 8) {
        a = load_word<uint64_t>(p), b = load_word<uint64_t>(p + n - 8);
        for (size_t i = 8; i + 8 < n; i += 8) a = (a ^ load_word<uint64_t>(p + i)) * 0x9E3779B97F4A7C15u;
    } else if (n >= 4) {
        a = load_word<uint32_t>(p), b = load_word<uint32_t>(p + n - 4);
    } else {
        a = n ? static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 : 0;
        b = n ? static_cast<unsigned char>(p[n - 1]) : 0;
    }
    uint64_t h = (a ^ (b << 29 | b >> 35) ^ (n * 0xFF51AFD7ED558CCDu)) * 0xC4CEB9FE1A85EC53u;
    return static_cast<uint32_t>(h >> 32 ^ h);
}

static uint32_t slot_hash(uint32_t nameHash, uint32_t scope) {
    uint32_t h = nameHash ^ (scope * 0x9E3779B9u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

static size_t mask_of(const ScriptScopes& sc) { return sc.slots.size() - 1; }

static void place_name(ScriptScopes& sc, uint32_t index) {
    size_t mask = mask_of(sc);
    size_t i = sc.names[index].hash & mask;
    while (sc.slots[i] != 0) i = (i + 1) & mask;
    sc.slots[i] = index + 1;
}

// Takes a name's slot out, moving up the names behind it that would otherwise no longer be
// found from their home slot (linear probing needs no tombstones this way).
static void remove_slot(ScriptScopes& sc, uint32_t index) {
    size_t mask = mask_of(sc);
    size_t i = sc.names[index].hash & mask;
    while (sc.slots[i] != index + 1) i = (i + 1) & mask;
    for (size_t j = (i + 1) & mask; sc.slots[j] != 0; j = (j + 1) & mask) {
        size_t home = sc.names[sc.slots[j] - 1].hash & mask;
        // The name at j may move to i when its home does not lie cyclically in (i, j].
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (stays) continue;
        sc.slots[i] = sc.slots[j];
        i = j;
    }
    sc.slots[i] = 0;
}

void start_scopes(ScriptScopes& sc, bool dropClosed) {
    sc = ScriptScopes{};
    sc.dropClosed = dropClosed;
    sc.scopes.push_back(ScopeRecord{});
    sc.slots.assign(kFirstSlots, 0);
}

void open_scope(ScriptScopes& sc) {
    ScopeRecord s;
    s.parent = sc.current;
    s.firstName = static_cast<uint32_t>(sc.names.size());
    sc.current = static_cast<uint32_t>(sc.scopes.size());
    sc.scopes.push_back(s);
}

void close_scope(ScriptScopes& sc) {
    uint32_t closing = sc.current;
    if (closing == 0) return;
    const ScopeRecord s = sc.scopes[closing];
    sc.current = s.parent;
    if (!sc.dropClosed || s.kept) return;
    // Blocks inside it were dropped when they closed (a kept one would have kept this one).
    assert(closing + 1 == sc.scopes.size());
    while (sc.names.size() > s.firstName) {
        remove_slot(sc, static_cast<uint32_t>(sc.names.size() - 1));
        sc.names.pop_back();
    }
    sc.scopes.pop_back();
}

void keep_scope(ScriptScopes& sc, uint32_t scope) {
    for (; scope != kNoScope && !sc.scopes[scope].kept; scope = sc.scopes[scope].parent)
        sc.scopes[scope].kept = true;
}

static uint32_t find_hashed(const ScriptScopes& sc, uint32_t scope, std::string_view name, uint32_t nameHash) {
    uint32_t h = slot_hash(nameHash, scope);
    size_t mask = mask_of(sc);
    for (size_t i = h & mask; sc.slots[i] != 0; i = (i + 1) & mask) {
        const ScriptName& n = sc.names[sc.slots[i] - 1];
        if (n.hash == h && n.scope == scope && n.name == name) return sc.slots[i] - 1;
    }
    return kNoName;
}

uint32_t lookup_name(const ScriptScopes& sc, uint32_t scope, std::string_view name) {
    uint32_t nameHash = name_hash(name);
    for (; scope != kNoScope; scope = sc.scopes[scope].parent) {
        uint32_t found = find_hashed(sc, scope, name, nameHash);
        if (found != kNoName) return found;
    }
    return kNoName;
}

uint32_t add_name(ScriptScopes& sc, std::string_view name, uint16_t value, bool isLabel, ScriptFile* file,
                  size_t offset, bool& added) {
    uint32_t h = slot_hash(name_hash(name), sc.current);
    size_t mask = mask_of(sc);
    size_t i = h & mask;
    for (; sc.slots[i] != 0; i = (i + 1) & mask) {
        const ScriptName& n = sc.names[sc.slots[i] - 1];
        if (n.hash == h && n.scope == sc.current && n.name == name) {
            added = false;
            return sc.slots[i] - 1;
        }
    }
    added = true;
    auto index = static_cast<uint32_t>(sc.names.size());
    // Filled in place: a record put together on the stack field by field and then copied whole
    // stalls on the narrow stores.
    ScriptName& n = sc.names.emplace_back();
    n.name = name;
    n.scope = sc.current;
    n.hash = h;
    n.value = value;
    n.isLabel = isLabel;
    n.file = file;
    n.offset = offset;
    if (2 * sc.names.size() > sc.slots.size()) {
        // Twice the slots once half are taken, so that a probe stays short.
        sc.slots.assign(2 * sc.slots.size(), 0);
        for (uint32_t k = 0; k < sc.names.size(); ++k) place_name(sc, k);
    } else {
        sc.slots[i] = index + 1;
    }
    return index;
}
