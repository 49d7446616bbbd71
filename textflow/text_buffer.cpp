// Room for a text buffer's bytes.
#include <cstring>
#include <utility>

#include "text_buffer.h"

void grow_text(TextBuffer& text, size_t needed) {
    if (text.bytes != text.owned.get() && text.ownedCapacity >= needed) {
        // Out of lent room: the bytes so far move to the own buffer, which has room enough.
        std::memcpy(text.owned.get(), text.bytes, text.size);
    } else {
        size_t capacity = text.ownedCapacity < 256 ? 256 : text.ownedCapacity;
        while (capacity < needed) capacity *= 2;
        std::unique_ptr<char[]> bytes(new char[capacity]);
        if (text.size > 0) std::memcpy(bytes.get(), text.bytes, text.size);
        text.owned = std::move(bytes);
        text.ownedCapacity = capacity;
    }
    text.bytes = text.owned.get();
    text.capacity = text.ownedCapacity;
}
