// Small file helpers the library's download and user-storage code share.
#pragma once

#include <string>

#include "core/path.h"
#include "resource/resource.h"

namespace orvo {

// The path with its macros ("$library", "$userlibrary", ...) expanded.
inline std::string expandedLibraryPath(std::string p_path) {
  pathExpandMacros(p_path);
  return p_path;
}

// Reloads the cached resource of that file, if one is loaded, after its bytes changed on disk.
inline void reloadCachedLibraryResource(const std::string& p_path) {
  if (Resource* resource = findResource(p_path.c_str())) resource->reload();
}

}  // namespace orvo
