// orvo.Preferences (pypreferences.cpp) and orvo.Library (pylibrary.cpp): two objects without
// state of their own over program-wide things, the preferences of the run and the asset library
// of the editor. Plugins get them from getPreferences and getLibrary; calling either type is
// refused.
#pragma once

#include <string>

#include "python/pythonapi.h"

namespace orvo {

void fillPreferencesType(PyTypeObject& r_type);
void fillLibraryType(PyTypeObject& r_type);

// The library folder that the path macro names ("RUDIDIDUVEV" or "ORVOUSERLIBRARY") with its
// macros expanded, when it is one that may be deleted whole: a non-empty absolute path, the
// library's configured folder of that side, and neither "/", the home folder nor the program's
// data folder or a folder holding it. False otherwise; r_folder then holds the expanded path.
bool libraryFolderSafeToReset(const char* p_macro, bool p_user, std::string& r_folder);
// True when both texts name one folder (links resolved, "." and ".." folded, trailing slashes
// ignored); false when either is empty.
bool isSameFolder(const std::string& p_first, const std::string& p_second);

}  // namespace orvo
