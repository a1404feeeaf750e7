/*
 * Reads and writes files over POSIX descriptors in two layers. The free functions work on a bare
 * handle, a descriptor widened to 64 bits with -1 for failure, and report short counts; FileStream
 * owns one such handle, tracks its mode and remembers the first error. Paths pass through
 * fileResolvePath on opening. A write failure is kept until close, whose result therefore covers
 * the writes, the sync and the closing together.
 */
#include "core/filestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/datafolder.h"
#include "core/path.h"

namespace orvo {

namespace {

// The largest transfer one system call is asked for.
constexpr int64_t kMaxPiece = 2147483647;

}  // namespace

std::string fileResolvePath(const char* p_path, uint32_t p_flags) {
  if (!p_path) return {};
  std::string path = p_path;
  if (!(p_flags & FILE_OPEN_NO_MACROS)) {
    // Macros come before the data test, so a macro that expands to a "data/" name is mapped as
    // well.
    if (path.find('%') != std::string::npos) pathExpandMacros(path);
    if (isDataFileName(path.c_str())) path = dataFilePath(path.c_str());
  }
  return path;
}

int64_t fileOpen(const char* p_path, int32_t p_mode, uint32_t p_flags) {
  if (p_mode != FILE_MODE_READ && p_mode != FILE_MODE_WRITE) return -1;
  if (!p_path || !p_path[0]) return -1;
  const std::string path = fileResolvePath(p_path, p_flags);
  if (path.empty()) return -1;

  const bool reading = p_mode == FILE_MODE_READ;
  // Reading opens without blocking, so that a pipe with no writer is refused instead of
  // holding the open forever; a regular file reads the same either way.
  int flags = O_CLOEXEC;
  flags |= reading ? (O_RDONLY | O_NONBLOCK) : (O_WRONLY | O_CREAT | O_TRUNC);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;

  // A folder opens read-only on Linux, but it is not a file.
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  if (reading) {
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      // Set after the descriptor is closed, since close could itself change errno;
      // FileStream::open picks the code up from there.
      errno = kFileNotRegularError;
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}

// Loops because read may deliver less than asked; a short total means end of file or an error,
// which look alike to the caller. A request for 3,000,000,000 bytes asks for 2,147,483,647 first
// and, if that is filled, for 852,516,353 next.
int64_t fileRead(int64_t p_handle, void* p_destination, int64_t p_count) {
  if (p_handle < 0 || p_count <= 0) return 0;
  char* out = static_cast<char*>(p_destination);
  int64_t total = 0;
  while (total < p_count) {
    size_t piece = static_cast<size_t>(std::min(p_count - total, kMaxPiece));
    ssize_t n = ::read(static_cast<int>(p_handle), out + total, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t fileReadAt(int64_t p_handle, int64_t p_position, void* p_destination, int64_t p_count) {
  if (p_handle < 0 || p_count <= 0 || p_position < 0) return 0;
  char* out = static_cast<char*>(p_destination);
  int64_t total = 0;
  while (total < p_count) {
    size_t piece = static_cast<size_t>(std::min(p_count - total, kMaxPiece));
    // pread takes its own offset and leaves the file position alone, so a sequential fileRead on
    // the same handle is not disturbed.
    ssize_t n = ::pread(static_cast<int>(p_handle), out + total, piece, static_cast<off_t>(p_position + total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t fileWrite(int64_t p_handle, const void* p_source, int64_t p_count) {
  if (p_handle < 0 || p_count <= 0) return 0;
  const char* in = static_cast<const char*>(p_source);
  int64_t total = 0;
  while (total < p_count) {
    size_t piece = static_cast<size_t>(std::min(p_count - total, kMaxPiece));
    ssize_t n = ::write(static_cast<int>(p_handle), in + total, piece);
    if (n < 0 && errno == EINTR) continue;
    // A full disk, for one, ends the loop with fewer bytes than asked; FileStream::write turns
    // that into a failure.
    if (n <= 0) break;
    total += n;
  }
  return total;
}

bool fileSeek(int64_t p_handle, int64_t p_position) {
  if (p_handle < 0) return false;
  return ::lseek(static_cast<int>(p_handle), p_position, SEEK_SET) >= 0;
}

int64_t fileTell(int64_t p_handle) {
  if (p_handle < 0) return 0;
  off_t pos = ::lseek(static_cast<int>(p_handle), 0, SEEK_CUR);
  return pos < 0 ? 0 : pos;
}

bool fileAtEnd(int64_t p_handle) {
  if (p_handle < 0) return true;
  struct stat st;
  if (::fstat(static_cast<int>(p_handle), &st) != 0) return true;
  return fileTell(p_handle) >= st.st_size;
}

bool fileCommit(int64_t p_handle) {
  if (p_handle < 0) return false;
  if (::fsync(static_cast<int>(p_handle)) == 0) return true;
  // Devices and pipes have nothing to sync.
  return errno == EINVAL || errno == EROFS;
}

bool fileClose(int64_t p_handle) {
  if (p_handle < 0) return false;
  // Linux closes the descriptor even when close reports EINTR; never retry.
  return ::close(static_cast<int>(p_handle)) == 0 || errno == EINTR;
}

FileStream::FileStream(const char* p_path, int32_t p_mode, uint32_t p_flags) {
  if (p_path) open(p_path, p_mode, p_flags);
}

FileStream::~FileStream() { close(); }

bool FileStream::open(const char* p_path, int32_t p_mode, uint32_t p_flags) {
  close();
  m_failed = false;
  m_lastError = 0;
  // Cleared so that a refusal made without a system call, such as an empty path, leaves
  // m_lastError at 0 instead of an old code.
  errno = 0;
  int64_t handle = fileOpen(p_path, p_mode, p_flags);
  if (handle < 0) {
    m_lastError = errno;
    return false;
  }
  m_handle = handle;
  m_mode = p_mode;
  off_t end = ::lseek(static_cast<int>(handle), 0, SEEK_END);
  m_size = end < 0 ? 0 : end;
  ::lseek(static_cast<int>(handle), 0, SEEK_SET);
  return true;
}

void FileStream::fail(int p_error) {
  // The first error is kept, as later ones may only follow from it; EIO fills in when no code was
  // set.
  if (!m_failed) m_lastError = p_error ? p_error : EIO;
  m_failed = true;
}

// Written data is synced before the descriptor goes, and both steps feed the result. Take it from
// the call that does the closing: an already closed stream returns true, and the destructor drops
// the result.
bool FileStream::close() {
  if (m_mode == FILE_MODE_CLOSED) return true;
  if (m_mode == FILE_MODE_WRITE && !fileCommit(m_handle)) fail(errno);
  if (!fileClose(m_handle)) fail(errno);
  m_handle = -1;
  m_size = 0;
  m_mode = FILE_MODE_CLOSED;
  return !m_failed;
}

int64_t FileStream::read(void* p_destination, int64_t p_count) {
  if (m_mode == FILE_MODE_CLOSED) return 0;
  return fileRead(m_handle, p_destination, p_count);
}

int64_t FileStream::readAt(int64_t p_position, void* p_destination, int64_t p_count) {
  if (m_mode != FILE_MODE_READ) return 0;
  return fileReadAt(m_handle, p_position, p_destination, p_count);
}

int64_t FileStream::write(const void* p_source, int64_t p_count) {
  if (m_mode == FILE_MODE_CLOSED || p_count <= 0) return 0;
  errno = 0;
  int64_t n = fileWrite(m_handle, p_source, p_count);
  // Writing to a stream opened for reading also lands here, since the descriptor refuses it and
  // nothing is written.
  if (n < p_count) fail(errno);
  return n;
}

int64_t FileStream::tell() { return m_mode == FILE_MODE_CLOSED ? 0 : fileTell(m_handle); }

bool FileStream::seek(int64_t p_position) {
  if (m_mode == FILE_MODE_CLOSED) return false;
  return fileSeek(m_handle, p_position);
}

bool FileStream::skip(int64_t p_count) {
  if (p_count == 0) return true;
  if (m_mode == FILE_MODE_CLOSED) return false;
  // p_count may be negative; a move to before the start of the file fails and leaves the position
  // as it was.
  return ::lseek(static_cast<int>(m_handle), p_count, SEEK_CUR) >= 0;
}

bool FileStream::atEnd() {
  if (m_mode == FILE_MODE_CLOSED) return true;
  // Compares with the size taken at open, so growth of the file since then is not seen, unlike in
  // fileAtEnd.
  return tell() >= m_size;
}

}  // namespace orvo
