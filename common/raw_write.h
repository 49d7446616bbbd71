// Writing a whole block straight to a stream's descriptor (write on POSIX, _write on Windows),
// past the stream's buffer. The stream must have been flushed first.
#pragma once

#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

// All of the bytes, or false: a short write is continued, an interrupted one retried.
inline bool raw_write_all(std::FILE* file, const void* data, std::size_t n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
#ifdef _WIN32
    int fd = _fileno(file);
    while (n > 0) {
        unsigned piece = n < (1u << 30) ? static_cast<unsigned>(n) : 1u << 30;
        int done = _write(fd, bytes, piece);
        if (done <= 0) return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
    }
#else
    int fd = fileno(file);
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
    }
#endif
    return true;
}
