#include "script_file_buffer.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "chaincheck_io.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

// The host's part: memory aligned to a large page and advised to be backed by them, or null
// where the host has no such advice (the caller then takes ordinary memory).
static char* large_page_memory(size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    void* bytes = nullptr;
    if (posix_memalign(&bytes, kLargePage, rounded) != 0) return nullptr;
    madvise(bytes, rounded, MADV_HUGEPAGE);  // only advice: without it the pages are ordinary
    return static_cast<char*>(bytes);
#else
    (void)size;
    return nullptr;
#endif
}

FileBuffer allocate_file_buffer(size_t size, bool largePages) {
    char* bytes = largePages && size >= kLargePage ? large_page_memory(size) : nullptr;
    if (!bytes) bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (!bytes) throw std::bad_alloc();
    return FileBuffer(bytes);
}

// As read_whole_file reads: sized once from the file's length, one byte more so that the end is
// seen by a read that gets nothing; a length that changes meanwhile only costs a growth.
bool read_file_buffer(const std::string& name, bool largePages, FileBuffer& data, size_t& size) {
    InputBlocks in;
    if (!open_blocks(in, name)) return false;
    std::error_code error;
    uintmax_t length = std::filesystem::file_size(name, error);
    size_t capacity = error ? kReadBlock : static_cast<size_t>(length) + 1;
    data = allocate_file_buffer(capacity, largePages);
    size = 0;
    for (;;) {
        if (size == capacity) {
            FileBuffer grown = allocate_file_buffer(2 * capacity, largePages);
            std::memcpy(grown.get(), data.get(), size);
            data = std::move(grown);
            capacity *= 2;
        }
        size_t got = read_block(in, reinterpret_cast<unsigned char*>(data.get() + size), capacity - size);
        if (got == 0) break;
        size += got;
    }
    bool ok = !in.failed;
    close_blocks(in);
    return ok;
}
