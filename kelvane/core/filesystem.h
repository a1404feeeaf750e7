// Folder and file services of the application shell, in the minimal form the core file code
// needs: folder creation, folder listing and file copying. Every path may hold path macros,
// and data names ("data/...") are looked up in the data folder (core/datafolder.h).
//
// These are stand-ins: the application shell's platform layer provides the full versions
// (with its known folders and permissions) and replaces this file when it lands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

struct FileTypeSet;

// Makes sure the folder exists, creating missing parent folders first. True when it existed
// (then *r_existed is set) or was created; false when a file is in the way or creation fails.
bool createDirectories(const char* p_folder, bool* r_existed = nullptr);

// Appends the folder's entries (files and sub-folders) whose names do not begin with '.' and
// whose extension matches the set (an empty set keeps all), as the folder, '/' and the name,
// sorted by name. The folder text is used as given (macros expanded only to enumerate).
// True when the folder could be enumerated.
bool listFolder(const char* p_folder, const FileTypeSet& p_types, std::vector<std::string>& r_entries);

// Copies a file, replacing an existing destination. True on success; a failed copy removes
// the partial destination.
bool copyFile(const char* p_source, const char* p_destination);

// The file's last-write time in nanoseconds since 1970, or 0 when it cannot be read. Two writes
// within one second still give different times on file systems that keep sub-second times.
uint64_t getFileModificationTime(const char* p_path);

// True when the path names an existing folder.
bool folderExists(const char* p_path);

}  // namespace orvo
