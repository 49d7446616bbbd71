// A file's bytes seen in place, mapped from the system's file cache instead of read: a script is
// held whole while it is checked, and mapping spares both the copy and the fresh pages a copy
// needs (on a large script those cost more than the rest of the check). Only a regular file of
// at least one byte is mapped; for anything else the caller reads the file as before.
#pragma once

#include <cstddef>
#include <string>

struct FileMapping {
    const char* data = nullptr;
    size_t size = 0;
    FileMapping() = default;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;
    ~FileMapping();
};

// Maps the whole file, read only; false (mapping nothing) when it is not a regular file, is
// empty, or cannot be opened or mapped.
bool map_file(const std::string& name, FileMapping& mapping);
// Unmaps it; the destructor does the same.
void unmap_file(FileMapping& mapping);
