// The data image, read whole and checked: a header of three 16-bit little-endian words (code
// size, string pool size, index size), the command records, the string pool, the message index
// (one word per message number, 0xFFFF for none) and the message texts up to the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t IMAGE_HEADER_SIZE = 6;
constexpr std::uint16_t NO_MESSAGE = 0xFFFF;

// A fault of the file: what is wrong and the file offset where it shows.
struct Fault {
    std::uint64_t byte = 0;
    std::string what;
};

// command word = value | count << 12; flags bit 15 - i marks argument i as a reference. A count
// field wraps past 15 arguments, so a record is taken to be exactly as long as its field says.
struct CommandRecord {
    std::size_t offset = 0;  // from the start of the code block
    std::uint16_t value = 0;
    unsigned count = 0;
    std::uint16_t flags = 0;
};

struct PoolString {
    std::size_t offset = 0;  // from the start of the string pool
    std::size_t length = 0;  // without its NUL
};

struct Image {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::uint16_t code_size = 0;
    std::uint16_t pool_size = 0;
    std::uint16_t index_size = 0;
    std::size_t pool_at = 0;  // file offsets of the blocks
    std::size_t index_at = 0;
    std::size_t messages_at = 0;
    std::size_t messages_size = 0;
    std::vector<CommandRecord> commands;
    std::vector<PoolString> strings;
};

// Checks the bytes as an image and fills image; on the first fault fills fault and returns false.
// The image keeps pointing into bytes.
bool read_image(const unsigned char* bytes, std::size_t size, Image& image, Fault& fault);

std::uint16_t command_argument(const Image& image, const CommandRecord& record, unsigned i);
bool argument_is_reference(const CommandRecord& record, unsigned i);
// Flag bits for arguments the record does not hold (a wrapped count leaves them).
std::uint16_t stray_flags(const CommandRecord& record);

// The pool string that starts at offset, or nullptr.
const PoolString* pool_string_at(const Image& image, std::uint16_t offset);

unsigned message_count(const Image& image);
std::uint16_t message_offset(const Image& image, unsigned number);
// The text of a present message, without its NUL.
std::size_t message_length(const Image& image, unsigned number);
