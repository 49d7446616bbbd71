// The memory a whole file is read into. A file of megabytes is read into fresh pages, and the
// system's work on each fresh page (a fault, a page of zeros) costs more than the read itself;
// where the host can back the buffer with large pages, it does that work a few times instead of
// thousands.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct BufferFree {
    void operator()(char* bytes) const { std::free(bytes); }
};
using FileBuffer = std::unique_ptr<char[], BufferFree>;

// Buffers of at least this many bytes are asked to be backed by large pages.
constexpr size_t kLargePage = size_t{2} << 20;

// `size` bytes (at least one), not zeroed; with `largePages`, backed by large pages where the
// host has them and the size is worth it.
FileBuffer allocate_file_buffer(size_t size, bool largePages);
