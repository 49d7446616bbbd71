/*
 * Turns the raw bytes of a data image into an Image whose offsets the lookup functions can follow
 * without checking bounds again. read_image runs four checks in order: blocks, command records,
 * pool strings, messages. The later ones rely on the block positions set by the first, and the
 * first fault ends the chain. The lookups read through the Image's pointer into the caller's
 * buffer, so that buffer must outlive the Image, and they hold only after a successful read.
 */
#include "image_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// Low byte first: 12 00 gives 18. Nothing is checked here, so the caller must know that at + 1 is
// inside the buffer.
std::uint16_t word_at(const unsigned char* bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Returns false so that a check can record its fault and leave in one statement.
bool fail(Fault& fault, std::uint64_t byte, std::string what) {
    fault.byte = byte;
    fault.what = std::move(what);
    return false;
}

std::string str(std::size_t n) {
    return std::to_string(n);
}

// Each block must lie wholly in the file; the message block is whatever follows the index.
bool check_blocks(Image& im, Fault& fault) {
    if (im.size < IMAGE_HEADER_SIZE)
        return fail(fault, im.size, "the file ends inside the 6-byte header of a data image");
    im.code_size = word_at(im.bytes, 0);
    im.pool_size = word_at(im.bytes, 2);
    im.index_size = word_at(im.bytes, 4);
    // message_count halves this size, so an odd byte would otherwise be dropped silently.
    if (im.index_size % 2)
        return fail(fault, 4, "the index size " + str(im.index_size) +
                                  " is odd; the message index has one 2-byte word a message");
    // The sums are made in size_t: three sizes of up to 65535 and the header can pass 16 bits.
    im.pool_at = IMAGE_HEADER_SIZE + im.code_size;
    im.index_at = im.pool_at + im.pool_size;
    im.messages_at = im.index_at + im.index_size;
    const struct {
        std::size_t end;
        const char* name;
        std::size_t start;
        std::size_t length;
    } blocks[] = {{im.pool_at, "code block", IMAGE_HEADER_SIZE, im.code_size},
                  {im.index_at, "string pool", im.pool_at, im.pool_size},
                  {im.messages_at, "message index", im.index_at, im.index_size}};
    // Tested in file order, so the fault names the first block that is cut. Once all pass,
    // messages_at is at most the file size and the subtraction below can't wrap.
    for (const auto& block : blocks) {
        if (block.end > im.size)
            return fail(fault, im.size,
                        std::string("the file ends inside the ") + block.name + ", which the header makes " +
                            str(block.length) + " bytes long from byte " + str(block.start));
    }
    im.messages_size = im.size - im.messages_at;
    return true;
}

bool read_commands(Image& im, Fault& fault) {
    std::size_t at = 0;
    while (at < im.code_size) {
        std::size_t left = im.code_size - at;
        // The count sits in the record's first word, so the two fixed words must be present before
        // the length can be worked out.
        if (left < 4)
            return fail(fault, IMAGE_HEADER_SIZE + at,
                        "the record at code offset " + str(at) + " needs at least 4 bytes, the code block has " +
                            str(left) + " left");
        CommandRecord record;
        record.offset = at;
        std::uint16_t command_word = word_at(im.bytes, IMAGE_HEADER_SIZE + at);
        record.value = command_word & 0x0FFF;
        record.count = command_word >> 12;
        record.flags = word_at(im.bytes, IMAGE_HEADER_SIZE + at + 2);
        // From 4 bytes with no arguments to 34 with 15. It is never 0, so the loop always
        // advances, and the test against left keeps at from passing code_size.
        std::size_t length = 4 + 2 * record.count;
        if (length > left)
            return fail(fault, IMAGE_HEADER_SIZE + at,
                        "the record at code offset " + str(at) + " has " + str(record.count) +
                            " arguments and needs " + str(length) + " bytes, the code block has " +
                            str(left) + " left");
        im.commands.push_back(record);
        at += length;
    }
    return true;
}

bool read_pool(Image& im, Fault& fault) {
    const unsigned char* pool = im.bytes + im.pool_at;
    std::size_t at = 0;
    while (at < im.pool_size) {
        // The search stops at the pool's end, so a NUL in the index that follows can't close a
        // pool string.
        const void* nul = std::memchr(pool + at, 0, im.pool_size - at);
        if (!nul)
            return fail(fault, im.pool_at + at,
                        "the string at pool offset " + str(at) + " runs to the end of the pool without a NUL");
        std::size_t end = static_cast<const unsigned char*>(nul) - pool;
        // Strings go in by rising offset, the order that the binary search in pool_string_at
        // needs. Two NULs in a row give a string of length 0.
        im.strings.push_back(PoolString{at, end - at});
        at = end + 1;
    }
    return true;
}

bool read_messages(Image& im, Fault& fault) {
    for (unsigned n = 0; n < message_count(im); ++n) {
        std::uint16_t offset = message_offset(im, n);
        // An offset may point into the middle of a text; it need only lie inside the block.
        if (offset != NO_MESSAGE && offset >= im.messages_size)
            return fail(fault, im.index_at + 2 * n,
                        "message " + str(n) + " has the offset " + str(offset) +
                            ", past the message block of " + str(im.messages_size) + " bytes");
    }
    // A NUL as the last byte is enough for message_length to find an end from any offset accepted
    // above.
    if (im.messages_size && im.bytes[im.size - 1] != 0) {
        // Walks back to the byte after the previous NUL, or to the block's start. For "Yes", NUL,
        // "No" it goes from 5 to 4, where "No" begins.
        std::size_t start = im.messages_size - 1;
        while (start > 0 && im.bytes[im.messages_at + start - 1] != 0) --start;
        return fail(fault, im.messages_at + start,
                    "the text at message offset " + str(start) + " runs to the end of the file without a NUL");
    }
    return true;
}

}  // namespace

