#include "image_listing.h"

#include <vector>

#include "console.h"
#include "text_out.h"

namespace {

constexpr unsigned NO_FIRST = ~0u;

const unsigned char* pool_text(const Image& image, const PoolString& s) {
    return image.bytes + image.pool_at + s.offset;
}

const unsigned char* message_text(const Image& image, unsigned number) {
    return image.bytes + image.messages_at + message_offset(image, number);
}

void put_quoted(PeekState& state, const unsigned char* bytes, std::size_t n) {
    put_str(state, "\"");
    put_text(state, bytes, n);
    put_str(state, "\"");
}

// The length of a text cut to at most GUESS_BYTES, never between a lead byte and its trail.
std::size_t cut_length(const unsigned char* bytes, std::size_t n) {
    std::size_t at = 0;
    while (at < n) {
        std::size_t step = sjis_is_lead(bytes[at]) && at + 1 < n ? 2 : 1;
        if (at + step > GUESS_BYTES) break;
        at += step;
    }
    return at;
}

// A reference argument is its number behind %; any other argument that is the offset of a pool
// string may be one, or only a number that happens to equal it (a FADE_IN(30) beside the string
// at 30): the string is shown as a guess, cut short, so that many such arguments stay readable.
void list_argument(PeekState& state, const Image& image, const CommandRecord& record, unsigned i) {
    std::uint16_t word = command_argument(image, record, i);
    if (argument_is_reference(record, i)) {
        put_fmt(state, "%%%u", word);
        return;
    }
    put_fmt(state, "%u", word);
    if (const PoolString* s = pool_string_at(image, word)) {
        const unsigned char* text = pool_text(image, *s);
        std::size_t shown = cut_length(text, s->length);
        put_str(state, " (perhaps ");
        put_quoted(state, text, shown);
        put_str(state, shown < s->length ? "...)" : ")");
    }
}

// The message that first holds each text offset: a text that several entries share is given
// with the first of them only.
std::vector<unsigned> first_messages(const Image& image) {
    std::vector<unsigned> first(NO_MESSAGE, NO_FIRST);
    for (unsigned n = 0; n < message_count(image); ++n) {
        std::uint16_t offset = message_offset(image, n);
        if (offset != NO_MESSAGE && first[offset] == NO_FIRST) first[offset] = n;
    }
    return first;
}

void list_command(PeekState& state, const Image& image, const CommandRecord& record) {
    put_fmt(state, "%5zu: command %u, %u argument%s", record.offset, record.value, record.count,
            record.count == 1 ? "" : "s");
    for (unsigned i = 0; i < record.count; ++i) {
        put_str(state, i ? ", " : ": ");
        list_argument(state, image, record, i);
    }
    // Left by a command whose count field wrapped: the game cannot see them either.
    if (std::uint16_t stray = stray_flags(record))
        put_fmt(state, " (flags 0x%04x beyond the argument count)", stray);
    put_str(state, "\n");
}

void list_message(PeekState& state, const Image& image, const std::vector<unsigned>& first,
                  unsigned number) {
    std::uint16_t offset = message_offset(image, number);
    if (offset == NO_MESSAGE) {
        put_fmt(state, "%5u: none\n", number);
        return;
    }
    if (first[offset] != number) {
        put_fmt(state, "%5u: at %u, as message %u\n", number, offset, first[offset]);
        return;
    }
    put_fmt(state, "%5u: at %u ", number, offset);
    put_quoted(state, message_text(image, number), message_length(image, number));
    put_str(state, "\n");
}

void put_text_item(PeekState& state, const unsigned char* bytes, std::size_t n) {
    put_str(state, ", \"text\": ");
    put_json_text(state, bytes, n);
    put_str(state, ", \"hex\": \"");
    put_hex(state, bytes, n);
    put_str(state, "\"}");
}

// Items of a JSON array one a line; the array closes on a line of its own unless empty.
void open_item(PeekState& state, bool first) {
    put_str(state, first ? "\n    " : ",\n    ");
}

void close_array(PeekState& state, bool empty, const char* after) {
    put_str(state, empty ? "]" : "\n  ]");
    put_str(state, after);
}

void json_command(PeekState& state, const Image& image, const CommandRecord& record) {
    put_fmt(state, "{\"offset\": %zu, \"command\": %u, \"args\": [", record.offset, record.value);
    for (unsigned i = 0; i < record.count; ++i)
        put_fmt(state, "%s%u", i ? ", " : "", command_argument(image, record, i));
    put_str(state, "], \"references\": [");
    for (unsigned i = 0; i < record.count; ++i)
        put_fmt(state, "%s%s", i ? ", " : "", argument_is_reference(record, i) ? "true" : "false");
    put_str(state, "]}");
}

}  // namespace

void list_image(PeekState& state, const Image& image) {
    put_fmt(state, "code size %u, pool size %u, index size %u\n", image.code_size, image.pool_size,
            image.index_size);
    put_str(state, "\ncommands\n");
    for (const CommandRecord& record : image.commands) list_command(state, image, record);
    put_str(state, "\nstrings\n");
    for (const PoolString& s : image.strings) {
        put_fmt(state, "%5zu: ", s.offset);
        put_quoted(state, pool_text(image, s), s.length);
        put_str(state, "\n");
    }
    put_str(state, "\nmessages\n");
    std::vector<unsigned> first = first_messages(image);
    for (unsigned n = 0; n < message_count(image); ++n) list_message(state, image, first, n);
}

void image_json(PeekState& state, const Image& image) {
    put_fmt(state, "{\n  \"code_size\": %u,\n  \"pool_size\": %u,\n  \"index_size\": %u,\n",
            image.code_size, image.pool_size, image.index_size);
    put_str(state, "  \"commands\": [");
    for (const CommandRecord& record : image.commands) {
        open_item(state, &record == &image.commands.front());
        json_command(state, image, record);
    }
    close_array(state, image.commands.empty(), ",\n  \"strings\": [");
    for (const PoolString& s : image.strings) {
        open_item(state, &s == &image.strings.front());
        put_fmt(state, "{\"offset\": %zu", s.offset);
        put_text_item(state, pool_text(image, s), s.length);
    }
    close_array(state, image.strings.empty(), ",\n  \"messages\": [");
    std::vector<unsigned> first = first_messages(image);
    bool none = true;
    for (unsigned n = 0; n < message_count(image); ++n) {
        std::uint16_t offset = message_offset(image, n);
        if (offset == NO_MESSAGE) continue;
        open_item(state, none);
        none = false;
        put_fmt(state, "{\"number\": %u, \"offset\": %u", n, offset);
        if (first[offset] == n)
            put_text_item(state, message_text(image, n), message_length(image, n));
        else
            put_fmt(state, ", \"same_as\": %u}", first[offset]);
    }
    close_array(state, none, "\n}\n");
}
