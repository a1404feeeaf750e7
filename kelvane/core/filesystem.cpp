#include "core/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Macros expanded, data names left alone: for the services that change or run what they name.
std::string withMacros(const char* p_path) {
  std::string path = p_path ? p_path : "";
  if (path.find('%') != std::string::npos) pathExpandMacros(path);
  return path;
}

// Removes the entry p_name of the open folder p_parent, and everything in it when it is a
// folder. Links are removed as links: the entry is examined without following it and a folder
// is opened with O_NOFOLLOW, so a link swapped in meanwhile is not entered either. Keeps going
// past entries it cannot remove; false when any stayed.
bool removeEntryAt(int p_parent, const char* p_name) {
  struct stat st;
  if (::fstatat(p_parent, p_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(p_parent, p_name, 0) == 0 || errno == ENOENT;
  const int fd = ::openat(p_parent, p_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  // Names first: removing entries while reading the folder may skip some.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  bool ok = true;
  for (const std::string& name : names) ok = removeEntryAt(::dirfd(dir), name.c_str()) && ok;
  ::closedir(dir);
  return ok && (::unlinkat(p_parent, p_name, AT_REMOVEDIR) == 0 || errno == ENOENT);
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
    // A file in the place of a folder: EEXIST would read as if the folder were there.
    if (!isFolder(level)) {
      errno = ENOTDIR;
      return false;
    }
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
  // The empty folder is the working folder: its entries are the bare names, which name the
  // listed files (a "/" in front would name files of the root instead).
  std::string prefix = p_folder;
  toForwardSlashes(prefix);
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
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

bool createFolder(const char* p_path) {
  if (!p_path || !*p_path) return false;
  if (::mkdir(p_path, 0777) == 0) return true;
  return errno == EEXIST && isFolder(p_path);
}

uint64_t getFileSize(const char* p_path) {
  if (!p_path || !*p_path) return 0;
  struct stat st;
  if (::stat(expanded(p_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return uint64_t(st.st_size);
}

bool deleteFile(const char* p_path) {
  if (!p_path || !*p_path) return false;
  return ::unlink(withMacros(p_path).c_str()) == 0;
}

bool deleteTree(const char* p_path) {
  if (!p_path || !*p_path) return false;
  std::string path = withMacros(p_path);
  // "link/" would name the folder the link points to; the entry is the link.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool exists = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool ok = exists && removeEntryAt(fd, name.c_str());
  ::close(fd);
  return ok;
}

bool runProgramAndWait(const char* p_program, const std::vector<std::string>& p_arguments) {
  if (!p_program || !*p_program) return false;
  const std::string program = withMacros(p_program);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : p_arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

FILE* openFileUtf8(const char* p_path, const char* p_mode) {
  if (!p_path || !p_mode) return nullptr;
  return std::fopen(p_path, p_mode);
}

}  // namespace orvo
