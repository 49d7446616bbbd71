// Texts of the chain's files as the run writes them: Shift-JIS bytes unchanged, or UTF-8 with
// --utf8, or as the contents of a JSON string (always UTF-8), and raw bytes as hex for JSON.
#pragma once

#include <cstddef>

#include "sjis_utf8.h"
#include "chainpeek_state.h"

// One text in pieces, as it is read: the carry keeps a lead byte that ended a piece.
void put_text_piece(PeekState& state, SjisCarry& carry, const unsigned char* bytes, std::size_t n);
void end_text(PeekState& state, SjisCarry& carry);

// A whole text in the run's form (raw or UTF-8), without quotes.
void put_text(PeekState& state, const unsigned char* bytes, std::size_t n);

// The inside of a JSON string: the text as UTF-8, escaped.
void put_json_text_piece(PeekState& state, SjisCarry& carry, const unsigned char* bytes, std::size_t n);
void end_json_text(PeekState& state, SjisCarry& carry);

// A whole text as a JSON string, quotes included.
void put_json_text(PeekState& state, const unsigned char* bytes, std::size_t n);

// Bytes as lower-case hex, two digits a byte, without quotes.
void put_hex(PeekState& state, const unsigned char* bytes, std::size_t n);
