// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The reason an image load or save failed, kept with the call that failed.
//
// Readers and writers report a failure through imageFileError: the message goes to the log (a
// sink for people reading it) and into the innermost ImageFileErrorScope open on the calling
// thread. A load or save opens a scope around its reader or writer and hands the text back to
// its own caller, so a load on a worker thread never sees another thread's error and nothing
// reads a process-wide "last error".
//
// Scopes nest; a message is kept by the innermost one only. Several messages of one call are
// kept in order, joined by "; " (a library's own complaint, then the reader's summary).
#pragma once

#include <string>

#include "core/log.h"

namespace orvo {

class ImageFileErrorScope {
 public:
  // p_file names the file being read or written: the logged line then names it too (a reader
  // only knows its stream), the kept text stays the reader's own.
  explicit ImageFileErrorScope(const char* p_file = nullptr);
  ~ImageFileErrorScope();
  ImageFileErrorScope(const ImageFileErrorScope&) = delete;
  ImageFileErrorScope& operator=(const ImageFileErrorScope&) = delete;

  bool hasError() const { return !m_text.empty(); }
  // The messages reported while the scope was innermost; empty when none.
  const std::string& text() const { return m_text; }
  // Adds a message as if a reader had reported it (for callers' own failures).
  void add(const char* p_message);
  // The file named by this scope or, failing that, by the nearest enclosing one; empty when none.
  const std::string& file() const;

 private:
  std::string m_text;
  std::string m_file;
  ImageFileErrorScope* m_outer = nullptr;
};

// Logs the formatted message as an error, followed by the file the innermost scope names, and
// keeps the message in this thread's innermost scope.
void imageFileError(const char* p_format, ...) ORVO_PRINTF(1, 2);
// Keeps a library's detail in this thread's innermost scope without logging it: the reader
// logs its own one-line message, and the caller gets both.
void imageFileDetail(const char* p_format, ...) ORVO_PRINTF(1, 2);

}  // namespace orvo
