#include "app/autosave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "app/autosavetimer.h"
#include "app/editor.h"
#include "core/filenamecomponent.h"
#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "gui/shell.h"
#include "scene/scene.h"

namespace orvo {

namespace {

constexpr uint64_t kMegabyte = 1048576;
constexpr const char* kSceneExtension = ".qxscene";

// Set while the lock of a crashed run is kept for a later run (a headless run told which scene
// to open): a clean exit of this run then leaves it, unless this run wrote a lock of its own.
bool g_keepCrashLock = false;

// Several programs may run at once and share the per-user folder, its lock and the autosave
// folder. Each keeps a shared advisory lock on its newest autosave while it runs, which the
// system drops when the program ends in any way (also SIGKILL): an autosave held so belongs to
// a running program, not to a crashed one. The held file of this program and its descriptor:
int g_heldAutosave = -1;
std::string g_heldAutosavePath;
// The lock another running program had written when this one last moved the lock to its own
// autosave: a clean exit of this program gives it back while that program still holds it.
struct OtherLock {
  std::string path;
  int64_t time = 0;
};
OtherLock g_otherLock;
// Set while autosaves wait for another program's (said once per wait).
bool g_waitingForOtherAutosave = false;
// The autosave this program's last lock named.
std::string g_ownLockPath;
// The lock found at start-up, once offerCrashRecovery has looked (known): present when it was
// the mark of an earlier run that ended without its clean exit (no running program held its
// autosave). That one goes at this program's clean exit; a mark that another program leaves
// while this one runs stays for the next start to offer.
struct StartLock {
  bool known = false;
  bool present = false;
  std::string path;
  int64_t time = 0;
};
StartLock g_startLock;

void holdAutosave(const std::string& p_path) {
  if (g_heldAutosave >= 0) ::close(g_heldAutosave);
  g_heldAutosave = ::open(p_path.c_str(), O_RDONLY | O_CLOEXEC);
  g_heldAutosavePath.clear();
  if (g_heldAutosave < 0) return;
  // Others only test the lock for an instant: waiting for them is short.
  while (::flock(g_heldAutosave, LOCK_SH) != 0 && errno == EINTR) {
  }
  g_heldAutosavePath = p_path;
}

// True when another running program holds the autosave (this program's own held file is not
// asked about: the test would find this program's lock).
bool heldByOtherProgram(const std::string& p_path) {
  if (p_path.empty() || p_path == g_heldAutosavePath) return false;
  const int handle = ::open(p_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  const bool held = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(handle);
  return held;
}

// Programs autosaving at once take their numbers in turn: each holds an exclusive lock on
// "autosave.lock" in the per-user data folder (beside the instance lock, shared by every program
// of the user whichever folder its autosaves go to) from listing the copies until its new copy
// has its name, so two of them never pick one number (the later rename would replace the other's
// copy). The lock file is never deleted (another program may be waiting on it).
class AutosaveNumberLock {
 public:
  // Waits up to p_waitSeconds for the lock. The per-user folder is made again when it went
  // meanwhile, as the lock of every other program is in it too; only where it or the lock file
  // cannot be had does the autosave go on unlocked.
  explicit AutosaveNumberLock(double p_waitSeconds) {
    const std::string folder = userDataFolder();
    if (folder.empty() || !makeDataFolder(folder, 0700)) return;
    m_handle = ::open((folder + "/autosave.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_handle < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_waitSeconds);
    for (;;) {
      if (::flock(m_handle, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      // A file system without locks: the autosave goes on unlocked.
      m_busy = errno == EWOULDBLOCK;
      if (!m_busy || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(m_handle);
    m_handle = -1;
  }
  ~AutosaveNumberLock() {
    if (m_handle >= 0) ::close(m_handle);
  }
  AutosaveNumberLock(const AutosaveNumberLock&) = delete;
  AutosaveNumberLock& operator=(const AutosaveNumberLock&) = delete;
  // Another program is writing its autosave.
  bool busy() const { return m_busy; }

 private:
  int m_handle = -1;
  bool m_busy = false;
};

std::string& folderText() {
  static std::string s_folder;
  return s_folder;
}

struct AutosaveFile {
  std::string path;
  uint64_t time = 0;  // last write, microseconds
  uint64_t bytes = 0;
};

uint64_t fileBytes(const std::string& p_path) {
  struct stat info {};
  return ::stat(p_path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

std::vector<std::string> sceneFilesIn(const std::string& p_folder) {
  std::vector<std::string> entries;
  size_t length = p_folder.size();
  while (length > 1 && p_folder[length - 1] == '/') --length;
  const std::string folder = length == 0 ? std::string(".") : p_folder.substr(0, length);
  listFolder(folder.c_str(), FileTypeSet(uint8_t(FILE_TYPE_QXSCENE)), entries);
  return entries;
}

// This scene's autosaves in the folder, in listing (name) order; r_highest the highest number.
std::vector<AutosaveFile> ownAutosaves(const std::string& p_folder, const std::string& p_base, int64_t& r_highest) {
  std::vector<AutosaveFile> files;
  r_highest = 0;
  for (const std::string& path : sceneFilesIn(p_folder)) {
    const int64_t number = autosaveNumber(pathFileName(path.c_str()), p_base);
    if (number < 0) continue;
    if (number > r_highest) r_highest = number;
    files.push_back(AutosaveFile{path, getFileModificationTime(path.c_str()) / 1000, fileBytes(path)});
  }
  return files;
}

// The oldest file (the first of equal times); files.end() for none.
std::vector<AutosaveFile>::iterator oldest(std::vector<AutosaveFile>& r_files) {
  auto found = r_files.end();
  for (auto it = r_files.begin(); it != r_files.end(); ++it)
    if (found == r_files.end() || it->time < found->time) found = it;
  return found;
}

bool removeFile(const std::string& p_path) { return ::unlink(p_path.c_str()) == 0 || errno == ENOENT; }

// The texture files an untitled scene's autosaves wrote are named by those autosaves alone:
// once none left in the folder names one, it goes, and the folder with the last. A file that
// a kept autosave names stays, as does any file in that folder these autosaves do not write.
// An autosave that cannot be read keeps them all.
void pruneUntitledTextures(const std::string& p_folder) {
  const std::string textures = p_folder + autosaveBaseName(std::string()) + "_textures";
  const std::string prefix = pathFileName(textures.c_str()) + "/";
  std::vector<std::string> names;  // "Untitled_textures/texture_N.png", as the autosaves name them
  if (DIR* dir = ::opendir(textures.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      const size_t dot = name.find_last_of('.');
      if (name.compare(0, 8, "texture_") != 0 || dot == std::string::npos || dot <= 8 ||
          name.find_first_not_of("0123456789", 8) != dot || (name.substr(dot) != ".png" && name.substr(dot) != ".exr"))
        continue;
      struct stat info {};
      if (::lstat((textures + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(prefix + name);
    }
    ::closedir(dir);
  }
  if (names.empty()) return;
  std::vector<bool> named(names.size(), false);
  size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  for (const std::string& scene : sceneFilesIn(p_folder)) {
    std::FILE* file = std::fopen(scene.c_str(), "rb");
    if (!file) return;
    // Read in pieces that overlap by a name's length, so that a large scene is never held whole.
    std::string window;
    char piece[1 << 16];
    size_t got = 0;
    while ((got = std::fread(piece, 1, sizeof(piece), file)) > 0) {
      window.append(piece, got);
      for (size_t i = 0; i < names.size(); ++i)
        if (!named[i] && window.find(names[i]) != std::string::npos) named[i] = true;
      if (window.size() > longest) window.erase(0, window.size() - longest);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (named[i]) continue;
    const std::string path = p_folder + names[i];
    if (removeFile(path)) logInfo("Autosave texture no autosave names any more, removed: %s", path.c_str());
  }
  ::rmdir(textures.c_str());  // only once empty
}

// The scene file an autosave names in its header; empty when it names none or cannot be read.
std::string autosaveSourceOf(const std::string& p_autosavePath) {
  FileStream file(p_autosavePath.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return std::string();
  Serializer serializer(&file, STREAM_SCENE_FILE);
  Serializer::ReadBlock block("SHeader", serializer);
  std::string source;
  if (block.found()) block.readBlockString(kAutosaveSourceField, &source);
  return source;
}

// The autosave's last write in local time, "YYYY-MM-DD HH:MM:SS"; the lock's time when the
// file cannot be read.
std::string autosaveTimeOf(const std::string& p_autosavePath, int64_t p_lockTime) {
  struct stat info {};
  const std::time_t when = ::stat(p_autosavePath.c_str(), &info) == 0 ? info.st_mtime : std::time_t(p_lockTime);
  std::tm local {};
  char text[32] = "";
  if (when > 0 && localtime_r(&when, &local)) std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The start-up question: that the last run did not end normally (a crash, a kill or the end of
// the session), which scene the autosave holds and when it was made.
std::string crashRecoveryQuestion(const std::string& p_autosavePath) {
  InstanceLock lock;
  readInstanceLockFields(lock);
  const std::string source = autosaveSourceOf(p_autosavePath);
  const std::string time = autosaveTimeOf(p_autosavePath, lock.time);
  std::string text = "The last run of Pellivar Kelvane did not end normally. The most recent autosave holds ";
  if (source.empty()) {
    text += "an untitled scene";
  } else {
    text += '"';
    text += pathFileName(source.c_str());
    text += '"';
  }
  if (!time.empty()) text.append(", saved ").append(time);
  text.append(" (").append(p_autosavePath).append("). Would you like to load it?");
  return text;
}

}  // namespace

bool isAutosaveEnabled() { return preferences().autoSaves; }

const std::string& autosaveFolder() {
  // A location cleared after start-up (in the preferences window or by a script) means the
  // default folder again, never the root of the file system or the working folder.
  // The location may have changed since: it is read each time.
  initAutosaveFolder();
  return folderText();
}

void initAutosaveFolder() {
  Preferences& prefs = preferences();
  if (!prefs.autoSaveLocation.empty()) {
    folderText() = prefs.autoSaveLocation;
    return;
  }
  folderText().clear();
  const std::string user = userDataFolder();
  if (user.empty()) return;
  folderText() = user + "/autosave";
  prefs.autoSaveLocation = folderText();
  if (!createDirectories(folderText().c_str())) logError("cannot create the autosave folder '%s'", folderText().c_str());
}

void removeLeftoverSaves() {
  // What saves killed in an earlier run left: the per-user files (preferences, recent files,
  // lock), the workspaces, the baker presets and the autosaves.
  const std::string user = userDataFolder();
  if (!user.empty()) {
    removeLeftoverTemporaries(user.c_str());
    removeLeftoverTemporaries((user + "/workspaces").c_str());
    removeLeftoverTemporaries((user + "/baker").c_str());
  }
  if (!folderText().empty()) removeLeftoverTemporaries(folderText().c_str());
}

std::string getAutosaveFolder(const std::string& p_scenePath) {
  const Preferences& prefs = preferences();
  if (prefs.autoSaveRelativeToMaster && !p_scenePath.empty()) {
    std::string path = p_scenePath;
    if (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  // An untitled scene has no folder of its own: its autosaves go to the autosave folder also in
  // relative mode (not into whatever the working folder is).
  // A location typed with its own trailing "/" names the same folder: the autosaves' paths, and
  // whether a file opened lies inside the folder, do not depend on it.
  std::string folder = autosaveFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return std::string();
  return folder == "/" ? folder : folder + "/";
}

uint64_t getAutosaveFolderSizeMB() {
  uint64_t total = 0;
  const std::string& folder = autosaveFolder();
  if (folder.empty()) return 0;
  for (const std::string& path : sceneFilesIn(folder + "/")) total += fileBytes(path) / kMegabyte;
  return total;
}

std::string autosaveBaseName(const std::string& p_scenePath) {
  if (p_scenePath.empty()) return "Untitled";
  std::string name = pathFileName(p_scenePath.c_str());
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  // A scene file name near the longest a file name can be leaves no room for "_N" and the
  // extension: such a name is cut.
  if (name.size() > 200) name = fileNamePart(name, 200);
  return name;
}

int64_t autosaveNumber(const std::string& p_fileName, const std::string& p_base) {
  const size_t underscore = p_fileName.find_last_of('_');
  if (underscore == std::string::npos || underscore + 1 >= p_fileName.size()) return -1;
  if (p_fileName.compare(0, underscore, p_base) != 0 || underscore != p_base.size()) return -1;
  const size_t extension = p_fileName.size() - std::strlen(kSceneExtension);
  if (p_fileName.size() <= std::strlen(kSceneExtension) || p_fileName.compare(extension, std::string::npos, kSceneExtension) != 0)
    return -1;
  const std::string digits = p_fileName.substr(underscore + 1, extension - underscore - 1);
  if (digits.empty() || digits.size() > 18) return -1;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

namespace {

// The first free autosave name from number p_from on, made as an empty file no other program
// can make too: a program that lists the folder afterwards numbers past it. Empty when none
// can be made.
std::string reserveAutosaveName(const std::string& p_folder, const std::string& p_base, int64_t p_from) {
  for (int64_t number = p_from; number < p_from + 1000; ++number) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%.3llu", static_cast<unsigned long long>(number));
    const std::string path = p_folder + p_base + "_" + digits + kSceneExtension;
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle >= 0) {
      ::close(handle);
      return path;
    }
    if (errno != EEXIST) {
      logError("cannot write the autosave '%s': %s", path.c_str(), std::strerror(errno));
      return std::string();
    }
  }
  logError("cannot write an autosave of %s in '%s': no free number", p_base.c_str(), p_folder.c_str());
  return std::string();
}

}  // namespace

void runAutosave(AutosaveTimer& r_timer, double p_waitSeconds) {
  Editor* editor = Editor::Main;
  if (!editor || !editor->getScene()) return;
  const Preferences& prefs = preferences();
  AutosaveNumberLock numberLock(p_waitSeconds);
  // A program that is ending (p_waitSeconds given) does not give its unsaved change up for an
  // autosave of another program that holds the lock past the wait (a program stopped, or one
  // writing a large scene to a slow disk): it writes its copy without the lock.
  const bool unlocked = numberLock.busy() && p_waitSeconds > 0.0;
  if (numberLock.busy() && !unlocked) {
    // The timer stays due: a later pass tries again, once the other program's copy is written.
    if (!g_waitingForOtherAutosave) logInfo("Auto save waits for another program's autosave to finish.");
    g_waitingForOtherAutosave = true;
    return;
  }
  g_waitingForOtherAutosave = false;
  if (unlocked)
    logWarning("WARNING: another program's autosave still holds the autosave lock after %.0f s: this one goes on "
               "without it", p_waitSeconds);
  logInfo("Auto saving current scene...");
  const std::string scenePath = editor->getScene()->filePath;
  const std::string base = autosaveBaseName(scenePath);
  const std::string folder = getAutosaveFolder(scenePath);
  // Beside the scene (relative mode) nothing is ever deleted: only the autosave folder is ours.
  const bool inAutosaveFolder = !(prefs.autoSaveRelativeToMaster && !scenePath.empty());
  // The default folder is the program's own: one deleted (before the start or since) is made
  // again. A folder the user chose is not: an autosave into it fails and says so.
  const std::string user = userDataFolder();
  if (!folder.empty() && !user.empty() && folder == user + "/autosave/" &&
      !createDirectories(folder.substr(0, folder.size() - 1).c_str()))
    logError("cannot create the autosave folder '%s'", folder.c_str());
  int64_t highest = 0;
  std::vector<AutosaveFile> files = ownAutosaves(folder, base, highest);
  char number[32];
  std::snprintf(number, sizeof(number), "%.3llu", static_cast<unsigned long long>(highest + 1));
  // Without a per-user folder there is no autosave folder: nothing is written (the working
  // folder is no place for it).
  std::string path = folder.empty() ? std::string() : folder + base + "_" + number + kSceneExtension;
  if (folder.empty()) logError("Auto save failed: there is no autosave folder");
  // Without the lock, the number after the highest may be the one the lock's holder chose and
  // has not yet given its copy: this copy takes a later one, reserved so that no program
  // choosing afterwards takes it either.
  if (unlocked && !folder.empty()) path = reserveAutosaveName(folder, base, highest + 2);
  // The new copy is written before any old one goes, and the lock is moved to it before that:
  // a crash or a full disk at any moment leaves a readable autosave that the lock names.
  bool pruneOld = false;
  const bool saved = !path.empty() && editor->saveScene(path, SCENE_SAVE_AUTOSAVE, true);
  r_timer.failed = !saved;
  if (saved) {
    // The lock of another program still running is remembered before this one replaces it.
    InstanceLock previous;
    if (readInstanceLockFields(previous) && previous.appVersion == kAppVersion &&
        heldByOtherProgram(previous.lastAutosave))
      g_otherLock = OtherLock{previous.lastAutosave, previous.time};
    pruneOld = writeInstanceLock(r_timer, path);
    if (pruneOld) holdAutosave(path);
    logInfo("Auto save succeeded, saved to: %s", path.c_str());
  } else if (unlocked && !path.empty()) {
    removeFile(path);  // the empty file that reserved the name
  }
  // Pruning is left to a later autosave holding the lock.
  if (unlocked) pruneOld = false;
  r_timer.state = 3;
  // Pruning never touches the new copy (listing order and equal times must not pick it), nor
  // the newest copy of another program running on a scene of the same name (two untitled ones).
  auto dropNewest = [&path](std::vector<AutosaveFile>& r_list) {
    for (auto it = r_list.begin(); it != r_list.end();)
      it = it->path == path || heldByOtherProgram(it->path) ? r_list.erase(it) : it + 1;
  };
  bool removedAny = false;
  // The count limit, the new copy included.
  const int32_t maxCount = prefs.autoSaveMaxCount;
  if (pruneOld && inAutosaveFolder && maxCount > 0) {
    files = ownAutosaves(folder, base, highest);
    dropNewest(files);
    while (!files.empty() && files.size() + 1 > size_t(maxCount)) {
      auto victim = oldest(files);
      if (removeFile(victim->path)) {
        logInfo("Autosaves exeeded max count, removed: %s", victim->path.c_str());
        removedAny = true;
      }
      files.erase(victim);
    }
  }
  // The folder budget: "MBs" (0) or "GBs" (1), summed in bytes.
  if (pruneOld && inAutosaveFolder) {
    const double megabytes = double(prefs.autoSaveFolderSize) * (prefs.autoSaveUnits == 1 ? 1024.0 : 1.0);
    // A limit past what 64 bits count (a float near its largest) is no limit at all.
    const double bytes = megabytes * double(kMegabyte);
    const uint64_t budget = !(bytes > 0.0) ? 0 : bytes >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(bytes);
    if (budget > 0) {
      uint64_t total = 0;
      for (const std::string& file : sceneFilesIn(folder)) total += fileBytes(file);
      while (total > budget) {
        files = ownAutosaves(folder, base, highest);
        dropNewest(files);
        // The newest copy always stays.
        if (files.empty()) break;
        auto victim = oldest(files);
        if (!removeFile(victim->path)) break;
        removedAny = true;
        logInfo("Backup system clearing files, removed: %s", victim->path.c_str());
        total = total > victim->bytes ? total - victim->bytes : 0;
      }
    }
  }
  // Texture files only the removed copies named go with them.
  if (removedAny) pruneUntitledTextures(folder);
  r_timer.deadline = 0;
  r_timer.savedChangeCount = r_timer.currentChangeCount;
}

std::string getInstanceLockPath() {
  const std::string user = userDataFolder();
  return user.empty() ? std::string() : user + "/kelvane.lock";
}

namespace {

bool writeLockFile(int64_t p_time, const std::string& p_autosavePath) {
  const std::string path = getInstanceLockPath();
  if (path.empty()) return false;
  SafeFileWriter file(path.c_str(), FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) {
    logError("cannot write the instance lock '%s'", path.c_str());
    return false;
  }
  Serializer serializer(&file);
  Serializer::WriteBlock block("Lock", serializer);
  block.addU32("appVers", kAppVersion);
  block.addI64("time", p_time);
  block.addString("lastAS", p_autosavePath);
  if (!block.finish() || !file.commit()) {
    logError("cannot write the instance lock '%s'", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool writeInstanceLock(const AutosaveTimer& p_timer, const std::string& p_autosavePath) {
  if (!writeLockFile(p_timer.deadline, p_autosavePath)) return false;
  g_keepCrashLock = false;
  g_ownLockPath = p_autosavePath;
  return true;
}

bool readInstanceLockFields(InstanceLock& r_lock) {
  const std::string path = getInstanceLockPath();
  if (path.empty()) return false;
  FileStream file(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) return false;
  Serializer serializer(&file);
  Serializer::ReadBlock block("Lock", serializer);
  if (!block.found()) return false;
  r_lock = InstanceLock();
  block.readBlockU32("appVers", &r_lock.appVersion);
  block.readBlockI64("time", &r_lock.time);
  block.readBlockString("lastAS", &r_lock.lastAutosave);
  return true;
}

std::string readInstanceLock() {
  InstanceLock lock;
  if (!readInstanceLockFields(lock) || lock.appVersion != kAppVersion) return std::string();
  return lock.lastAutosave;
}

void deleteInstanceLock() {
  if (g_keepCrashLock) return;
  const std::string path = getInstanceLockPath();
  if (path.empty()) return;
  // A lock naming the autosave of another program still running is that program's.
  InstanceLock lock;
  const bool readable = readInstanceLockFields(lock) && lock.appVersion == kAppVersion;
  if (readable && heldByOtherProgram(lock.lastAutosave)) return;
  // Another program that autosaved while this one ran and then ended without its clean exit (a
  // crash, a kill): its mark is not this program's to take away.
  if (readable && g_startLock.known && !lock.lastAutosave.empty() && lock.lastAutosave != g_ownLockPath &&
      lock.lastAutosave != g_heldAutosavePath &&
      !(g_startLock.present && lock.lastAutosave == g_startLock.path && lock.time == g_startLock.time)) {
    logInfo("the lock names the autosave %s of another program that did not end normally: kept for the next start",
            lock.lastAutosave.c_str());
    return;
  }
  // This program's own lock gives way to the one it replaced while that one's program runs.
  if (lock.lastAutosave == g_heldAutosavePath && !g_otherLock.path.empty() && heldByOtherProgram(g_otherLock.path)) {
    if (writeLockFile(g_otherLock.time, g_otherLock.path)) {
      g_otherLock = OtherLock();
      return;
    }
  }
  removeFile(path);
}

void withdrawInstanceLockAfterSave() {
  if (g_keepCrashLock) return;
  const std::string path = getInstanceLockPath();
  if (path.empty()) return;
  InstanceLock lock;
  if (!readInstanceLockFields(lock) || lock.appVersion != kAppVersion || lock.lastAutosave.empty()) return;
  if (lock.lastAutosave != g_ownLockPath && lock.lastAutosave != g_heldAutosavePath) return;
  // The lock this program's replaced goes back while its program runs.
  if (!g_otherLock.path.empty() && heldByOtherProgram(g_otherLock.path) &&
      writeLockFile(g_otherLock.time, g_otherLock.path)) {
    g_otherLock = OtherLock();
    return;
  }
  removeFile(path);
}

void Editor::offerCrashRecovery(bool p_keepScene) {
  InstanceLock seen;
  g_startLock = StartLock();
  g_startLock.known = true;
  if (readInstanceLockFields(seen) && !heldByOtherProgram(seen.lastAutosave)) {
    g_startLock.present = true;
    g_startLock.path = seen.lastAutosave;
    g_startLock.time = seen.time;
  }
  if (!isAutosaveEnabled()) return;
  const std::string path = readInstanceLock();
  if (path.empty()) return;
  // Another program that is still running wrote it: nothing crashed.
  if (heldByOtherProgram(path)) {
    logInfo("the autosave %s belongs to a program still running", path.c_str());
    return;
  }
  // An autosave that is gone (its folder was cleaned, or moved) has nothing to give back: the
  // question would name a scene that is not there.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    logWarning("the last run did not end normally, but its autosave %s is gone", path.c_str());
    return;
  }
  if (p_keepScene) {
    g_keepCrashLock = true;
    logInfo("autosave from a crashed run kept at %s", path.c_str());
    return;
  }
  if (messageBox(MESSAGE_BOX_YES_NO, crashRecoveryQuestion(path).c_str(), "Crash Detected...") != 1) {
    // Declined, it is not offered again by a start meanwhile (another program) either; this
    // program's clean exit removes the lock as after a recovery.
    holdAutosave(path);
    return;
  }
  logInfo("Loading most recent autosave.");
  // Taken back, the autosave is this program's until it writes its own: a start meanwhile
  // (another program) does not offer it again.
  if (loadScene(path, SCENE_OPEN_AUTOSAVE, true, false)) holdAutosave(path);
}

}  // namespace orvo
