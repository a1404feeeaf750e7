// Small file helpers the library's download and user-storage code share.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/path.h"
#include "resource/resource.h"
#include "resource/texturevariants.h"

namespace orvo {

// The path with its macros ("$library", "$userlibrary", ...) expanded.
inline std::string expandedLibraryPath(std::string p_path) {
  pathExpandMacros(p_path);
  return p_path;
}

// Reloads the cached resource of that file, if one is loaded (a texture in each colour space it
// is loaded in), after its bytes changed on disk.
inline void reloadCachedLibraryResource(const std::string& p_path) {
  const std::vector<SmartReference<TextureResource>> textures = cachedTexturesOfFile(p_path.c_str());
  for (const SmartReference<TextureResource>& texture : textures) texture->reload();
  if (textures.empty())
    if (Resource* resource = findResource(p_path.c_str())) resource->reload();
}

// Puts the folder p_new in the place of the existing folder p_current (both without a trailing
// slash). The two are exchanged in one step, so that p_current names a complete folder at every
// instant, even for a process killed in the middle; p_new then names the old folder. Where the
// file system cannot exchange (EINVAL, ENOSYS), p_current is renamed to p_aside and p_new into
// its place, so the old folder is then at p_aside. r_old is where the old folder is afterwards;
// false, with both folders left where they were, when neither way worked.
inline bool replaceLibraryFolder(const std::string& p_new, const std::string& p_current, const std::string& p_aside,
                                 std::string& r_old) {
  if (renameat2(AT_FDCWD, p_new.c_str(), AT_FDCWD, p_current.c_str(), RENAME_EXCHANGE) == 0) {
    r_old = p_new;
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  std::error_code error;
  std::filesystem::rename(p_current, p_aside, error);
  if (error) return false;
  std::filesystem::rename(p_new, p_current, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::rename(p_aside, p_current, ignored);
    return false;
  }
  r_old = p_aside;
  return true;
}

}  // namespace orvo
