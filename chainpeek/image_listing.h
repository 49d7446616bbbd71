// What a data image holds, for people (a listing) and for tools (one JSON document).
#pragma once

#include "image_reader.h"
#include "chainpeek_state.h"

void list_image(PeekState& state, const Image& image);
void image_json(PeekState& state, const Image& image);
