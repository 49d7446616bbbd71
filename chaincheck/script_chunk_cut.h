// The token cut ahead: the tokens from the reader's position cut from the masks of whole chunks of
// 64 bytes (script_chunks.h), many at once, while the bytes are ordinary: ASCII words, numbers,
// delimiters, blanks and CR LF, strings without a CR, comments that end. It stops before the first
// token whose bytes take more than that (a byte no word is made of, a lone CR, a word at its
// limit, a block comment joining or followed by a slash), which the token's own cut then takes.
#pragma once

#include <cstddef>

#include "script_source.h"

// Cuts up to kTokenBatch tokens into in.batch and leaves the reader after the last; how many.
// The reader must have nothing pushed back and no lead byte waiting for its trail.
size_t cut_token_batch(ScriptReader& in);
