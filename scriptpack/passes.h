// The statement loop shared by both passes (statement_loop.cpp), and the handlers of each pass.
#pragma once

#include "scriptpack_state.h"

void pass1_statements(CompilerState& st, InFile& in);
void pass2_statements(CompilerState& st, InFile& in);

void pass1_open_block(CompilerState& st);
void pass1_close_block(CompilerState& st);
void pass1_label(CompilerState& st, InFile& in);
void pass1_define(CompilerState& st, InFile& in);
void pass1_mess(CompilerState& st, InFile& in);
void pass1_command(CompilerState& st, InFile& in);
void directive_if(CompilerState& st, InFile& in);
void directive_else(CompilerState& st);
void directive_endif(CompilerState& st);
// "#include" in either pass: the file's statements are read in place with the current pass.
void include_file(CompilerState& st, InFile& in);

void pass2_label(CompilerState& st, InFile& in);
void pass2_define(CompilerState& st, InFile& in);
void pass2_mess(CompilerState& st, InFile& in);
void pass2_command(CompilerState& st, InFile& in);
void pass2_open_block(CompilerState& st);
void pass2_close_block(CompilerState& st);
void expand_bracket_names(CompilerState& st, char* text);
uint16_t flag_for_argument(uint16_t flags, unsigned position);
