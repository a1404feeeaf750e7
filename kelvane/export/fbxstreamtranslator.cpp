/*
 * Adapts the file-style calls of an FBX writer to one Stream, keeping no position or buffer of its
 * own. Without a stream, transfers return 0 and open() fails, while close() and flush() still
 * report success.
 */
#include "export/fbxstreamtranslator.h"

#include "core/stream.h"

namespace orvo::fbxout {

FBXStreamTranslator::State FBXStreamTranslator::getState() const {
  return m_stream && m_stream->size() > 0 ? Closed : Empty;
}

bool FBXStreamTranslator::open() { return m_stream && m_stream->seek(0); }

bool FBXStreamTranslator::close() {
  if (m_stream) m_stream->seek(0);
  return true;
}

bool FBXStreamTranslator::flush() {
  if (m_stream) m_stream->flush();
  return true;
}

int64_t FBXStreamTranslator::write(const void* p_data, int64_t p_count) {
  if (!m_stream || p_count <= 0) return 0;
  return m_stream->write(p_data, p_count);
}

int64_t FBXStreamTranslator::read(void* p_buffer, int64_t p_count) {
  if (!m_stream || p_count <= 0) return 0;
  return m_stream->read(p_buffer, p_count);
}

// A line longer than the buffer comes back in pieces: with p_maxSize 5, "abcdef" and a line feed
// give "abcd", then "ef" with the line feed.
char* FBXStreamTranslator::readString(char* p_buffer, int p_maxSize, bool p_stopAtSpace) {
  if (!m_stream || !p_buffer || p_maxSize - 1 <= 0) return nullptr;
  int stored = 0;
  while (stored < p_maxSize - 1) {
    char c = 0;
    if (m_stream->read(&c, 1) != 1) break;
    // A leading blank ends the word with nothing stored, so the call returns null, just as at the
    // end of the data.
    if (p_stopAtSpace && (c == ' ' || c == '\t')) break;
    if (c == '\r') continue;
    p_buffer[stored++] = c;
    if (c == '\n') break;
  }
  if (stored == 0) return nullptr;
  p_buffer[stored] = 0;
  return p_buffer;
}

void FBXStreamTranslator::seek(int64_t p_offset, int p_origin) {
  if (!m_stream) return;
  switch (p_origin) {
    case Begin: m_stream->seek(p_offset); break;
    case Current: m_stream->seek(m_stream->tell() + p_offset); break;
    // The offset is subtracted: 10 in a 100-byte stream lands on 90.
    case End: m_stream->seek(m_stream->size() - p_offset); break;
    default: break;
  }
}

int64_t FBXStreamTranslator::getPosition() const { return m_stream ? m_stream->tell() : 0; }

void FBXStreamTranslator::setPosition(int64_t p_position) {
  if (m_stream) m_stream->seek(p_position);
}

}  // namespace orvo::fbxout
