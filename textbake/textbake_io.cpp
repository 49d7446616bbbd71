#include "textbake_io.h"

#include <filesystem>
#include <system_error>

#include "console_text.h"
#include "raw_write.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// A directory is refused here: some hosts open one and fail on reading, others fail at once.
std::FILE* open_source(const char* name) {
    std::FILE* file = is_directory(name) ? nullptr : std::fopen(name, "rb");
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

void close_source(std::FILE* file) {
    if (file) std::fclose(file);
}

ReadResult read_chunk(std::FILE* file, unsigned char* buf, std::size_t cap, std::size_t& n) {
    n = std::fread(buf, 1, cap, file);
    if (std::ferror(file)) return ReadResult::error;
    return n == 0 ? ReadResult::end : ReadResult::data;
}

std::FILE* create_table(const char* name) {
    return std::fopen(name, "wb");
}

// "r+b" keeps the file's bytes and needs it to exist and to be readable as well; the caller
// creates it the usual way otherwise.
std::FILE* open_table_in_place(const char* name) {
    return std::fopen(name, "r+b");
}

bool is_regular_file(const char* name) {
    std::error_code error;
    return fs::is_regular_file(name, error);
}

static void report_write_failure(BakeState& state) {
    if (!state.write_failed && !state.quiet_writes) console_puts(state.console, "CAN NOT WRITE FILE!!\n");
    state.write_failed = true;
}

// The descriptor is moved (and emptied) directly: the stream has been flushed and buffers nothing.
static bool rewind_raw(std::FILE* file, bool empty) {
#ifdef _WIN32
    int fd = _fileno(file);
    return (!empty || _chsize(fd, 0) == 0) && _lseeki64(fd, 0, SEEK_SET) == 0;
#else
    int fd = fileno(file);
    return (!empty || ftruncate(fd, 0) == 0) && lseek(fd, 0, SEEK_SET) == 0;
#endif
}

void rewind_table(BakeState& state, bool empty) {
    if (std::fflush(state.table) != 0 || !rewind_raw(state.table, empty)) report_write_failure(state);
}

// The descriptor's place is the stream's once the stream has been flushed.
static bool cut_raw(std::FILE* file) {
#ifdef _WIN32
    int fd = _fileno(file);
    __int64 end = _lseeki64(fd, 0, SEEK_CUR);
    return end >= 0 && _chsize_s(fd, end) == 0;
#else
    int fd = fileno(file);
    off_t end = lseek(fd, 0, SEEK_CUR);
    return end >= 0 && ftruncate(fd, end) == 0;
#endif
}

void cut_table_here(BakeState& state) {
    if (std::fflush(state.table) != 0 || !cut_raw(state.table)) report_write_failure(state);
}

// A block goes straight to the descriptor, once whatever the stream holds has gone ahead of it:
// the stream's small buffer would split it into a write that fills the buffer and one for the
// rest. Small writes stay buffered.
void write_table(BakeState& state, const unsigned char* bytes, std::size_t n) {
    if (state.write_failed || n == 0) return;
    bool written = n < RAW_WRITE_MIN ? std::fwrite(bytes, 1, n, state.table) == n
                                     : std::fflush(state.table) == 0 && raw_write_all(state.table, bytes, n);
    if (!written) report_write_failure(state);
}

void close_table(BakeState& state) {
    if (!state.table) return;
    if (std::fclose(state.table) != 0) report_write_failure(state);
    state.table = nullptr;
}
