// FBXStreamTranslator (export side): the FBX writer's stream over an orvo::Stream the caller
// opened for writing. Every call is forwarded to the wrapped stream, which the translator
// neither owns nor closes. Positions and counts are 64-bit.
#pragma once

#include <cstdint>

namespace orvo {

class Stream;

namespace fbxout {

class FBXStreamTranslator {
 public:
  enum State : int { Empty = 0, Open = 1, Closed = 2 };
  enum Origin : int { Begin = 0, Current = 1, End = 2 };

  explicit FBXStreamTranslator(Stream* p_stream) : m_stream(p_stream) {}

  // Empty while the stream holds no bytes, else Closed; Open is never reported.
  State getState() const;
  // Both go back to the stream's start; the stream stays open.
  bool open();
  bool close();
  bool flush();
  int64_t write(const void* p_data, int64_t p_count);
  int64_t read(void* p_buffer, int64_t p_count);
  // One line or word into p_buffer (at most p_maxSize - 1 bytes and a zero): carriage returns
  // are dropped, a line feed is stored and ends it, with p_stopAtSpace a blank or tab ends it
  // (consumed, not stored). Null when nothing was stored or p_maxSize < 2.
  char* readString(char* p_buffer, int p_maxSize, bool p_stopAtSpace);
  int getReaderID() const { return readerId; }
  int getWriterID() const { return writerId; }
  // Begin: to p_offset; Current: p_offset from here; End: p_offset before the end; any other
  // origin does nothing.
  void seek(int64_t p_offset, int p_origin);
  int64_t getPosition() const;
  void setPosition(int64_t p_position);
  int getError() const { return 0; }
  void clearError() {}

  int readerId = -1;
  int writerId = -1;

 private:
  Stream* m_stream;
};

}  // namespace fbxout
}  // namespace orvo
