// The common token of a script cut in the caller's place: the blanks and line comments before
// it passed over, and a delimiter or an ASCII word or number ended by a blank or a delimiter,
// sorted 16 bytes at a time. Inline, so that the tokens most of a script is made of cost no
// call; anything else is left to script_token_after_quick. Only where the chunk level has
// vectors; the portable level cuts every token a byte at a time (the tests compare the levels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "script_source.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define SCRIPT_SSE2_CUT 1
#include <emmintrin.h>
#endif

#ifdef SCRIPT_SSE2_CUT
namespace script_quick {

constexpr size_t kVectorCut = 16;

inline __m128i byte_range(__m128i v, char low, char high) {
    // Signed compares: bytes 0x80 and above are negative, below every ASCII range asked for.
    return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
}

inline __m128i byte_is(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// Sorts the 16 bytes from `at` (all before the end) into the reader's masks.
inline void sort_vector(ScriptReader& in, size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.file->bytes.data() + at));
    const __m128i digitMinus = _mm_or_si128(byte_range(v, '0', '9'), byte_is(v, '-'));
    const __m128i letters = _mm_andnot_si128(_mm_or_si128(byte_is(v, '{'), byte_is(v, '}')), byte_range(v, 0x40, 0x7E));
    const __m128i marks = _mm_or_si128(_mm_or_si128(letters, byte_is(v, '#')), byte_is(v, '%'));
    const __m128i lf = byte_is(v, '\n');
    const __m128i blank = _mm_or_si128(_mm_or_si128(byte_is(v, ' '), byte_is(v, '\t')), lf);
    const __m128i delimiter = _mm_or_si128(_mm_or_si128(byte_is(v, '('), byte_is(v, ')')),
                                           _mm_or_si128(_mm_or_si128(byte_is(v, ','), byte_is(v, '{')), byte_is(v, '}')));
    VectorMasks& m = in.vector;
    m.at = at;
    // A CR whose LF follows within the 16 is a blank as its LF is (text mode makes the pair one).
    m.crLf = static_cast<uint32_t>(_mm_movemask_epi8(byte_is(v, '\r'))) &
             static_cast<uint32_t>(_mm_movemask_epi8(lf)) >> 1;
    m.blanks = static_cast<uint32_t>(_mm_movemask_epi8(blank)) | m.crLf;
    m.marks = static_cast<uint32_t>(_mm_movemask_epi8(marks));
    m.plain = m.marks | static_cast<uint32_t>(_mm_movemask_epi8(digitMinus));
    m.ends = m.blanks | static_cast<uint32_t>(_mm_movemask_epi8(delimiter));
}

// The kind of each delimiter, by its byte.
struct DelimiterKinds {
    ScriptToken of[128];
};

constexpr DelimiterKinds make_delimiter_kinds() {
    DelimiterKinds t{};
    for (ScriptToken& k : t.of) k = SCRIPT_EOF;
    t.of[static_cast<int>('(')] = SCRIPT_LPAREN;
    t.of[static_cast<int>(')')] = SCRIPT_RPAREN;
    t.of[static_cast<int>(',')] = SCRIPT_COMMA;
    t.of[static_cast<int>('{')] = SCRIPT_LBRACE;
    t.of[static_cast<int>('}')] = SCRIPT_RBRACE;
    return t;
}

inline constexpr DelimiterKinds kDelimiterKinds = make_delimiter_kinds();

enum VectorCut { CUT_DONE, CUT_STOPPED, CUT_BLANKS, CUT_NEEDS_MORE };

