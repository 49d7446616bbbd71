// Scopes, symbol nodes, name copies and list cells live until the process ends: a short-lived
// compiler need not free them, and pass 2 walks the very tree that pass 1 built. They come from
// an arena reached from the state record, so that even the list cells pass 2 unlinks stay owned.
#include "scopes.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"

namespace {

constexpr size_t kArenaBlockSize = 1 << 16;
constexpr size_t kAlign = alignof(std::max_align_t);

size_t round_up(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

// The empty field where a new name belongs, or nullptr when the tree already holds it.
SymbolNode** symbol_tree_slot(SymbolNode** place, const char* name) {
    while (*place) {
        int order = std::strcmp((*place)->name, name);
        if (order == 0) return nullptr;
        place = order < 0 ? &(*place)->right : &(*place)->left;
    }
    return place;
}

SymbolNode* symbol_node_new(CompilerState& st, const char* name, uint16_t value) {
    auto* node = static_cast<SymbolNode*>(arena_alloc(st, sizeof(SymbolNode)));
    size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(arena_alloc(st, size));
    std::memcpy(copy, name, size);
    node->value = value;
    node->name = copy;
    node->right = nullptr;
    node->left = nullptr;
    return node;
}

ScopeLink* scope_link_new(CompilerState& st, Scope* child) {
    auto* link = static_cast<ScopeLink*>(arena_alloc(st, sizeof(ScopeLink)));
    link->scope = child;
    link->next = nullptr;
    return link;
}

}  // namespace

void* arena_alloc(CompilerState& st, size_t size) {
    size = round_up(size);
    ArenaBlock* block = st.arena;
    if (!block || block->size - block->used < size) {
        size_t room = size > kArenaBlockSize ? size : kArenaBlockSize;
        block = static_cast<ArenaBlock*>(std::malloc(round_up(sizeof(ArenaBlock)) + room));
        if (!block) out_of_memory(st);
        block->next = st.arena;
        block->size = room;
        block->used = 0;
        st.arena = block;
    }
    char* data = reinterpret_cast<char*>(block) + round_up(sizeof(ArenaBlock)) + block->used;
    block->used += size;
    return data;
}

void arena_release(CompilerState& st) {
    while (st.arena) {
        ArenaBlock* next = st.arena->next;
        std::free(st.arena);
        st.arena = next;
    }
}

Scope* scope_new(CompilerState& st, Scope* parent) {
    auto* scope = static_cast<Scope*>(arena_alloc(st, sizeof(Scope)));
    scope->symbols = nullptr;
    scope->parent = parent;
    scope->children = nullptr;
    scope->lastChild = nullptr;
    return scope;
}

int scope_define(CompilerState& st, Scope* scope, const char* name, uint16_t value) {
    SymbolNode** place = symbol_tree_slot(&scope->symbols, name);
    if (!place) return -1;
    *place = symbol_node_new(st, name, value);
    return 0;
}

// A name stored with 0xFFFF answers 0xFFFF, which every caller reads as absent.
uint16_t symbol_tree_find(const SymbolNode* node, const char* name) {
    while (node) {
        int order = std::strcmp(node->name, name);
        if (order == 0) return node->value;
        node = order > 0 ? node->left : node->right;
    }
    return kAbsent;
}

uint16_t scope_lookup(const Scope* scope, const char* name) {
    for (; scope; scope = scope->parent) {
        uint16_t value = symbol_tree_find(scope->symbols, name);
        if (value != kAbsent) return value;
    }
    return kAbsent;
}

Scope* scope_open_child(CompilerState& st, Scope* current) {
    Scope* child = scope_new(st, current);
    ScopeLink* link = scope_link_new(st, child);
    if (current->children)
        current->lastChild->next = link;
    else
        current->children = link;
    current->lastChild = link;
    return child;
}

// The cell is unlinked, not freed.
Scope* scope_enter_next(Scope* current) {
    ScopeLink* head = current->children;
    if (!head) return nullptr;
    current->children = head->next;
    if (!current->children) current->lastChild = nullptr;
    return head->scope;
}

Scope* scope_parent(const Scope* scope) {
    return scope->parent;
}
