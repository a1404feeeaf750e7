// Folder and file services: folder creation, existence, size and time queries, folder
// listing, copying and deleting, C streams on paths and running a program. Paths are UTF-8
// with '/' separators. Except for createFolder and openFileUtf8, which take the path as it
// stands, every path may hold path macros; the read-only services and copyFile also look data
// names ("data/...") up in the data folder (core/datafolder.h). Failures answer false, 0 or
// null and log nothing. The dialogs and opening with the desktop are in gui/shell.h, the
// known and service folders in core/knownfolders.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvo {

struct FileTypeSet;

// Makes sure the folder exists, creating missing parent folders first. True when it existed
// (then *r_existed is set) or was created; false when a file is in the way or creation fails.
bool createDirectories(const char* p_folder, bool* r_existed = nullptr);

// Appends the folder's entries (files and sub-folders) whose names do not begin with '.' and
// whose extension matches the set (an empty set keeps all), as the folder, '/' and the name,
// sorted by the bytes of the names (so "B" before "a", and UTF-8 names after ASCII ones,
// whatever the locale). The folder text is used as given (macros expanded only to enumerate).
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

// Creates one folder (its parent must exist). True when it was created or a folder is already
// there; false when a file is in the way or creation fails.
bool createFolder(const char* p_path);

// The file's size in bytes; 0 when it cannot be read.
uint64_t getFileSize(const char* p_path);

// Deletes one file (a symbolic link is deleted itself, not what it points to). False for a
// null or empty path, a folder, or when the system refuses.
bool deleteFile(const char* p_path);

// Deletes a file or a folder with everything in it, without asking. Symbolic links are never
// followed: a link, at the top or inside, is removed as a link and what it points to stays.
// Entries that cannot be deleted are left and the rest still goes; false then, and for a null
// or empty path, "/", "." or "..".
bool deleteTree(const char* p_path);

// Starts the program (a path, or a name looked up in PATH) with the arguments as its own
// argument list, never through a shell, and waits until it ends. True when it could be
// started, whatever its exit status.
bool runProgramAndWait(const char* p_program, const std::vector<std::string>& p_arguments);

// A C stream on the path with the fopen mode; null when either is null or opening fails.
FILE* openFileUtf8(const char* p_path, const char* p_mode);

}  // namespace orvo
