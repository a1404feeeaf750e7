/*
 * Finds the shipped data folder and maps "data/" names into it. findDataFolder tries the
 * candidates in order and isDataFolder judges each; dataFolder runs that search once, logs any
 * warning and keeps the result, on which dataFilePath and dataOrAbsolutePath build.
 */
#include "core/datafolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"

namespace orvo {

namespace {

bool isFolder(const std::string& p_path) {
  struct stat st;
  return ::stat(p_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A usable data folder holds the shader sources every GPU feature needs.
bool isDataFolder(std::string& r_folder) {
  if (r_folder.empty()) return false;
  // The slash is added to the caller's string even if the check below then fails, so pass one that
  // may be changed.
  if (r_folder.back() != '/') r_folder.push_back('/');
  return isFolder(r_folder + "shader");
}

std::string executablePath() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return std::string();
  // readlink writes no terminating zero, so the string is built from the returned length.
  return std::string(buffer, size_t(length));
}

}  // namespace

std::string findDataFolder(const char* p_environment, const char* p_executable, const char* p_sourceTree) {
  std::string candidate;
  if (p_environment && *p_environment) {
    candidate = p_environment;
    if (isDataFolder(candidate)) return candidate;
  }
  if (p_executable && *p_executable) {
    // "/opt/k/bin/kvtool" gives the folder "/opt/k/bin/", so "/opt/k/bin/data" is tried first and
    // "/opt/k/data" second.
    std::string folder = p_executable;
    folder.erase(folder.find_last_of('/') + 1);  // "" when the path has no folder
    if (!folder.empty()) {
      candidate = folder + "data";
      if (isDataFolder(candidate)) return candidate;
      // The install prefix: the folder above the executable's own.
      const size_t parent = folder.find_last_of('/', folder.size() - 2);
      // The search above starts two from the end to step over the trailing slash; "/" has no
      // parent, and the size test rejects it.
      if (folder.size() > 1 && parent != std::string::npos) {
        candidate = folder.substr(0, parent + 1) + "data";
        if (isDataFolder(candidate)) return candidate;
      }
    }
  }
  if (p_sourceTree && *p_sourceTree) {
    candidate = std::string(p_sourceTree) + "/data";
    if (isDataFolder(candidate)) return candidate;
  }
  return std::string();
}

std::string dataFolderWarning(const char* p_environment, const std::string& p_chosen) {
  if (!p_environment || !*p_environment) return std::string();
  std::string asked = p_environment;
  if (isDataFolder(asked)) return std::string();
  return "KELVANE_DATA_DIR=" + std::string(p_environment) + " is not a data folder (it holds no \"shader\" folder); " +
         (p_chosen.empty() ? std::string("no data folder was found") : "using " + p_chosen);
}

const std::string& dataFolder() {
  // A function-local static is initialised once even when several threads call, so later changes
  // to the environment variable have no effect.
  static const std::string s_folder = [] {
    const char* environment = std::getenv("KELVANE_DATA_DIR");
    std::string folder = findDataFolder(environment, executablePath().c_str(), KV_SOURCE_TREE);
    const std::string warning = dataFolderWarning(environment, folder);
    if (!warning.empty()) logWarning("%s", warning.c_str());
    return folder;
  }();
  return s_folder;
}

bool isDataFileName(const char* p_path) { return p_path && std::strncmp(p_path, "data/", 5) == 0; }

std::string dataFilePath(const char* p_path) {
  if (!p_path) return std::string();
  if (!isDataFileName(p_path) || dataFolder().empty()) return p_path;
  // Skips the five characters of "data/": with the folder "/opt/k/data/", "data/shader/a" becomes
  // "/opt/k/data/shader/a".
  return dataFolder() + (p_path + 5);
}

std::string dataOrAbsolutePath(const char* p_path, const char* p_base) {
  if (p_path && isDataFileName(p_path) && !dataFolder().empty()) return dataFilePath(p_path);
  return pathMakeAbsolute(p_path, p_base);
}

}  // namespace orvo
