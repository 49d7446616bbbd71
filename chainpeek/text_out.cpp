/*
 * Turns Shift-JIS bytes into output on a PeekState, as plain text, as the inside of a JSON string
 * or as hex digits. The piece functions convert through a SjisCarry that the caller keeps for one
 * text, so a two-byte character split between two calls comes out whole. After the last piece the
 * matching end call writes a lead byte still held, and the whole-text functions do both steps with
 * a carry of their own.
 */
#include "text_out.h"

#include <string>

#include "console.h"

namespace {

// The converter's own \xNN marks hold a backslash, so they are escaped too: a stray byte shown as
// \x82 reaches the JSON as \\x82.
void put_json_escaped(PeekState& state, const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (char ch : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xE3 would be negative and pass for a control
        // character below 0x20.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
    put_bytes(state, out.data(), out.size());
}

}  // namespace

void put_text_piece(PeekState& state, SjisCarry& carry, const unsigned char* bytes, std::size_t n) {
    // The carry stays untouched here, so the end_text that follows adds nothing.
    if (state.form == Form::raw) {
        put_bytes(state, bytes, n);
        return;
    }
    std::string utf8;
    sjis_to_utf8(carry, bytes, n, utf8);
    put_bytes(state, utf8.data(), utf8.size());
}

void end_text(PeekState& state, SjisCarry& carry) {
    std::string utf8;
    sjis_finish(carry, utf8);
    put_bytes(state, utf8.data(), utf8.size());
}

void put_text(PeekState& state, const unsigned char* bytes, std::size_t n) {
    SjisCarry carry;
    put_text_piece(state, carry, bytes, n);
    end_text(state, carry);
}

void put_json_text_piece(PeekState& state, SjisCarry& carry, const unsigned char* bytes, std::size_t n) {
    std::string utf8;
    sjis_to_utf8(carry, bytes, n, utf8);
    put_json_escaped(state, utf8);
}

void end_json_text(PeekState& state, SjisCarry& carry) {
    std::string utf8;
    sjis_finish(carry, utf8);
    put_json_escaped(state, utf8);
}

void put_json_text(PeekState& state, const unsigned char* bytes, std::size_t n) {
    SjisCarry carry;
    put_str(state, "\"");
    put_json_text_piece(state, carry, bytes, n);
    end_json_text(state, carry);
    put_str(state, "\"");
}

void put_hex(PeekState& state, const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    // The size must be even: digits go in by pairs, so 256 input bytes fill it exactly and the
    // equality test below catches it.
    char pair[512];
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        pair[used++] = digits[bytes[i] >> 4];
        pair[used++] = digits[bytes[i] & 0xF];
        if (used == sizeof pair) {
            put_bytes(state, pair, used);
            used = 0;
        }
    }
    put_bytes(state, pair, used);
}
