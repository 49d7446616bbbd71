// The output of one line or box as it is made: bytes appended, room grown as needed.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

// The output of one line or box. It grows (and never shrinks) only when a box needs more room,
// so nothing is ever cut; its bytes may include NUL. They lie in `owned`, or in room that the
// output's buffer lends (see start_text).
struct TextBuffer {
    char* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    std::unique_ptr<char[]> owned;
    size_t ownedCapacity = 0;
};

// Makes room for `needed` bytes in `owned`, keeping the bytes so far.
void grow_text(TextBuffer& text, size_t needed);

inline void append_text(TextBuffer& text, const char* from, size_t count) {
    if (text.size + count > text.capacity) grow_text(text, text.size + count);
    std::memcpy(text.bytes + text.size, from, count);
    text.size += count;
}

inline void append_byte(TextBuffer& text, char byte) {
    if (text.size == text.capacity) grow_text(text, text.size + 1);
    text.bytes[text.size++] = byte;
}

inline void set_text(TextBuffer& text, const char* from, size_t count) {
    text.size = 0;
    append_text(text, from, count);
}
