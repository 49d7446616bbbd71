#include "file_buffer.h"

#include <new>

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
