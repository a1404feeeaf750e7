// SafeFileWriter: the one way a user's file is written. The bytes go to a temporary file in the
// target's folder; commit() syncs it, renames it over the target and syncs the folder, so the
// target is at every moment either the old file or the new one, byte for byte, even when the
// process is killed or the disk fills up part-way. A writer that is destroyed without a
// successful commit() removes its temporary file and leaves the target as it was.
//
// Details:
// - The temporary file is named "." + the target's name + ".tmp-<pid>-<n>": hidden, and in the
//   same folder so that the rename never crosses file systems. A process killed mid-save
//   leaves its temporary; the next open for the same target removes those whose process has
//   ended (removeLeftoverTemporaries does it for a whole folder at program start).
// - A replaced file keeps its permission bits; a new file gets the default ones (0666 less the
//   umask). An existing file we may not write is refused (EACCES), as opening it would be.
// - A target that is a symbolic link replaces the file the link points to; the link stays.
// - A target that exists and is not a regular file (a device such as /dev/stdout or /dev/full,
//   a pipe) cannot be replaced: it is written directly and commit() only syncs and closes.
// - A file-size limit (RLIMIT_FSIZE) would end the process with SIGXFSZ in the middle of a save,
//   leaving the temporary file behind. The first open therefore sets that signal to be ignored
//   (ignoreFileSizeSignal), so the write fails with EFBIG and is undone; programs call it at
//   start so that no other write of theirs is killed either.
//
// Paths are UTF-8 and are resolved as FileStream resolves them (path macros, data names) unless
// FILE_OPEN_NO_MACROS is given. Like every stream, the writer never logs: failures show in the
// results and in lastError(), and the caller reports them.
#pragma once

#include <cstdint>
#include <string>

#include "core/filestream.h"
#include "core/stream.h"

namespace orvo {

class SafeFileWriter : public Stream {
 public:
  SafeFileWriter() = default;
  // Opens at once when p_path is not null.
  explicit SafeFileWriter(const char* p_path, uint32_t p_flags = FILE_OPEN_DEFAULT);
  ~SafeFileWriter() override;
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Discards anything open, then creates the temporary file for p_path. False for a null or
  // empty path, a folder, an existing file that may not be written, or a folder where no file
  // can be created; the target is untouched either way.
  bool open(const char* p_path, uint32_t p_flags = FILE_OPEN_DEFAULT);
  // Makes the written bytes the target's contents. False when any write failed or the sync,
  // close or rename fails; the temporary file is then removed and the target is unchanged.
  // The writer is closed afterwards either way.
  bool commit();
  // Removes the temporary file; the target is unchanged. Nothing happens when nothing is open.
  void discard();

  bool isOpen() const override { return m_handle >= 0; }
  // Nothing can be read back.
  int64_t read(void*, int64_t) override { return 0; }
  int64_t write(const void* p_source, int64_t p_count) override;
  // False once a write failed.
  bool flush() override { return !m_failed; }
  // Bytes in the file so far.
  int64_t size() override;
  int64_t tell() override;
  bool seek(int64_t p_position) override;

  // True once a write, sync, close or rename failed.
  bool failed() const { return m_failed; }
  // The system error code (errno) of the first failure, 0 when none.
  int lastError() const { return m_lastError; }
  // The file that commit() replaces (resolved), empty when nothing is open.
  const std::string& target() const { return m_target; }

 private:
  void fail(int p_error);

  int64_t m_handle = -1;    // descriptor of the temporary file (or of the device), -1 when closed
  std::string m_target;     // the file being replaced
  std::string m_temporary;  // empty when writing directly to a device
  bool m_failed = false;
  int m_lastError = 0;
};

// For a writer that must write a user's file by its name itself (a library doing its own input
// and output): the path of a new temporary file beside p_target, named as the writer's own
// (".<name>.tmp-<pid>-<n>"), after removing those of p_target whose process has ended, so that
// killed writes do not add up. The caller makes the file, syncs it and renames it over p_target.
std::string newTemporaryPathBeside(const std::string& p_target);
// The file such a writer replaces for p_path: p_path itself, or the file it links to when it is
// a symbolic link (the link stays), as SafeFileWriter replaces it.
std::string replacedFilePath(const std::string& p_path);

// Ignores SIGXFSZ from now on, unless the program chose another action for it: writes past a
// file-size limit then fail with EFBIG instead of ending the process. Safe to call repeatedly.
void ignoreFileSizeSignal();

// Removes the temporaries in p_folder left by writers whose process has ended (any target's).
// Files of running processes, and anything not named like a temporary, stay.
void removeLeftoverTemporaries(const char* p_folder);

// Writes p_count bytes as the whole new contents of p_path through a SafeFileWriter. True when
// they reached the disk; on false the old file is unchanged and *r_error (when given) holds the
// system error code.
bool writeFileSafely(const char* p_path, const void* p_data, int64_t p_count, uint32_t p_flags = FILE_OPEN_DEFAULT,
                     int* r_error = nullptr);

}  // namespace orvo
