// Search folders and the missing-file locator.
//
// Stored paths in scenes, materials and presets break when files move or a scene is opened on
// another machine. While a loader has a scope open, locateFile looks for a missing file by its
// name in the folders of the files being loaded and in the resource folder, and records what
// it cannot find so that the missing-resource locator window can list it and let the user
// point to a replacement; later lookups of the same stored path then take that replacement.
//
// Nothing is logged here. All state is process-wide and unlocked: main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/filetype.h"

namespace orvo {

struct MissingFile {
  // The path as it was looked for, '\\' turned into '/'; library paths are cut before their
  // first "/contents".
  std::string storedPath;
  // The kinds of file that may replace it.
  FileTypeSet fileTypes;
  // Empty until the user supplies one in the locator window.
  std::string replacement;
  // The stored path holds "%RUDIDIDUVEV%".
  bool library = false;
  // Set by the locator window; for a library record the first one asks for an action.
  bool windowAction = false;
  bool windowHandled = false;
  // Set by the locator window: the library finished downloading the asset while it was open.
  bool downloaded = false;
  // Set by the locator window's folder search when it met the file name more than once.
  bool duplicatesFound = false;
};

enum LocateResult : int32_t {
  LOCATE_NOT_FOUND = 0,
  LOCATE_AS_IS = 1,          // use the path as it is
  LOCATE_FOUND_ELSEWHERE = 2 // the path was replaced
};

// The preference: when off, no searching or recording happens. On by default.
bool browseForMissingFiles();
void setBrowseForMissingFiles(bool p_on);

// A loader's scope: entering raises the depth and adds the folder of the file being read;
// popping lowers it. Searching happens only while a scope is open. The folder list is emptied
// only when the depth falls below zero, so in balanced use the folders of every file loaded
// since start-up stay searchable.
void enterSearchPathScope(const char* p_filePath);
void addSearchPath(const char* p_folder);
void popSearchPathScope();
int32_t searchPathScopeDepth();
const std::vector<std::string>& searchPaths();

// Looks for the file at r_path. See LocateResult; on LOCATE_FOUND_ELSEWHERE r_path is the
// path found. With p_record, a file not found is recorded once.
int32_t locateFile(std::string& r_path, const FileTypeSet& p_types, bool p_record, const char* p_alternateName = nullptr);
// Makes r_path absolute against the resource folder and looks for it with the stored text as
// the alternate name; when found elsewhere r_path becomes the found path, made relative to the
// resource folder when p_makeRelative is set.
int32_t locateFileAbsolute(std::string& r_path, const FileTypeSet& p_types, bool p_record, bool p_makeRelative);

// True when any record has a replacement, or is a library record with its action flag set.
bool hasMissingFileActions();
void clearMissingFiles();
// The records, in the order recorded; read and edited by the locator window.
std::vector<MissingFile>& missingFiles();

}  // namespace orvo
