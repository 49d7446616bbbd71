#include "file_map.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

FileMapping::~FileMapping() { unmap_file(*this); }

// Asked before opening: opening a pipe or a device may wait for, or take, bytes that the read
// which follows then misses.
static bool regular_file(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(name, error);
}

#ifdef _WIN32

// The view keeps the file's section alive once made, so both handles close at once. While the
// view exists, the system refuses to cut the file shorter.
bool map_file(const std::string& name, FileMapping& mapping) {
    unmap_file(mapping);
    if (!regular_file(name)) return false;
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
              static_cast<uint64_t>(length.QuadPart) <= SIZE_MAX;
    HANDLE section = ok ? CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr) : nullptr;
    const void* view = section ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (section) CloseHandle(section);
    CloseHandle(file);
    if (!view) return false;
    mapping.data = static_cast<const char*>(view);
    mapping.size = static_cast<size_t>(length.QuadPart);
    return true;
}

void unmap_file(FileMapping& mapping) {
    if (mapping.data) UnmapViewOfFile(mapping.data);
    mapping.data = nullptr;
    mapping.size = 0;
}

#else

// The mapping outlives the descriptor. Its pages are mapped as they are first read, several to
// a fault (asking for them all at once measured slower).
bool map_file(const std::string& name, FileMapping& mapping) {
    unmap_file(mapping);
    if (!regular_file(name)) return false;
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              static_cast<uint64_t>(info.st_size) <= SIZE_MAX;
    void* view = ok ? mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (view == MAP_FAILED) return false;
    mapping.data = static_cast<const char*>(view);
    mapping.size = static_cast<size_t>(info.st_size);
    return true;
}

void unmap_file(FileMapping& mapping) {
    if (mapping.data) munmap(const_cast<char*>(mapping.data), mapping.size);
    mapping.data = nullptr;
    mapping.size = 0;
}

#endif
