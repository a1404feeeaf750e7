// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXStreamTranslator: the FBX reader's view of an orvo::Stream, a BufferedStreamReader of 1 MiB
// (less for a shorter stream) with the read, line, seek and position calls the FBX file readers
// make.
//
// It never writes and never closes the stream (the caller owns it). Positions and sizes are
// 64-bit throughout, so files past 4 GiB read like small ones.
#pragma once

#include <cstdint>

#include "core/bufferedstreamreader.h"

namespace orvo {

class Stream;

class FBXStreamTranslator {
 public:
  static constexpr uint32_t kBufferSize = 0x100000;

  // Seek origins of seek().
  enum Origin : int { Begin = 0, Current = 1, End = 2 };

  explicit FBXStreamTranslator(Stream* p_stream);

  // Always open; the stream's state is the caller's.
  bool open() { return m_reader.seek(0); }
  bool close() { return true; }
  bool flush() { return true; }
  int64_t write(const void*, int64_t) { return 0; }
  // Up to p_size bytes into p_destination; the number read.
  int64_t read(void* p_destination, int64_t p_size) { return m_reader.read(p_destination, p_size); }
  // One line or word into p_buffer (at most p_maxSize - 1 characters and a NUL): carriage
  // returns are dropped, a line feed is stored and ends the line, and with p_stopAtSpace a blank
  // or tab ends it (consumed, not stored). Null when nothing was stored or p_maxSize < 2.
  char* readString(char* p_buffer, int p_maxSize, bool p_stopAtSpace);
  // Origin Begin: to p_offset; Current: p_offset from here; End: p_offset before the end.
  // Other origins do nothing. False when the stream cannot go there.
  bool seek(int64_t p_offset, int p_origin);
  int64_t position() const { return m_reader.tell(); }
  bool setPosition(int64_t p_position) { return m_reader.seek(p_position); }
  // Bytes from the current position to the end of the stream.
  int64_t remaining();

  int readerID = -1;
  int writerID = -1;

 private:
  BufferedStreamReader m_reader;
};

}  // namespace orvo
