// The data-folder service: where the files the program ships with (shaders, textures, skies,
// fonts, workspaces) are found, whatever the working folder.
//
// Throughout the program those files are named "data/<path>" (resource names, stored texture
// references, shader includes). The file layer (fileOpen, listFolder, getFileModificationTime,
// copyFile) maps such a name into the data folder, so names stay the same on every machine
// and the program runs from any folder. Other paths, and paths opened with
// FILE_OPEN_NO_MACROS, are used as given.
//
// The folder is found once, at the first call (kvtool and the application ask at start), as
// the first of these that is a folder holding a "shader" folder:
//   1. $KELVANE_DATA_DIR, so a user or a test can always point at another copy;
//   2. "data" beside the executable, then "data" under its install prefix (the parent of the
//      executable's folder, as in <prefix>/bin/kvtool);
//   3. "data" in the source tree the program was built from.
// When none is, data names stay relative to the working folder, as any relative path. A
// KELVANE_DATA_DIR that is set but is no data folder is logged as a warning, with the folder
// used instead.
//
// Does not: watch the folder, search several data folders, or map names that merely contain
// "data/" further in ("./data/x", "/x/data/y" are ordinary paths).
#pragma once

#include <string>

namespace orvo {

// The data folder, absolute and ending in '/'; empty when none was found. Thread-safe.
const std::string& dataFolder();

// True for the names the data folder serves: a relative path whose first segment is "data".
bool isDataFileName(const char* p_path);

// The file on disk for p_path: a data name becomes the same path under dataFolder(), anything
// else comes back unchanged.
std::string dataFilePath(const char* p_path);

// The absolute file on disk for a name the program reads: a data name in the data folder,
// anything else as pathMakeAbsolute makes it (against p_base, or the resource folder when null).
// For code that looks at a file outside the file layer (copies, embeds, existence checks), where
// "data/..." taken from the working or the scene's folder would miss the shipped file.
std::string dataOrAbsolutePath(const char* p_path, const char* p_base = nullptr);

// The search itself, for tests: p_environment the value of KELVANE_DATA_DIR (null when unset),
// p_executable the executable's absolute path (null when unknown), p_sourceTree the source
// folder. Gives the chosen folder with a trailing '/', or empty.
std::string findDataFolder(const char* p_environment, const char* p_executable, const char* p_sourceTree);

// The warning for a KELVANE_DATA_DIR (p_environment, null when unset) that is set but is no
// data folder, naming p_chosen, the folder used instead; empty when there is nothing to say.
std::string dataFolderWarning(const char* p_environment, const std::string& p_chosen);

}  // namespace orvo
