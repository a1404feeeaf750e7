// The path vocabulary: UTF-8 text with '/' as the separator.
//
// Splitting a path into folder, file name and extension; making a stored path absolute
// against a base folder and an absolute path relative for storage; the process-wide resource
// folder that is the default base while a scene or asset is read or written; path macros
// ("%RUDIDIDUVEV%" and the like) that stand for a folder inside stored paths; the current
// folder; and file-name sanitising. None of these functions logs. Null inputs give empty
// results or false.
//
// Absolute and relative forms compare whole path segments: "tex2/a.png" is not inside "tex".
//
// The resource folder, the macro table and the current-folder buffer are process-wide and
// unlocked: main thread only.
#pragma once

#include <string>

namespace orvo {

// The folder part with its trailing '/': "a/b/c.png" gives "a/b/", "a/b/" gives "a/",
// "/x" gives "/", "file.png" gives "".
std::string pathFolder(const char* p_path);
// The text after the last '/' that is followed by a character: "a/b/c.png" gives "c.png",
// "a/b/" gives "b/"; the whole path when there is none.
std::string pathFileName(const char* p_path);
// From the last '.' at index 1 or later, inclusive: "a/b.c.png" gives ".png"; ".png" gives "".
// The '.' may lie in a folder name.
std::string pathExtension(const char* p_path);
// The path cut before its last '.'; unchanged when there is none.
std::string pathStripExtension(const char* p_path);
// True when the path starts with '%' (a macro) or '/' or has ':' as its second character.
bool isAbsolutePath(const char* p_path);
// Replaces every backslash by '/' in place.
void toForwardSlashes(std::string& r_path);
// Replaces control characters and < > : " / \ | ? * by '_'.
std::string sanitizeFileName(const char* p_name);

// An absolute path (isAbsolutePath) comes back unchanged. Otherwise leading "../" segments
// climb the base (null: the resource folder), and the path is put under the base unless it
// already lies in it. An empty base leaves the path unchanged.
std::string pathMakeAbsolute(const char* p_path, const char* p_base = nullptr);
// The path relative to the base (null: the resource folder), climbing with "../" where the
// two part; unchanged when they share no leading folder or the base is empty.
std::string pathMakeRelative(const char* p_path, const char* p_base = nullptr);

const std::string& getResourceFolder();
// False for a null text.
bool setResourceFolder(const char* p_folder);

// Path macros: up to 4 entries of a name (stored as "%NAME%") and a folder.
// registerPathMacro takes the first free entry (false when all are used); setPathMacro
// replaces the folder of an existing name (false when there is none).
bool registerPathMacro(const char* p_name, const char* p_folder);
bool setPathMacro(const char* p_name, const char* p_folder);
// Removes every macro (tests and shutdown).
void clearPathMacros();
// For each macro in table order, its first occurrence in the path becomes its folder.
void pathExpandMacros(std::string& r_path);

// The process's working folder; the text lives in one static buffer overwritten by the
// next call. Empty when it cannot be read.
const char* getCurrentDirectory();
bool setCurrentDirectory(const char* p_path);

// True when the path opens as a file for reading.
bool isFileReadable(const char* p_path);

}  // namespace orvo
