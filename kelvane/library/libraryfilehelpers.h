// Small file helpers the library's download and user-storage code share.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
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

// The folders a walk of a library root is inside, outermost first, known by device and inode: a
// folder reached again through a link back into the walk is not walked a second time, so links
// that loop neither list the same assets once per level nor multiply the walk at every level.
class LibraryFolderChain {
 public:
  // Enters the folder (a path without macros); false, entering nothing, when the walk is
  // already inside it or it cannot be read.
  bool enter(const std::string& p_folder) {
    struct stat info {};
    if (::stat(p_folder.c_str(), &info) != 0) return false;
    for (const std::pair<dev_t, ino_t>& folder : m_folders)
      if (folder.first == info.st_dev && folder.second == info.st_ino) return false;
    m_folders.emplace_back(info.st_dev, info.st_ino);
    return true;
  }
  void leave() { m_folders.pop_back(); }

 private:
  std::vector<std::pair<dev_t, ino_t>> m_folders;
};

// What the library's clean-up walks need of one folder: whether it describes an asset
// ("info.json"), whether it holds an asset's "contents", and its real sub-folders (not links),
// by name and path, in the order the folder lists them.
struct LibraryFolderListing {
  bool described = false;
  bool hasContents = false;
  std::vector<std::pair<std::string, std::string>> folders;
};

inline LibraryFolderListing listLibraryFolder(const std::string& p_folder) {
  LibraryFolderListing listing;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(p_folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code kind;
    if (name == "info.json") listing.described = true;
    if (name == "contents") listing.hasContents = true;
    if (name.empty() || !it->is_directory(kind) || it->is_symlink(kind)) continue;
    listing.folders.emplace_back(std::move(name), it->path().string());
  }
  return listing;
}

// A lock on a library folder, held while a download builds an asset's contents there, or while
// a user asset is written or moved beside others in it: shared among writers, exclusive for the
// clean-up of what killed writers left. It lives on the folder's open file and goes with it,
// also when the process is killed.
class AssetFolderLock {
 public:
  AssetFolderLock(const std::string& p_folder, bool p_exclusive)
      : m_fd(::open(p_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd < 0) return;
    if (::flock(m_fd, p_exclusive ? (LOCK_EX | LOCK_NB) : LOCK_SH) != 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~AssetFolderLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  AssetFolderLock(const AssetFolderLock&) = delete;
  AssetFolderLock& operator=(const AssetFolderLock&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd;
};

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
