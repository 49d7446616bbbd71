// Scopes, symbol nodes, name copies and bucket arrays live until the process ends: a short-lived
// compiler need not free them, and pass 2 walks the very tree that pass 1 built. They come from
// two arenas reached from the state record, one for the scopes, so that even the bucket arrays a
// growing table leaves behind stay owned.
#include "scopes.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"

namespace {

constexpr size_t kArenaBlockSize = 1 << 16;
constexpr size_t kSmallArenaBytes = 1 << 20;  // in small blocks, before the large ones
// Everything in the arena is made of pointers, 32-bit and smaller fields and name bytes.
constexpr size_t kAlign = alignof(void*);
static_assert(alignof(Scope) <= kAlign && alignof(SymbolNode) <= kAlign);

size_t round_up(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

constexpr uint32_t kOneChainNames = 16;  // names a scope keeps in its one chain
constexpr uint32_t kFirstBucketBits = 5;

uint64_t load_eight(const unsigned char* p) {
    uint64_t bytes;
    std::memcpy(&bytes, p, 8);
    return bytes;
}

uint64_t load_four(const unsigned char* p) {
    uint32_t bytes;
    std::memcpy(&bytes, p, 4);
    return bytes;
}

// The name's bytes taken eight at a time, the last of them as one group read in two overlapping
// halves, so that a name costs a step for each eight bytes instead of each byte; then mixed, so
// that names that differ in one byte (k1_0, k1_1, ...) spread over the buckets. Any byte value
// is a name byte like any other; the length counts too. The value depends on the host's byte
// order, which only moves names between buckets.
inline uint32_t name_hash(const char* name, size_t length) {
    constexpr uint64_t kMix = 0xFF51AFD7ED558CCDu;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    uint64_t hash = length * 0x9E3779B97F4A7C15u;
    size_t left = length;
    for (; left > 8; left -= 8, p += 8) hash = (hash ^ load_eight(p)) * kMix;
    uint64_t last = 0;
    if (left >= 4)
        last = load_four(p) | load_four(p + left - 4) << 32;
    else if (left > 0)
        last = p[0] | p[left / 2] << 8 | p[left - 1] << 16;
    hash = (hash ^ last) * kMix;
    return static_cast<uint32_t>(hash ^ hash >> 32);
}

// The top bits of the product: they depend on every bit of the hash.
size_t bucket_of(uint32_t hash, uint32_t bits) {
    if (bits == 0) return 0;
    return static_cast<uint32_t>(hash * 2654435769u) >> (32 - bits);
}

const char* symbol_name(const SymbolNode* node) {
    return reinterpret_cast<const char*>(node) + sizeof(SymbolNode);
}

inline SymbolNode* symbol_table_find(const SymbolTable& table, const char* name, size_t length,
                                     uint32_t hash) {
    for (SymbolNode* node = table.buckets[bucket_of(hash, table.bits)]; node; node = node->next)
        if (node->hash == hash && node->length == length &&
            std::memcmp(symbol_name(node), name, length) == 0)
            return node;
    return nullptr;
}

// Spreads the chains over twice as many buckets once the names outnumber them (past the few of
// a small scope); the old array stays in the arena, unused.
void symbol_table_grow(CompilerState& st, SymbolTable& table) {
    size_t size = size_t{1} << table.bits;
    if (table.count < (table.bits == 0 ? kOneChainNames : size) || table.bits >= 31) return;
    uint32_t bits = table.bits == 0 ? kFirstBucketBits : table.bits + 1;
    size_t newSize = size_t{1} << bits;
    auto* buckets = static_cast<SymbolNode**>(arena_alloc(st, newSize * sizeof(SymbolNode*)));
    for (size_t i = 0; i < newSize; ++i) buckets[i] = nullptr;
    for (size_t i = 0; i < size; ++i) {
        for (SymbolNode* node = table.buckets[i]; node;) {
            SymbolNode* next = node->next;
            SymbolNode*& head = buckets[bucket_of(node->hash, bits)];
            node->next = head;
            head = node;
            node = next;
        }
    }
    table.buckets = buckets;
    table.bits = bits;
}

// Small blocks for a small script, then large ones (large_block_new); a request larger than a
// block gets a block of its own.
ArenaBlock* arena_block_new(CompilerState& st, Arena& arena, size_t size) {
    size_t header = round_up(sizeof(ArenaBlock));
    bool large = arena.bytes >= kSmallArenaBytes && header + size <= kLargeBlockSize;
    size_t room = large ? kLargeBlockSize - header : (size > kArenaBlockSize ? size : kArenaBlockSize);
    void* memory = large ? large_block_new() : std::malloc(header + room);
    if (!memory) out_of_memory(st);
    auto* block = static_cast<ArenaBlock*>(memory);
    block->next = arena.newest;
    block->olderMalloced = large ? nullptr : arena.newestMalloced;
    block->size = room;
    block->used = 0;
    block->large = large;
    arena.newest = block;
    if (!large) arena.newestMalloced = block;
    arena.bytes += header + room;
    return block;
}

// The next `size` bytes of a block that has room for them.
inline char* block_take(ArenaBlock* block, size_t size) {
    char* data = reinterpret_cast<char*>(block) + round_up(sizeof(ArenaBlock)) + block->used;
    block->used += size;
    return data;
}

// Room in the newest block of the arena, else a new block.
inline void* arena_take(CompilerState& st, Arena& arena, size_t size) {
    size = round_up(size);
    ArenaBlock* block = arena.newest;
    if (!block || block->size - block->used < size) block = arena_block_new(st, arena, size);
    return block_take(block, size);
}

// memcpy without a call for the few bytes of most names: groups that overlap where the length
// is no multiple of their size, so that no byte outside the name is read or written.
inline void copy_name(char* to, const char* from, size_t length) {
    if (length >= 8) {
        for (size_t at = 0; at + 8 < length; at += 8) std::memcpy(to + at, from + at, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else if (length > 0) {
        to[0] = from[0];
        to[length / 2] = from[length / 2];
        to[length - 1] = from[length - 1];
    }
}

// A new node at `place`, with its name, put first in its chain.
inline void symbol_node_put(SymbolTable& table, SymbolNode*& head, char* place, const char* name,
                            size_t length, uint32_t hash, uint16_t value) {
    copy_name(place + sizeof(SymbolNode), name, length);
    auto* node = reinterpret_cast<SymbolNode*>(place);
    node->value = value;
    node->length = static_cast<uint16_t>(length);
    node->hash = hash;
    node->next = head;
    head = node;
    ++table.count;
}

// scope_define for all that its short way leaves: a name whose hash is in its chain already, a
// table to grow, a block of the arena that is full.
int scope_define_slow(CompilerState& st, Scope* scope, const char* name, size_t length,
                      uint16_t value, uint32_t hash) {
    SymbolTable& table = scope->symbols;
    if (symbol_table_find(table, name, length, hash)) return -1;
    symbol_table_grow(st, table);
    char* place = static_cast<char*>(arena_take(st, st.arena, sizeof(SymbolNode) + length));
    symbol_node_put(table, table.buckets[bucket_of(hash, table.bits)], place, name, length, hash, value);
    return 0;
}

}  // namespace

void* arena_alloc(CompilerState& st, size_t size) {
    return arena_take(st, st.arena, size);
}

void arena_release(CompilerState& st) {
    for (Arena* arena : {&st.arena, &st.scopeArena}) {
        while (arena->newest) {
            ArenaBlock* next = arena->newest->next;
            if (arena->newest->large)
                large_block_free(arena->newest);
            else
                std::free(arena->newest);
            arena->newest = next;
        }
        arena->newestMalloced = nullptr;
        arena->bytes = 0;
    }
}

Scope* scope_new(CompilerState& st, Scope* parent) {
    auto* scope = static_cast<Scope*>(arena_take(st, st.scopeArena, sizeof(Scope)));
    scope->symbols.head = nullptr;
    scope->symbols.buckets = &scope->symbols.head;
    scope->symbols.bits = 0;
    scope->symbols.count = 0;
    scope->parent = parent;
    scope->children = nullptr;
    scope->lastChild = nullptr;
    scope->nextSibling = nullptr;
    return scope;
}

// The short way makes no call, so that it needs no registers saved: a new name whose hash
// its chain does not hold, in a table that need not grow, with room in the arena's block.
int scope_define(CompilerState& st, Scope* scope, const char* name, size_t length, uint16_t value) {
    SymbolTable& table = scope->symbols;
    uint32_t hash = name_hash(name, length);
    SymbolNode*& head = table.buckets[bucket_of(hash, table.bits)];
    for (SymbolNode* node = head; node; node = node->next)
        if (node->hash == hash) return scope_define_slow(st, scope, name, length, value, hash);
    size_t size = round_up(sizeof(SymbolNode) + length);
    ArenaBlock* block = st.arena.newest;
    if (table.count >= (table.bits == 0 ? kOneChainNames : uint32_t{1} << table.bits) || !block ||
        block->size - block->used < size)
        return scope_define_slow(st, scope, name, length, value, hash);
    symbol_node_put(table, head, block_take(block, size), name, length, hash, value);
    return 0;
}

// A name stored with 0xFFFF answers 0xFFFF, which every caller reads as absent, so the search
// goes on into the enclosing scopes.
uint16_t scope_lookup(const Scope* scope, const char* name, size_t length) {
    if (!scope) return kAbsent;
    uint32_t hash = name_hash(name, length);
    for (; scope; scope = scope->parent) {
        if (scope->symbols.count == 0) continue;  // most blocks define nothing
        const SymbolNode* node = symbol_table_find(scope->symbols, name, length, hash);
        if (node && node->value != kAbsent) return node->value;
    }
    return kAbsent;
}

Scope* scope_open_child(CompilerState& st, Scope* current) {
    Scope* child = scope_new(st, current);
    if (current->children)
        current->lastChild->nextSibling = child;
    else
        current->children = child;
    current->lastChild = child;
    return child;
}

// The block is unlinked from its parent's list, not freed.
Scope* scope_enter_next(Scope* current) {
    Scope* child = current->children;
    if (!child) return nullptr;
    current->children = child->nextSibling;
    if (!current->children) current->lastChild = nullptr;
    return child;
}

Scope* scope_parent(const Scope* scope) {
    return scope->parent;
}
