#include "script_chunk_cut.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "script_chunks.h"

namespace {

enum Region { IN_CODE, IN_LINE_COMMENT, IN_BLOCK_COMMENT, IN_STRING };

constexpr uint64_t kAll = ~uint64_t{0};

// Bits from i on, and bits below i, for i from 0 to 64.
inline uint64_t from_bit(int i) { return i >= 64 ? 0 : kAll << i; }
inline uint64_t below_bit(int i) { return i >= 64 ? kAll : (uint64_t{1} << i) - 1; }
// Bits from i through j (i <= j < 64).
inline uint64_t span_bits(int i, int j) { return from_bit(i) & below_bit(j + 1); }
inline int first_bit(uint64_t x) { return x ? std::countr_zero(x) : 64; }

struct DelimiterKinds {
    ScriptToken of[128] = {};
};

constexpr DelimiterKinds make_delimiter_kinds() {
    DelimiterKinds t;
    t.of[static_cast<unsigned char>('{')] = SCRIPT_LBRACE;
    t.of[static_cast<unsigned char>('}')] = SCRIPT_RBRACE;
    t.of[static_cast<unsigned char>('(')] = SCRIPT_LPAREN;
    t.of[static_cast<unsigned char>(')')] = SCRIPT_RPAREN;
    t.of[static_cast<unsigned char>(',')] = SCRIPT_COMMA;
    return t;
}

constexpr DelimiterKinds kDelimiterKinds = make_delimiter_kinds();

// What the cut carries from one chunk to the next.
struct CutState {
    Region region = IN_CODE;
    size_t regionAt = 0;      // where the open comment or string began
    int closeFrom = 0;        // in a block comment: the first bit a closing star may stand at
    uint64_t carried = 0;     // bits of this chunk that a comment closed in the chunk before took
    bool wordOpen = false;    // a word runs on from the chunk before
    size_t wordAt = 0;
    bool wordIsWord = false;  // a byte of it makes the word no number
};

// The end of a token cut, where the reader goes on after it.
size_t token_end(const Token& t) {
    return t.kind == SCRIPT_STRING ? t.at + t.text.size() + 2 : t.at + t.text.size();
}

// The comments and strings of a chunk are found in order, each from the end of the one before
// (a quote in a comment opens nothing, nor a slash in a string); what they cover is `masked`.
// Then the tokens start at the first byte of each word outside them, at each delimiter and each
// opening quote. The compiler's reader decides a few things on bytes after a token (a word at the
// end of the input is lost, a slash after a block comment is taken as it is): the next chunk is
// sorted before this one is cut, so that two bytes past the chunk are known.
[[gnu::always_inline]] inline size_t cut_batch(ScriptReader& in) {
    const size_t start = in.pos;
    if (in.end - start < 2 * kChunk) return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.file->bytes.data());
    const char* text = in.file->bytes.data();
    const size_t chunks = (in.end - start) / kChunk;
    const ScriptChunkSorter sort = script_chunk_sorter(in.chunkLevel);
    // Every token cut ahead is closed, as the tokens are made.
    if (in.batch.size() != kTokenBatch) in.batch.resize(kTokenBatch);
    Token* out = in.batch.data();
    // A chunk adds at most one token an open string or word brings in and one a byte after it.
    static_assert(kTokenBatch >= kChunk + 1);
    size_t count = 0;
    CutState cs;
    ScriptChunk cur, next;
    sort(bytes + start, cur);
    for (size_t k = 0; k + 1 < chunks; ++k) {
        // Room for every token the chunk may hold: a word or string from the chunk before and
        // one at each of its bytes.
        if (kTokenBatch - count < kChunk + 1) break;
        const size_t base = start + k * kChunk;
        assert(base + 2 * kChunk <= in.end);  // this chunk and the next, sorted
        sort(bytes + base + kChunk, next);
        const uint64_t slashNext = cur.slash >> 1 | next.slash << 63;
        const uint64_t starNext = cur.star >> 1 | next.star << 63;
        const uint64_t crLf = cur.cr & (cur.lf >> 1 | next.lf << 63);
        uint64_t masked = cs.carried;
        cs.carried = 0;
        int stop = 64;  // nothing from here on is cut ahead
        int p = 0;      // where the search for comments and strings goes on
        // The comment or string that runs on into this chunk.
        if (cs.region == IN_LINE_COMMENT) {
            int e = first_bit(cur.lf);
            if (e == 64) {
                cur = next;
                continue;
            }
            masked |= below_bit(e + 1);
            cs.region = IN_CODE;
            p = e + 1;
        } else if (cs.region == IN_BLOCK_COMMENT) {
            int j = first_bit(cur.star & slashNext & from_bit(cs.closeFrom));
            if (j == 64) {
                cs.closeFrom = 0;
                cur = next;
                continue;
            }
            // The compiler takes a slash right after the comment as it is.
            uint64_t slashAfter = j + 2 < 64 ? cur.slash >> (j + 2) : next.slash >> (j + 2 - 64);
            if (slashAfter & 1) break;
            masked |= below_bit(j + 2);
            if (j == 63) cs.carried = 1;
            cs.region = IN_CODE;
            p = j + 2;
        } else if (cs.region == IN_STRING) {
            int j = first_bit(cur.quote);
            if (cur.cr & below_bit(j)) break;  // the byte steps read a CR LF there as text mode does
            if (j == 64) {
                cur = next;
                continue;
            }
            Token& t = out[count++];
            t.text = std::string_view(text + cs.regionAt + 1, base + static_cast<size_t>(j) - cs.regionAt - 1);
            masked |= below_bit(j + 1);
            cs.region = IN_CODE;
            p = j + 1;
        }
        // The comments and strings that open in it; each takes two quotes of the chunk.
        uint64_t stringStarts = 0;
        int stringEnds[kChunk / 2];
        int strings = 0;
        for (uint64_t special = (cur.quote | cur.slash) & from_bit(p) & ~masked; special;) {
            int i = std::countr_zero(special);
            uint64_t bit = uint64_t{1} << i;
            if (cur.quote & bit) {
                int j = first_bit(cur.quote & from_bit(i + 1));
                if (cur.cr & from_bit(i + 1) & below_bit(j)) {
                    stop = i;
                    break;
                }
                stringStarts |= bit;
                if (j == 64) {
                    masked |= from_bit(i + 1);
                    cs.region = IN_STRING;
                    cs.regionAt = base + static_cast<size_t>(i);
                    break;
                }
                assert(strings < static_cast<int>(kChunk / 2));
                stringEnds[strings++] = j;
                masked |= span_bits(i + 1, j);
                special &= from_bit(j + 1);
            } else if (slashNext & bit) {
                int e = first_bit(cur.lf & from_bit(i + 1));
                if (e == 64) {
                    masked |= from_bit(i);
                    cs.region = IN_LINE_COMMENT;
                    cs.regionAt = base + static_cast<size_t>(i);
                    break;
                }
                masked |= span_bits(i, e);
                special &= from_bit(e + 1);
            } else if (starNext & bit) {
                int j = first_bit(cur.star & slashNext & from_bit(i + 2));
                if (j == 64) {
                    masked |= from_bit(i);
                    cs.region = IN_BLOCK_COMMENT;
                    cs.regionAt = base + static_cast<size_t>(i);
                    cs.closeFrom = i + 2 > 64 ? i + 2 - 64 : 0;
                    break;
                }
                uint64_t slashAfter = j + 2 < 64 ? cur.slash >> (j + 2) : next.slash >> (j + 2 - 64);
                if (slashAfter & 1) {
                    stop = i;
                    break;
                }
                masked |= from_bit(i) & below_bit(j + 2);
                if (j == 63) cs.carried = 1;
                special &= from_bit(j + 2);
            } else {
                stop = i;  // a slash that opens no comment
                break;
            }
        }
        // The tokens.
        const uint64_t words = cur.word & ~masked;
        const uint64_t open = cs.wordOpen ? 1 : 0;
        const uint64_t wordEnds = ~words & (words << 1 | open);
        const uint64_t unusual = ~masked & ~(cur.word | cur.blank | crLf | cur.delimiter | cur.quote);
        const int limit = std::min(stop, first_bit(unusual));
        // What may follow a word: a blank, a delimiter, a line comment.
        const uint64_t wordFollow = cur.blank | crLf | cur.delimiter | (cur.slash & slashNext);
        const uint64_t wordBytes = words & ~cur.number;  // those that make a word of a number
        uint64_t starts = ((words & ~(words << 1 | open)) | (cur.delimiter & ~masked) | stringStarts) &
                          below_bit(limit);
        if (cs.wordOpen) {
            int e = first_bit(wordEnds);
            if (base + static_cast<size_t>(e) - cs.wordAt >= kScriptWordMax) break;
            cs.wordIsWord |= (wordBytes & below_bit(e)) != 0;
            if (e == 64) {
                cur = next;
                continue;
            }
            if (!(wordFollow >> e & 1)) break;
            Token& t = out[count++];
            t.kind = cs.wordIsWord ? SCRIPT_WORD : SCRIPT_NUMBER;
            t.at = cs.wordAt;
            t.text = std::string_view(text + cs.wordAt, base + static_cast<size_t>(e) - cs.wordAt);
            cs.wordOpen = false;
        }
        bool full = false;
        int taken = 0;
        while (starts) {
            int i = std::countr_zero(starts);
            starts &= starts - 1;
            uint64_t bit = uint64_t{1} << i;
            size_t at = base + static_cast<size_t>(i);
            Token& t = out[count];
            t.at = at;
            if (cur.delimiter & bit) {
                t.kind = kDelimiterKinds.of[bytes[at]];
                t.text = std::string_view(text + at, 1);
                ++count;
            } else if (stringStarts & bit) {
                t.kind = SCRIPT_STRING;
                if (taken == strings) break;  // open to the next chunk: counted when it closes
                size_t to = base + static_cast<size_t>(stringEnds[taken++]);
                t.text = std::string_view(text + at + 1, to - at - 1);
                ++count;
            } else {
                // A word's first byte is no end of a word: the ends after it are those from it.
                const uint64_t from = kAll << i;
                if (!(wordEnds & from)) {
                    cs.wordOpen = true;
                    cs.wordAt = at;
                    cs.wordIsWord = (wordBytes & from) != 0;
                    break;
                }
                int e = std::countr_zero(wordEnds & from);
                if (!(wordFollow >> e & 1)) {
                    full = true;  // stops here
                    break;
                }
                t.kind = (wordBytes & from & ~(kAll << e)) ? SCRIPT_WORD : SCRIPT_NUMBER;
                t.text = std::string_view(text + at, static_cast<size_t>(e - i));
                ++count;
            }
        }
        assert(count <= kTokenBatch);
        if (full || limit < 64) break;
        cur = next;
    }
    // A word right before a line comment that runs to the end of what was sorted: the compiler
    // loses a word that the end of the input ends, and the comment may run to it.
    if (cs.region == IN_LINE_COMMENT && count > 0) {
        const Token& last = out[count - 1];
        if ((last.kind == SCRIPT_WORD || last.kind == SCRIPT_NUMBER) && token_end(last) == cs.regionAt) --count;
    }
    in.pos = count ? token_end(out[count - 1]) : start;
    return count;
}

// The same cut with the bit instructions of every processor that has AVX2 (a shift by a count in
// any register, a count of trailing zeros defined at zero): fewer steps a token.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
__attribute__((target("bmi,bmi2"))) size_t cut_batch_bmi(ScriptReader& in) { return cut_batch(in); }
#endif

}  // namespace

size_t cut_token_batch(ScriptReader& in) {
    assert(in.pushedCount == 0);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    if (in.chunkLevel >= CHUNKS_AVX2 && host_bit_instructions()) return cut_batch_bmi(in);
#endif
    return cut_batch(in);
}
