// What a data image holds, for people (a listing) and for tools (one JSON document).
#pragma once

#include <cstddef>

#include "image_reader.h"
#include "chainpeek_state.h"

// A pool string shown beside an argument that equals its offset is a guess: at most this many
// bytes of it are shown, and "..." after it when it goes on.
constexpr std::size_t GUESS_BYTES = 40;

// Both forms give a message text that several index entries share once, with the first of them;
// the others name its offset and that message.
void list_image(PeekState& state, const Image& image);
void image_json(PeekState& state, const Image& image);
