#include "app/locatorsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <set>
#include <utility>


namespace orvo {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

bool pathExists(const std::string& p_path) {
  struct stat info {};
  return !p_path.empty() && stat(p_path.c_str(), &info) == 0;
}

// The sub-folders to descend into, in the order of the folder listing (names not beginning
// with '.', sorted by their bytes). Entries the system reports as plain files are left out
// without a stat of their own; links and unknown kinds are kept (the walk stats them).
std::vector<std::string> listSubFolders(const std::string& p_folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(p_folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      names.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = p_folder + "/" + name;
  return names;
}

// The folder's own candidate is tried before its sub-folders; the walk stops descending once
// the name was met twice.
void searchRecursively(const std::string& p_folder, const std::string& p_name, MissingFile& r_entry,
                       std::set<FolderId>& r_visited) {
  struct stat info {};
  if (stat(p_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  if (!r_visited.insert({info.st_dev, info.st_ino}).second) return;
  const std::string candidate = p_folder + "/" + p_name;
  if (isReadableRegularFile(candidate)) {
    if (!r_entry.replacement.empty()) r_entry.duplicatesFound = true;
    r_entry.replacement = candidate;
  }
  if (r_entry.duplicatesFound) return;
  for (const std::string& folder : listSubFolders(p_folder)) {
    searchRecursively(folder, p_name, r_entry, r_visited);
    if (r_entry.duplicatesFound) return;
  }
}

}  // namespace

bool isReadableRegularFile(const std::string& p_path) {
  struct stat info {};
  if (p_path.empty() || stat(p_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  FILE* file = std::fopen(p_path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

std::string relativeTail(const std::string& p_storedPath) {
  std::string prefix = p_storedPath;
  while (true) {
    const size_t slash = prefix.rfind('/');
    if (slash == std::string::npos) return "";
    prefix.resize(slash);
    if (pathExists(prefix)) return p_storedPath.substr(prefix.size() + 1);
  }
}

std::string storedFileName(const std::string& p_storedPath) {
  size_t slash = p_storedPath.rfind('/');
  // A trailing '/' is followed by nothing: the name ends before it.
  std::string path = p_storedPath;
  while (slash != std::string::npos && slash + 1 == path.size()) {
    path.resize(slash);
    slash = path.rfind('/');
  }
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void searchFolderForMissingFiles(const std::string& p_folder, std::vector<MissingFile>& r_entries,
                                 const std::string& p_sceneFolder) {
  std::string folder = p_folder;
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::string sceneFolder = p_sceneFolder;
  if (!sceneFolder.empty() && sceneFolder.back() == '/') sceneFolder.pop_back();
  for (MissingFile& entry : r_entries) {
    if (!entry.replacement.empty() || entry.library) continue;
    const std::string name = storedFileName(entry.storedPath);
    const std::string tail = relativeTail(entry.storedPath);
    if (!tail.empty() && isReadableRegularFile(folder + "/" + tail)) {
      entry.replacement = folder + "/" + tail;
    } else if (isReadableRegularFile(folder + "/" + name)) {
      entry.replacement = folder + "/" + name;
    } else {
      std::set<FolderId> visited;
      searchRecursively(folder, name, entry, visited);
    }
    // Not in the chosen folder: beside the scene, by its tail, then anywhere below.
    if (entry.replacement.empty() && !entry.duplicatesFound && !sceneFolder.empty()) {
      if (!tail.empty() && isReadableRegularFile(sceneFolder + "/" + tail)) {
        entry.replacement = sceneFolder + "/" + tail;
      } else {
        std::set<FolderId> visited;
        searchRecursively(sceneFolder, name, entry, visited);
      }
    }
    if (entry.duplicatesFound) entry.replacement.clear();
  }
}

}  // namespace orvo
