/*
 * Works out the per-user and shared data folders from environment variables and creates folders on
 * request. The two lookup functions only build paths; makeDataFolder does the creating, through
 * makeOne for each level. The shared lookup falls back on the per-user one.
 */
#include "app/knownfolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace orvo {

namespace {

constexpr const char* kProductFolder = "Pellivar Kelvane 4";

std::string trimmed(std::string p_folder) {
  while (p_folder.size() > 1 && p_folder.back() == '/') p_folder.pop_back();
  return p_folder;
}

bool makeOne(const std::string& p_folder, mode_t p_mode) {
  if (mkdir(p_folder.c_str(), p_mode) == 0) {
    // The umask may have taken bits away; the mode asked for is the one meant.
    chmod(p_folder.c_str(), p_mode);
    return true;
  }
  // EEXIST also covers a plain file of that name, which is why makeDataFolder checks with stat
  // afterwards. A folder that already existed keeps its mode here.
  return errno == EEXIST;
}

}  // namespace

std::string userDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return trimmed(xdg) + "/" + kProductFolder;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return "";
  return trimmed(home) + "/.local/share/" + kProductFolder;
}

std::string sharedDataFolder() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string first = "/usr/local/share";
  if (dirs && dirs[0] == '/') {
    const char* colon = std::strchr(dirs, ':');
    // Only the first entry counts: "/a:/b" gives "/a".
    first = colon ? std::string(dirs, size_t(colon - dirs)) : std::string(dirs);
  }
  first = trimmed(first);
  if (access(first.c_str(), W_OK) == 0) return first + "/" + kProductFolder;
  const std::string user = userDataFolder();
  return user.empty() ? "" : user + "/Shared";
}

bool makeDataFolder(const std::string& p_folder, unsigned p_mode) {
  if (p_folder.empty() || p_folder[0] != '/') {
    logError("cannot create the folder '%s': not an absolute path", p_folder.c_str());
    return false;
  }
  // For "/a/b/c" this makes "/a" and then "/a/b"; starting at 1 skips the root slash. Failures are
  // ignored because the last makeOne then fails and reports.
  for (size_t slash = p_folder.find('/', 1); slash != std::string::npos; slash = p_folder.find('/', slash + 1))
    makeOne(p_folder.substr(0, slash), 0755);
  if (!makeOne(p_folder, static_cast<mode_t>(p_mode))) {
    logError("cannot create the folder '%s': %s", p_folder.c_str(), std::strerror(errno));
    return false;
  }
  struct stat info;
  if (stat(p_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    logError("cannot create the folder '%s': a file is in the way", p_folder.c_str());
    return false;
  }
  if (info.st_mode & S_IWOTH) {
    // A folder every user may write into would let any of them plant files the program reads.
    if (info.st_uid != geteuid() || chmod(p_folder.c_str(), (info.st_mode & 07777) & ~mode_t(S_IWOTH)) != 0)
      logWarning("WARNING: the folder '%s' is writable by every user", p_folder.c_str());
  }
  return true;
}

}  // namespace orvo