bool read_image(const unsigned char* bytes, std::size_t size, Image& image, Fault& fault) {
    // Clears what an earlier read left, since the checks append to the vectors. After a failure
    // the image stays partly filled.
    image = Image{};
    image.bytes = bytes;
    image.size = size;
    return check_blocks(image, fault) && read_commands(image, fault) && read_pool(image, fault) &&
           read_messages(image, fault);
}

// The 4 skips the command word and the flags; i must be below record.count.
std::uint16_t command_argument(const Image& image, const CommandRecord& record, unsigned i) {
    return word_at(image.bytes, IMAGE_HEADER_SIZE + record.offset + 4 + 2 * i);
}

bool argument_is_reference(const CommandRecord& record, unsigned i) {
    return record.flags & (0x8000u >> i);
}

std::uint16_t stray_flags(const CommandRecord& record) {
    // The top count bits belong to held arguments. With count 1 held is 0x8000, so flags 0x1000
    // come back whole; with count 0 every set flag is stray.
    std::uint16_t held = static_cast<std::uint16_t>(~(0xFFFFu >> record.count));
    return static_cast<std::uint16_t>(record.flags & ~held);
}

const PoolString* pool_string_at(const Image& image, std::uint16_t offset) {
    // Finds the first string at or after offset; one that starts later means offset lies inside a
    // string, which gives nullptr. The pointer returned goes into image.strings and lasts only
    // while that vector is unchanged.
    auto it = std::lower_bound(image.strings.begin(), image.strings.end(), offset,
                               [](const PoolString& s, std::size_t o) { return s.offset < o; });
    return it != image.strings.end() && it->offset == offset ? &*it : nullptr;
}

unsigned message_count(const Image& image) {
    return image.index_size / 2;
}

std::uint16_t message_offset(const Image& image, unsigned number) {
    return word_at(image.bytes, image.index_at + 2 * number);
}

// The number must be below message_count and its offset not NO_MESSAGE, which would put text
// outside the block. Counting starts at the offset, so an entry into the middle of a text gives
// the length of the rest.
std::size_t message_length(const Image& image, unsigned number) {
    std::size_t offset = message_offset(image, number);
    const unsigned char* text = image.bytes + image.messages_at + offset;
    const void* nul = std::memchr(text, 0, image.messages_size - offset);
    return static_cast<const unsigned char*>(nul) - text;  // read_image saw the NUL
}
