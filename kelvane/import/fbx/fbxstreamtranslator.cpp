// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/fbx/fbxstreamtranslator.h"

#include "core/stream.h"

namespace orvo {

namespace {

// The buffer's size: 1 MiB, or the bytes the stream has left when that is less.
uint32_t bufferSize(Stream* p_stream) {
  if (!p_stream || !p_stream->isOpen()) return 1;
  const int64_t left = p_stream->size() - p_stream->tell();
  // With 300 bytes left the buffer is 300 bytes; a stream at or past its end gets 1, so the size
  // is never zero.
  return left <= 0 ? 1 : left < FBXStreamTranslator::kBufferSize ? uint32_t(left) : FBXStreamTranslator::kBufferSize;
}

}  // namespace

FBXStreamTranslator::FBXStreamTranslator(Stream* p_stream) : m_reader(p_stream, bufferSize(p_stream)) {
  m_reader.refill();
}

char* FBXStreamTranslator::readString(char* p_buffer, int p_maxSize, bool p_stopAtSpace) {
  if (!p_buffer || p_maxSize - 1 <= 0) return nullptr;
  int stored = 0;
  uint8_t byte = 0;
  // The limit is tested first, so a full buffer leaves the next byte unread for the following
  // call.
  while (stored < p_maxSize - 1 && m_reader.readByte(&byte)) {
    if (p_stopAtSpace && (byte == ' ' || byte == '\t')) break;
    if (byte == '\r') continue;
    p_buffer[stored++] = char(byte);
    if (byte == '\n') break;
  }
  // An empty line still returns "\n", but a leading blank with p_stopAtSpace also ends here, so
  // null alone does not prove the end of the stream.
  if (stored == 0) return nullptr;
  p_buffer[stored] = '\0';
  return p_buffer;
}

bool FBXStreamTranslator::seek(int64_t p_offset, int p_origin) {
  switch (p_origin) {
    case Begin: return m_reader.seek(p_offset);
    case Current: return m_reader.seek(m_reader.tell() + p_offset);
    case End: {
      Stream* stream = m_reader.stream();
      if (!stream || !stream->isOpen()) return false;
      // The offset counts backwards: 10 in a 100-byte stream goes to 90.
      return m_reader.seek(stream->size() - p_offset);
    }
    default: return false;
  }
}

int64_t FBXStreamTranslator::remaining() {
  Stream* stream = m_reader.stream();
  if (!stream || !stream->isOpen()) return 0;
  // Measured from the reader's position, since the stream's own can be ahead by the buffered
  // bytes.
  int64_t left = stream->size() - m_reader.tell();
  return left > 0 ? left : 0;
}

}  // namespace orvo
