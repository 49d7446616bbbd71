// The host layer (host.cpp): everything in which Linux and Windows differ, but the buffered
// streams of source_io.h.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "file_identity.h"  // same_file, is_directory: the guards every program shares

struct InFile;

// Opens the file for writing without emptying it, creating it if missing, and waits for its
// exclusive lock, which the system drops when the file is closed or the process ends.
std::FILE* open_locked(const char* name);
bool truncate_to_empty(std::FILE* fp);

// Memory for the stores that grow all through a run (scopes and names, the token recording), in
// blocks of kLargeBlockSize bytes. Where the host can, they are backed by large pages: the first
// touch of each ordinary page is a fault, and over megabytes those faults cost more than the
// work done in the pages. nullptr when there is no memory.
constexpr size_t kLargeBlockSize = size_t{1} << 21;
void* large_block_new();
void large_block_free(void* block);

// What a file is on disk at one moment: its identity, kind, length and times, so that a later
// look can tell whether it still is the same file holding the same bytes, as far as the host
// keeps track.
struct FileStamp {
    bool regular = false;  // a plain file on disk, not a device, pipe or folder
    unsigned long long size = 0;
    long long modified = 0;  // last write, in the host's finest unit
    long long changed = 0;   // last change of contents or attributes
    unsigned long long device = 0;
    unsigned long long index = 0;  // the file's number on its device
};

bool same_stamp(const FileStamp& a, const FileStamp& b);
bool same_identity(const FileStamp& a, const FileStamp& b);
// The stamp of the open file; false when the host cannot tell.
bool in_stamp(const InFile& in, FileStamp& stamp);
// The stamp of the file of that name; false when there is none or the host cannot tell.
bool file_stamp(const char* name, FileStamp& stamp);

// Opens the file read-only and takes its length; false when it cannot be opened.
bool file_length(const char* name, unsigned long long& length);
// The value of an environment variable, or nullptr when it is unset or empty.
const char* environment_value(const char* name);
// The file name inside the folder.
std::string name_in_folder(const char* folder, const char* name);
// The name made absolute against the current directory, without resolving links; false when
// the current directory cannot be had.
bool absolute_name(const char* name, std::string& out);
