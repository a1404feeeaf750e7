// FileStream: an orvo::Stream over an operating-system file, and the same steps as free
// functions over a bare file handle.
//
// Paths are UTF-8. A path holding '%' has its path macros expanded, and a data name
// ("data/...") is looked up in the data folder (core/datafolder.h), before it is opened unless
// FILE_OPEN_NO_MACROS is given. Folders never open as files. There is no buffering of our
// own: every read and write goes straight to the system, so callers transfer whole blocks.
//
// Write failures are kept: a short write, a failed sync or a failed close marks the stream as
// failed, and flush() and close() report it, so that a save that did not reach the disk never
// reports success. lastError() gives the system error code of the first failure.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "core/stream.h"

namespace orvo {

enum FileMode : int32_t { FILE_MODE_CLOSED = 0, FILE_MODE_READ = 1, FILE_MODE_WRITE = 2 };

enum FileOpenFlags : uint32_t {
  FILE_OPEN_DEFAULT = 0,
  FILE_OPEN_NO_MACROS = 1,  // use the path as it is, even when it holds '%' or starts with "data/"
};

// The path a file function opens: p_path with its path macros expanded and a data name looked
// up in the data folder, unless p_flags holds FILE_OPEN_NO_MACROS. Empty for a null path.
std::string fileResolvePath(const char* p_path, uint32_t p_flags = FILE_OPEN_DEFAULT);

// The error code (errno) of a refused open for reading of something that exists but is not a
// regular file (a pipe, a socket, a device): such a thing may never deliver an end, and a pipe
// without a writer would block the open itself.
constexpr int kFileNotRegularError = EINVAL;

// Bare-handle file functions. A handle is the system file descriptor; -1 means no file.
// fileOpen returns -1 on failure (mode other than read or write, null or empty path, a folder,
// for reading anything but a regular file (errno kFileNotRegularError), or a system failure).
int64_t fileOpen(const char* p_path, int32_t p_mode, uint32_t p_flags = FILE_OPEN_DEFAULT);
// Transfer in pieces of at most 2^31 - 1 bytes; the result is the number of bytes moved.
int64_t fileRead(int64_t p_handle, void* p_destination, int64_t p_count);
// Reads from p_position on without moving the handle's position (safe from several threads).
int64_t fileReadAt(int64_t p_handle, int64_t p_position, void* p_destination, int64_t p_count);
int64_t fileWrite(int64_t p_handle, const void* p_source, int64_t p_count);
// Absolute seek; false on failure.
bool fileSeek(int64_t p_handle, int64_t p_position);
// Current position; 0 when the handle is not open or on failure.
int64_t fileTell(int64_t p_handle);
// True when the position is at or beyond the end of the file.
bool fileAtEnd(int64_t p_handle);
// Makes the written data durable. Special files that cannot be synced (devices, pipes)
// count as synced.
bool fileCommit(int64_t p_handle);
bool fileClose(int64_t p_handle);

class FileStream : public Stream {
 public:
  FileStream() = default;
  // Opens at once when p_path is not null.
  FileStream(const char* p_path, int32_t p_mode, uint32_t p_flags = FILE_OPEN_DEFAULT);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Closes an open file first. Read opens read-only; write creates or truncates. On success
  // the size is measured. False for a mode other than read or write, a null or empty path, a
  // folder, or a path that does not open.
  bool open(const char* p_path, int32_t p_mode, uint32_t p_flags = FILE_OPEN_DEFAULT);
  // Commits a file opened for writing to disk and closes it. False when any write, the commit
  // or the close failed; the stream is closed afterwards either way. True when nothing was open.
  bool close();

  bool isOpen() const override { return m_mode != FILE_MODE_CLOSED; }
  int64_t read(void* p_destination, int64_t p_count) override;
  // Positioned reads of a file opened for reading.
  bool readsAt() const override { return m_mode == FILE_MODE_READ; }
  int64_t readAt(int64_t p_position, void* p_destination, int64_t p_count) override;
  int64_t write(const void* p_source, int64_t p_count) override;
  // Nothing is buffered; data reaches the disk at close(). False after a failed write.
  bool flush() override { return !m_failed; }
  // The size measured at open (0 for a file opened for writing).
  int64_t size() override { return m_size; }
  int64_t tell() override;
  bool seek(int64_t p_position) override;
  // Relative seek from the current position.
  bool skip(int64_t p_count) override;
  bool atEnd() override;

  int32_t mode() const { return m_mode; }
  int64_t handle() const { return m_handle; }
  // True once a write, commit or close of this file failed.
  bool failed() const { return m_failed; }
  // The system error code (errno) of the first failure, 0 when none; after a failed open, why
  // it failed (kFileNotRegularError for a pipe or device opened for reading).
  int lastError() const { return m_lastError; }

 private:
  void fail(int p_error);

  int64_t m_handle = -1;  // file descriptor, -1 when closed
  int64_t m_size = 0;     // measured at open
  int32_t m_mode = FILE_MODE_CLOSED;
  bool m_failed = false;
  int m_lastError = 0;
};

}  // namespace orvo
