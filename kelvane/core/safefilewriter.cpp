#include "core/safefilewriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace orvo {

namespace {

// The file a save replaces: a symbolic link is followed to the file it names.
std::string replacedFile(const std::string& p_path) {
  struct stat st;
  if (::lstat(p_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p_path;
  char* real = ::realpath(p_path.c_str(), nullptr);
  if (!real) return p_path;  // a dangling link is written through, as an open would
  std::string resolved = real;
  std::free(real);
  return resolved;
}

int openDescriptor(const char* p_path, int p_flags, mode_t p_mode = 0) {
  int fd;
  do {
    fd = ::open(p_path, p_flags | O_CLOEXEC, p_mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Syncs the folder so that the rename itself is on disk. File systems that cannot sync a
// folder count as synced.
void syncFolder(const std::string& p_folder) {
  int fd = openDescriptor(p_folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Numbers the temporaries of this process.
std::atomic<uint32_t> g_temporaryCounter{0};

// The temporary's name for a target name: "." + name + ".tmp-", then "<pid>-<n>".
std::string temporaryPrefix(const std::string& p_name) {
  std::string prefix(1, '.');
  prefix.append(p_name, 0, NAME_MAX - 48);
  prefix.append(".tmp-");
  return prefix;
}

// The writer's process id of a temporary's name ("<prefix><pid>-<n>"), 0 when the name is not
// one of ours.
pid_t temporaryOwner(const char* p_name, size_t p_prefixLength) {
  const char* c = p_name + p_prefixLength;
  long long pid = 0;
  int digits = 0;
  for (; *c >= '0' && *c <= '9' && digits < 10; ++c, ++digits) pid = pid * 10 + (*c - '0');
  if (digits == 0 || *c != '-' || !c[1]) return 0;
  for (++c; *c; ++c)
    if (*c < '0' || *c > '9') return 0;
  return pid > 0 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}

// True when no process of that id runs (a process of another user still counts as running).
bool processGone(pid_t p_pid) { return p_pid != ::getpid() && ::kill(p_pid, 0) != 0 && errno == ESRCH; }

// Removes the temporaries in p_folder ("" for the working folder) whose writer has ended; with a
// non-empty p_prefix only those of that target.
void removeDeadTemporaries(const std::string& p_folder, const std::string& p_prefix) {
  DIR* dir = ::opendir(p_folder.empty() ? "." : p_folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    size_t prefixLength = 0;
    if (!p_prefix.empty()) {
      if (std::strncmp(name, p_prefix.c_str(), p_prefix.size()) != 0) continue;
      prefixLength = p_prefix.size();
    } else {
      if (name[0] != '.') continue;
      const char* marker = std::strstr(name, ".tmp-");
      if (!marker || marker == name) continue;
      // The last marker: a target's own name may hold ".tmp-".
      for (const char* next = marker; (next = std::strstr(next + 1, ".tmp-"));) marker = next;
      prefixLength = size_t(marker - name) + 5;
    }
    const pid_t owner = temporaryOwner(name, prefixLength);
    if (owner == 0 || !processGone(owner)) continue;
    const std::string path = p_folder + name;
    struct stat st;
    // Only files: never a folder or a link that happens to match.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// The folder of p_target ("" for the working folder) and the name its temporaries start with
// (room for the decoration kept within the longest name a folder entry may have); what a killed
// write of this target left behind goes now, before it adds up.
void prepareTemporaries(const std::string& p_target, std::string& r_folder, std::string& r_prefix) {
  const size_t slash = p_target.rfind('/');
  r_folder = slash == std::string::npos ? std::string() : p_target.substr(0, slash + 1);
  r_prefix = temporaryPrefix(p_target.substr(r_folder.size()));
  removeDeadTemporaries(r_folder, r_prefix);
}

// A temporary's path: this process's id and a number no other temporary of it took.
std::string numberedTemporary(const std::string& p_folder, const std::string& p_prefix) {
  return p_folder + p_prefix + std::to_string(::getpid()) + "-" + std::to_string(g_temporaryCounter.fetch_add(1));
}

}  // namespace

void removeLeftoverTemporaries(const char* p_folder) {
  if (!p_folder || !p_folder[0]) return;
  std::string folder = p_folder;
  if (folder.back() != '/') folder += '/';
  removeDeadTemporaries(folder, std::string());
}

std::string newTemporaryPathBeside(const std::string& p_target) {
  std::string folder, prefix;
  prepareTemporaries(p_target, folder, prefix);
  return numberedTemporary(folder, prefix);
}

std::string replacedFilePath(const std::string& p_path) { return replacedFile(p_path); }

void ignoreFileSizeSignal() {
  static const bool done = [] {
    struct sigaction current = {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)done;
}

SafeFileWriter::SafeFileWriter(const char* p_path, uint32_t p_flags) {
  if (p_path) open(p_path, p_flags);
}

SafeFileWriter::~SafeFileWriter() { discard(); }

void SafeFileWriter::fail(int p_error) {
  if (!m_failed) m_lastError = p_error ? p_error : EIO;
  m_failed = true;
}

bool SafeFileWriter::open(const char* p_path, uint32_t p_flags) {
  discard();
  m_failed = false;
  m_lastError = 0;
  if (!p_path || !p_path[0]) return false;
  const std::string path = fileResolvePath(p_path, p_flags);
  if (path.empty()) return false;
  ignoreFileSizeSignal();

  const std::string target = replacedFile(path);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    fail(EISDIR);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe: nothing to replace, the bytes go straight to it. The open does not
    // wait: a named pipe that nobody reads fails at once (ENXIO) instead of holding the
    // program forever; the writes then block as usual.
    int fd = openDescriptor(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
    if (fd < 0) {
      fail(errno);
      return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_handle = fd;
    m_target = target;
    return true;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    fail(errno);
    return false;
  }

  std::string folder, prefix;
  prepareTemporaries(target, folder, prefix);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = numberedTemporary(folder, prefix);
    int fd = openDescriptor(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      fail(errno);
      return false;
    }
    // A replaced file keeps its permissions; a new one has the umask's.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    m_handle = fd;
    m_target = target;
    m_temporary = temporary;
    return true;
  }
  fail(EEXIST);
  return false;
}

int64_t SafeFileWriter::write(const void* p_source, int64_t p_count) {
  if (m_handle < 0 || p_count <= 0) return 0;
  errno = 0;
  const int64_t n = fileWrite(m_handle, p_source, p_count);
  if (n < p_count) fail(errno);
  return n;
}

int64_t SafeFileWriter::size() {
  struct stat st;
  if (m_handle < 0 || ::fstat(static_cast<int>(m_handle), &st) != 0) return 0;
  return st.st_size;
}

int64_t SafeFileWriter::tell() { return m_handle < 0 ? 0 : fileTell(m_handle); }

bool SafeFileWriter::seek(int64_t p_position) { return m_handle >= 0 && fileSeek(m_handle, p_position); }

bool SafeFileWriter::commit() {
  if (m_handle < 0) return false;
  if (!m_failed && !fileCommit(m_handle)) fail(errno);
  const int64_t handle = m_handle;
  m_handle = -1;
  if (!fileClose(handle)) fail(errno);
  if (m_temporary.empty()) {
    m_target.clear();
    return !m_failed;
  }
  if (!m_failed && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) fail(errno);
  if (m_failed) {
    ::unlink(m_temporary.c_str());
  } else {
    const size_t slash = m_target.rfind('/');
    syncFolder(slash == std::string::npos ? std::string(".") : m_target.substr(0, slash + 1));
  }
  m_temporary.clear();
  m_target.clear();
  return !m_failed;
}

void SafeFileWriter::discard() {
  if (m_handle >= 0) fileClose(m_handle);
  m_handle = -1;
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
  m_target.clear();
}

bool writeFileSafely(const char* p_path, const void* p_data, int64_t p_count, uint32_t p_flags, int* r_error) {
  SafeFileWriter writer(p_path, p_flags);
  bool ok = writer.isOpen() && writer.write(p_data, p_count) == (p_count > 0 ? p_count : 0);
  ok = ok && writer.commit();
  if (r_error) *r_error = ok ? 0 : (writer.lastError() ? writer.lastError() : EIO);
  return ok;
}

}  // namespace orvo
