/*
 * Works out where per-user data, shared data and the desktop live from the environment and the
 * disk, and creates data folders with the rights asked for. The lookups keep no state, so a
 * changed variable or changed write access can give another answer on the next call. An empty
 * string stands for "no folder found" throughout, and callers test for it before joining names.
 * makeDataFolder() does the creating and logs its failures; createServiceFolders() feeds it the
 * two service folders.
 */
#include "core/knownfolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/log.h"

namespace orvo {

namespace {

constexpr const char* kProductFolder = "Pellivar Kelvane 4";

// Lets callers append "/" and a name: "/data//" becomes "/data", while a lone "/" is kept.
std::string trimmed(std::string p_folder) {
  while (p_folder.size() > 1 && p_folder.back() == '/') p_folder.pop_back();
  return p_folder;
}

// An existing entry counts as success even if it is a plain file, so makeDataFolder() checks the
// kind afterwards. With a umask of 077, mkdir for 0755 yields 0700, which the chmod widens again.
bool makeOne(const std::string& p_folder, mode_t p_mode) {
  if (mkdir(p_folder.c_str(), p_mode) == 0) {
    // The umask may have taken bits away; the mode asked for is the one meant.
    chmod(p_folder.c_str(), p_mode);
    return true;
  }
  return errno == EEXIST;
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? trimmed(home) : std::string();
}

std::string localAppData() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, as the XDG base directory specification demands.
  if (xdg && xdg[0] == '/') return trimmed(xdg);
  const std::string home = homeFolder();
  return home.empty() ? home : home + "/.local/share";
}

// The first folder of $XDG_DATA_DIRS when it is writable (a system install), else empty.
std::string systemAppData() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string first = "/usr/local/share";
  if (dirs && dirs[0] == '/') {
    // Only the first entry is considered: "/opt/share:/usr/share" gives "/opt/share", and if that
    // is missing or not writable the result is empty without trying the second.
    const char* colon = std::strchr(dirs, ':');
    first = colon ? std::string(dirs, size_t(colon - dirs)) : std::string(dirs);
  }
  first = trimmed(first);
  return access(first.c_str(), W_OK) == 0 ? first : std::string();
}

bool isFolder(const std::string& p_path) {
  struct stat info;
  return !p_path.empty() && stat(p_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_DESKTOP_DIR from the environment or from the user-dirs file ("$HOME/..." or absolute),
// else ~/Desktop when it exists, else the home folder.
std::string desktopFolder() {
  const std::string home = homeFolder();
  auto expandHome = [&](std::string p_value) {
    if (p_value.rfind("$HOME", 0) == 0) p_value = home + p_value.substr(5);
    return p_value.empty() || p_value[0] != '/' ? std::string() : trimmed(p_value);
  };
  if (const char* direct = std::getenv("XDG_DESKTOP_DIR"); direct && *direct) {
    const std::string value = expandHome(direct);
    if (!value.empty()) return value;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string dirs = config && config[0] == '/' ? trimmed(config) : home.empty() ? home : home + "/.config";
  if (!dirs.empty()) {
    std::ifstream in(dirs + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("XDG_DESKTOP_DIR=", 0) != 0) continue;
      // 16 is the length of "XDG_DESKTOP_DIR=". A line with "$HOME/Desk" in quotes loses the
      // quotes and becomes the home folder plus "/Desk". An unusable value does not end the
      // search, so a later line can still supply one.
      std::string value = line.substr(16);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      value = expandHome(value);
      if (!value.empty()) return value;
    }
  }
  if (home.empty()) return home;
  return isFolder(home + "/Desktop") ? home + "/Desktop" : home;
}

constexpr const char* kServiceFolder = "Dovrel/kelvane4";

}  // namespace

bool getKnownFolderPath(KnownFolder p_folder, std::string& r_path, const char* p_subPath) {
  std::string folder;
  switch (p_folder) {
    case KNOWN_FOLDER_COMMON_APPDATA:
      folder = systemAppData();
      // Without a writable system folder the shared data live in the user's own folders.
      if (folder.empty()) folder = localAppData();
      break;
    case KNOWN_FOLDER_LOCAL_APPDATA: folder = localAppData(); break;
    case KNOWN_FOLDER_DESKTOP: folder = desktopFolder(); break;
  }
  // r_path is left untouched on failure, which is why the service folder functions clear it before
  // calling.
  if (folder.empty()) return false;
  r_path = p_subPath ? folder + "/" + p_subPath : folder;
  return true;
}

std::string userDataFolder() {
  const std::string local = localAppData();
  return local.empty() ? local : local + "/" + kProductFolder;
}

std::string sharedDataFolder() {
  const std::string system = systemAppData();
  if (!system.empty()) return system + "/" + kProductFolder;
  const std::string user = userDataFolder();
  // The extra level keeps shared data apart from the user's own when both end up under the same
  // folder.
  return user.empty() ? "" : user + "/Shared";
}

// The result is true even without a folder; an empty r_path is what tells the caller.
bool getUserServiceFolder(std::string& r_path) {
  r_path.clear();
  getKnownFolderPath(KNOWN_FOLDER_LOCAL_APPDATA, r_path, kServiceFolder);
  return true;
}

bool getSharedServiceFolder(std::string& r_path) {
  r_path.clear();
  getKnownFolderPath(KNOWN_FOLDER_COMMON_APPDATA, r_path, kServiceFolder);
  return true;
}

void createServiceFolders() {
  std::string user, shared;
  getUserServiceFolder(user);
  getSharedServiceFolder(shared);
  for (const std::string& folder : {shared, user}) {
    if (folder.empty()) continue;
    // The parent gets its own call because makeDataFolder() corrects the rights of the last folder
    // only, not of existing parents.
    makeDataFolder(folder.substr(0, folder.rfind('/')), 0755);
    makeDataFolder(folder, 0755);
  }
}

bool grantSharedFolderAccess(const char*) { return true; }

bool makeDataFolder(const std::string& p_folder, unsigned p_mode) {
  if (p_folder.empty() || p_folder[0] != '/') {
    logError("cannot create the folder '%s': not an absolute path", p_folder.c_str());
    return false;
  }
  // Starts after the leading slash: "/a/b/c" makes "/a" and "/a/b" here, and "/a/b/c" below with
  // p_mode. Results are ignored, since a missing parent makes the last step fail and be logged.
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
  // Rights are only taken away, never added: a folder found with 0755 when 0700 is asked for
  // becomes 0700, but one with 0500 stays so. Just the owner is considered, as chmod would
  // normally fail for others.
  if ((info.st_mode & 07777 & ~mode_t(p_mode)) != 0 && info.st_uid == geteuid()) {
    // A folder made earlier (by an older version, or as the parent of another data folder)
    // gets the rights asked for.
    chmod(p_folder.c_str(), (info.st_mode & 07777) & mode_t(p_mode));
    // Read again so that the check below sees the new rights.
    stat(p_folder.c_str(), &info);
  }
  // This applies even if p_mode asked for it: 0777 ends as 0775 on a folder we own. If the bit
  // cannot be removed, a warning is logged and the call still succeeds.
  if (info.st_mode & S_IWOTH) {
    // A folder every user may write into would let any of them plant files the program reads.
    if (info.st_uid != geteuid() || chmod(p_folder.c_str(), (info.st_mode & 07777) & ~mode_t(S_IWOTH)) != 0)
      logWarning("WARNING: the folder '%s' is writable by every user", p_folder.c_str());
  }
  return true;
}

}  // namespace orvo
