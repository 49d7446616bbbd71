// The data image: header, code block, string pool, message index, message block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scriptpack_state.h"

constexpr unsigned long long kImageLimit = 65536;

void store_u16(unsigned char* place, uint16_t value);
int put_u16(uint16_t value, OutFile& out);
void write_block(CompilerState& st, OutFile& out, const void* bytes, size_t count);
void link_image(CompilerState& st, const char* datName, const char* strName, const char* mesName,
                const char* destName);
// The exit status the finished image allows: 2 when it cannot be opened again, 5 when it is
// longer than the limit, otherwise errorFlag.
int check_image_size(CompilerState& st, const char* destName);
