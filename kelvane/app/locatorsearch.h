// The resource locator's folder search: for every missing local file without a replacement,
// the chosen folder joined with the stored path's relative tail, then with the file name, then
// every folder below it; then the same beside the scene. A name met more than once marks the entry "duplicates found" and
// leaves it without a replacement, so the user picks the file by hand.
//
// Only regular files count as candidates, and a walk enters no folder twice (folders are told
// apart by device and inode), so links that loop back end the walk instead of recursing
// forever.
#pragma once

#include <string>
#include <vector>

#include "core/missingfiles.h"

namespace orvo {

// The stored path without its longest prefix that exists on disk (and the '/' after it),
// shortened one '/'-separated component at a time from the end; empty when no prefix exists.
std::string relativeTail(const std::string& p_storedPath);
// The text after the last '/' that is followed by a character (the whole path without one).
std::string storedFileName(const std::string& p_storedPath);
// A regular file (a link to one counts) that can be opened for reading.
bool isReadableRegularFile(const std::string& p_path);

// Searches p_folder (one trailing '/' is dropped) for every local entry without a replacement;
// an entry found there neither once nor twice is then looked for in p_sceneFolder (the folder
// relative resource paths are resolved against while the scene is open; none when empty): by
// its tail, then anywhere below.
void searchFolderForMissingFiles(const std::string& p_folder, std::vector<MissingFile>& r_entries,
                                 const std::string& p_sceneFolder = std::string());

}  // namespace orvo
