// Scopes, symbol nodes, name copies and list cells live until the process ends: a short-lived
// compiler need not free them, and pass 2 walks the very tree that pass 1 built.
#include "scopes.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"

namespace {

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
    auto* node = static_cast<SymbolNode*>(std::malloc(sizeof(SymbolNode)));
    size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (!node || !copy) out_of_memory(st);
    std::memcpy(copy, name, size);
    node->value = value;
    node->name = copy;
    node->right = nullptr;
    node->left = nullptr;
    return node;
}

ScopeLink* scope_link_new(CompilerState& st, Scope* child) {
    auto* link = static_cast<ScopeLink*>(std::malloc(sizeof(ScopeLink)));
    if (!link) out_of_memory(st);
    link->scope = child;
    link->next = nullptr;
    return link;
}

}  // namespace

Scope* scope_new(CompilerState& st, Scope* parent) {
    auto* scope = static_cast<Scope*>(std::malloc(sizeof(Scope)));
    if (!scope) out_of_memory(st);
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
