// Nested name scopes: one per block, each with a hash table of its names.
#pragma once

#include <cstdint>
#include <cstring>

#include "scriptpack_state.h"

void* arena_alloc(CompilerState& st, size_t size);
// Returns every block to the system; the run itself never needs to (the tests do).
void arena_release(CompilerState& st);
Scope* scope_new(CompilerState& st, Scope* parent);
// The name's length is at hand where a word was just read (textLength); the shorter forms
// measure it.
int scope_define(CompilerState& st, Scope* scope, const char* name, size_t length, uint16_t value);
uint16_t scope_lookup(const Scope* scope, const char* name, size_t length);
inline int scope_define(CompilerState& st, Scope* scope, const char* name, uint16_t value) {
    return scope_define(st, scope, name, std::strlen(name), value);
}
inline uint16_t scope_lookup(const Scope* scope, const char* name) {
    return scope_lookup(scope, name, std::strlen(name));
}
Scope* scope_open_child(CompilerState& st, Scope* current);
Scope* scope_enter_next(Scope* current);
Scope* scope_parent(const Scope* scope);