// The common token from in.pos, with the masks of 16 bytes sorted at or before it (in.pos lies
// within them): blanks, then a delimiter, or an ASCII word or number ended by a blank or a
// delimiter within them. The blanks are passed over either way. CUT_STOPPED leaves the reader
// at the first byte that is no blank, for the byte cut; CUT_BLANKS at the end of the 16;
// CUT_NEEDS_MORE at a word that starts after the first of the 16 and runs past them, for 16
// sorted from its start.
inline VectorCut cut_vector(ScriptReader& in, Token& token) {
    // Bit positions count from m.at throughout: one shift makes the mask of the bytes from
    // in.pos, and each test after is a bit test.
    const VectorMasks& m = in.vector;
    const char* bytes = in.file->bytes.data();
    const unsigned off = static_cast<unsigned>(in.pos - m.at);
    const uint32_t known = (0xFFFFu << off) & 0xFFFF;  // the bytes sorted from in.pos on
    const uint32_t start = ~m.blanks & known;
    if (start == 0) {
        in.pos = m.at + kVectorCut;
        return CUT_BLANKS;
    }
    const unsigned s = static_cast<unsigned>(__builtin_ctz(start));
    const size_t at = m.at + s;
    in.pos = at;
    if ((m.ends >> s) & 1) {
        // Not a blank, so a delimiter.
        token.kind = kDelimiterKinds.of[static_cast<unsigned char>(bytes[at]) & 0x7F];
        token.at = at;
        token.text = std::string_view(bytes + at, 1);
        in.pos = at + 1;
        in.lastAt = at;
        return CUT_DONE;
    }
    if (!((m.plain >> s) & 1)) return CUT_STOPPED;
    // The word runs to the first byte that is not plain, or to the end of the bytes sorted; the
    // cut is done only when a byte sorted ends it as a blank or a delimiter.
    const uint32_t after = (~m.plain | 0xFFFF0000u) & ~((1u << s) - 1);
    const unsigned e = static_cast<unsigned>(__builtin_ctz(after));
    if (!((m.ends >> e) & 1)) return e == kVectorCut && s ? CUT_NEEDS_MORE : CUT_STOPPED;
    const size_t stop = m.at + e;
    token.kind = (m.marks & ((1u << e) - (1u << s))) ? SCRIPT_WORD : SCRIPT_NUMBER;
    token.at = at;
    token.text = std::string_view(bytes + at, stop - at);
    // A blank ends the word and is used up (a CR LF both bytes); a delimiter is left for the
    // next token.
    in.pos = stop + ((m.blanks >> e) & 1) + ((m.crLf >> e) & 1);
    in.lastAt = stop;
    return CUT_DONE;
}

}  // namespace script_quick
#endif

// True with the token cut; else the reader is left where the byte cut goes on (after the
// blanks and line comments passed over).
inline bool quick_script_token(ScriptReader& in, const TokenState& ts, Token& token) {
#ifdef SCRIPT_SSE2_CUT
    using namespace script_quick;
    if (!in.fastRuns || in.pushedCount > 0) return false;
    if (in.chunkLevel != CHUNKS_PORTABLE && !ts.trailPending) {
        // Line comments are passed over here too, as the byte cut passes them, so that the
        // token after one is cut in one look as well.
        const char* bytes = in.file->bytes.data();
        while (in.pos + kVectorCut <= in.end) {
            const size_t sorted = in.vector.at;
            // Bytes sorted for the token before serve this one while they reach.
            if (in.pos < sorted || in.pos - sorted >= kVectorCut) sort_vector(in, in.pos);
            const VectorCut cut = cut_vector(in, token);
            if (cut == CUT_DONE) return true;
            if (cut == CUT_BLANKS) continue;
            if (cut == CUT_NEEDS_MORE) {
                in.vector.at = SIZE_MAX;  // sorted again from the word, where 16 bytes remain
                continue;
            }
            const size_t at = in.pos;
            if (bytes[at] == '/' && at + 1 < in.end && bytes[at + 1] == '/') {
                const void* lf = std::memchr(bytes + at + 2, '\n', in.end - at - 2);
                if (!lf) {
                    in.pos = in.end;
                    break;
                }
                in.pos = static_cast<size_t>(static_cast<const char*>(lf) - bytes) + 1;
            } else {
                break;
            }
        }
    }
#else
    (void)in, (void)ts, (void)token;
#endif
    return false;
}
