// The host layer: what differs between Linux and Windows, each in one small function with both
// hosts' code. Locks on the working files, large blocks of memory, file stamps, and names of
// files and folders.
#include "scriptpack_host.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "source_io.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

// Opens the file for writing without emptying it, creating it if missing, and waits for its
// exclusive lock. The system drops the lock when the file is closed or the process ends.
#ifdef _WIN32
// A Windows lock also bars the holder's other handles from the locked bytes, so the lock is on
// one byte far beyond any content: the run may still read the file (an include of it).
std::FILE* open_locked(const char* name) {
    int fd = -1;
    if (_sopen_s(&fd, name, _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return nullptr;
    OVERLAPPED beyondContent{};
    beyondContent.OffsetHigh = 0x40000000;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    std::FILE* fp = nullptr;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &beyondContent))
        fp = _fdopen(fd, "wb");
    if (!fp) _close(fd);
    return fp;
}

bool truncate_to_empty(std::FILE* fp) { return _chsize_s(_fileno(fp), 0) == 0; }
#else
// flock, not fcntl: an fcntl lock would end as soon as the run closes any other descriptor of
// the same file, such as one that read it as an include.
std::FILE* open_locked(const char* name) {
    int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int locked;
    do locked = flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    std::FILE* fp = locked == 0 ? fdopen(fd, "wb") : nullptr;
    if (!fp) close(fd);
    return fp;
}

bool truncate_to_empty(std::FILE* fp) { return ftruncate(fileno(fp), 0) == 0; }
#endif

#ifdef _WIN32
void* large_block_new() {
    return VirtualAlloc(nullptr, kLargeBlockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void large_block_free(void* block) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
#else
// Mapped at a multiple of its size, as a large page must be, and marked for large pages where
// the host knows of them; the rest of the mapping is given back.
void* large_block_new() {
    size_t span = 2 * kLargeBlockSize;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t block = (start + kLargeBlockSize - 1) & ~static_cast<uintptr_t>(kLargeBlockSize - 1);
    if (block > start) munmap(mapped, block - start);
    uintptr_t end = block + kLargeBlockSize;
    if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(block), kLargeBlockSize, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(block);
}

void large_block_free(void* block) {
    if (block) munmap(block, kLargeBlockSize);
}
#endif

bool same_identity(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.index == b.index;
}

bool same_stamp(const FileStamp& a, const FileStamp& b) {
    return same_identity(a, b) && a.regular == b.regular && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

#ifdef _WIN32
namespace {

long long filetime_value(const LARGE_INTEGER& t) { return t.QuadPart; }

bool handle_stamp(HANDLE handle, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    stamp.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    stamp.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stamp.modified = filetime_value(basic.LastWriteTime);
    stamp.changed = filetime_value(basic.ChangeTime);
    stamp.device = info.dwVolumeSerialNumber;
    stamp.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace

bool in_stamp(const InFile& in, FileStamp& stamp) {
    if (!in.fp) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in.fp)));
    return handle != INVALID_HANDLE_VALUE && handle_stamp(handle, stamp);
}

bool file_stamp(const char* name, FileStamp& stamp) {
    HANDLE handle = CreateFileA(name, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool ok = handle_stamp(handle, stamp);
    CloseHandle(handle);
    return ok;
}
#else
namespace {

long long time_value(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void status_stamp(const struct stat& info, FileStamp& stamp) {
    stamp.regular = S_ISREG(info.st_mode);
    stamp.size = static_cast<unsigned long long>(info.st_size);
    stamp.modified = time_value(info.st_mtim);
    stamp.changed = time_value(info.st_ctim);
    stamp.device = static_cast<unsigned long long>(info.st_dev);
    stamp.index = static_cast<unsigned long long>(info.st_ino);
}

}  // namespace

bool in_stamp(const InFile& in, FileStamp& stamp) {
    struct stat info;
    if (!in.fp || fstat(fileno(in.fp), &info) != 0) return false;
    status_stamp(info, stamp);
    return true;
}

bool file_stamp(const char* name, FileStamp& stamp) {
    struct stat info;
    if (stat(name, &info) != 0) return false;
    status_stamp(info, stamp);
    return true;
}
#endif

bool file_length(const char* name, unsigned long long& length) {
    std::FILE* fp = std::fopen(name, "rb");
    if (!fp) return false;
    std::error_code ec;
    auto size = std::filesystem::file_size(name, ec);
    std::fclose(fp);
    if (ec) return false;
    length = size;
    return true;
}

const char* environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] ? value : nullptr;
}

// Joined with "/", which both hosts accept, so that a report shows the same name on both.
std::string name_in_folder(const char* folder, const char* name) {
    std::string path = folder;
    char last = path.empty() ? '/' : path.back();
#ifdef _WIN32
    bool separated = last == '/' || last == '\\';
#else
    bool separated = last == '/';
#endif
    if (!separated) path += '/';
    return path + name;
}

bool absolute_name(const char* name, std::string& out) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(name, ec);
    if (ec) return false;
    out = path.string();
    return true;
}
