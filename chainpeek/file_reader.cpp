/*
 * Reads a file front to back through one buffer: reader_peek refills it once it is used up and
 * hands out the unread bytes, and reader_skip moves past those the caller took. The two loops
 * built on that pair stop at a count of 0, which means end of file or a read error; reader.failed
 * tells them apart.
 */
#include "file_reader.h"

#include "console.h"
#include "file_identity.h"

// A directory is refused here: some hosts open one and fail on reading, others fail at once.
bool open_reader(PeekState& state, FileReader& reader) {
    reader = FileReader{};
    if (!is_directory(state.file_name)) reader.file = std::fopen(state.file_name, "rb");
    if (!reader.file) {
        report_file(state, "cannot be opened");
        return false;
    }
    // Chunks go straight into our own buffer.
    std::setvbuf(reader.file, nullptr, _IONBF, 0);
    reader.buffer.resize(READ_BUFFER_SIZE);
    return true;
}

void close_reader(FileReader& reader) {
    if (reader.file) std::fclose(reader.file);
    reader.file = nullptr;
}

const unsigned char* reader_peek(PeekState& state, FileReader& reader, std::size_t& n) {
    if (reader.at == reader.length && !reader.failed && reader.file) {
        reader.at = 0;
        reader.length = std::fread(reader.buffer.data(), 1, reader.buffer.size(), reader.file);
        // Bytes read before the error are dropped, and failed stops further reads, so the error is
        // reported once.
        if (std::ferror(reader.file)) {
            reader.failed = true;
            reader.length = 0;
            report(state, reader.position, "the file cannot be read");
        }
    }
    n = reader.length - reader.at;
    return reader.buffer.data() + reader.at;
}

// n must not exceed the count from reader_peek: with at beyond length, the refill test would not
// match and length - at would wrap.
void reader_skip(FileReader& reader, std::size_t n) {
    reader.at += n;
    reader.position += n;
}

std::uint64_t reader_skip_over(PeekState& state, FileReader& reader, std::uint64_t n) {
    std::uint64_t skipped = 0;
    while (skipped < n) {
        std::size_t have = 0;
        reader_peek(state, reader, have);
        if (have == 0) break;
        // With full reads, skipping 70000 bytes from the start takes 65536, then 4464 of the next
        // chunk.
        std::size_t step = n - skipped < have ? static_cast<std::size_t>(n - skipped) : have;
        reader_skip(reader, step);
        skipped += step;
    }
    return skipped;
}

bool read_whole_file(PeekState& state, std::vector<unsigned char>& bytes) {
    FileReader reader;
    if (!open_reader(state, reader)) return false;
    bytes.clear();
    for (;;) {
        std::size_t n = 0;
        const unsigned char* piece = reader_peek(state, reader, n);
        if (n == 0) break;
        bytes.insert(bytes.end(), piece, piece + n);
        reader_skip(reader, n);
    }
    close_reader(reader);
    return !reader.failed;
}
