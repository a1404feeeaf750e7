#include "core/filesystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/datafolder.h"
#include "core/filestream.h"
#include "core/filetype.h"
#include "core/path.h"
#include "core/safefilewriter.h"

namespace orvo {

namespace {

std::string expanded(const char* p_path) {
  std::string path = p_path ? p_path : "";
  if (path.find('%') != std::string::npos) pathExpandMacros(path);
  if (isDataFileName(path.c_str())) path = dataFilePath(path.c_str());
  return path;
}

bool isFolder(const std::string& p_path) {
  struct stat st;
  return ::stat(p_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool createDirectories(const char* p_folder, bool* r_existed) {
  std::string folder = expanded(p_folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  if (isFolder(folder)) {
    if (r_existed) *r_existed = true;
    return true;
  }
  // Create each missing level from the top down.
  for (size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
    std::string level = folder.substr(0, at);
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (!isFolder(level)) return false;
    if (at == std::string::npos) break;
  }
  return true;
}

bool listFolder(const char* p_folder, const FileTypeSet& p_types, std::vector<std::string>& r_entries) {
  if (!p_folder) return false;
  std::string folder = expanded(p_folder);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (!pathHasFileType(entry->d_name, p_types)) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // Callers rely on a stable order; the system gives none.
  std::sort(names.begin(), names.end());
  std::string prefix = p_folder;
  toForwardSlashes(prefix);
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  for (const std::string& name : names) r_entries.push_back(prefix + name);
  return true;
}

bool copyFile(const char* p_source, const char* p_destination) {
  // Copying a file onto itself would truncate it before reading it.
  struct stat a, b;
  std::string source = expanded(p_source), destination = expanded(p_destination);
  if (::stat(source.c_str(), &a) == 0 && ::stat(destination.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    return S_ISREG(a.st_mode);
  }
  FileStream in(p_source, FILE_MODE_READ);
  if (!in.isOpen()) return false;
  SafeFileWriter out(p_destination);
  if (!out.isOpen()) return false;
  static constexpr int64_t kPiece = 1 << 20;
  std::vector<char> buffer(kPiece);
  bool ok = true;
  for (;;) {
    int64_t n = in.read(buffer.data(), kPiece);
    if (n <= 0) break;
    if (out.write(buffer.data(), n) != n) {
      ok = false;
      break;
    }
  }
  if (in.tell() != in.size()) ok = false;
  // A broken copy never replaces the destination.
  return ok && out.commit();
}

uint64_t getFileModificationTime(const char* p_path) {
  if (!p_path || !*p_path) return 0;
  struct stat st;
  if (::stat(expanded(p_path).c_str(), &st) != 0) return 0;
  return uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec);
}

bool folderExists(const char* p_path) {
  if (!p_path || !*p_path) return false;
  struct stat st;
  return ::stat(expanded(p_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orvo
