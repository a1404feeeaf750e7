/*
 * Compresses and decompresses gzip data between two streams, one 16 KiB piece at a time, so memory
 * use does not grow with the data. The writer keeps a single deflate stream open from construction
 * to finish(), so several addStream calls run together into one compressed member. A failed read
 * or write ends the writer for good. Inflating is a single call that walks through the members in
 * turn and judges the outcome after its loop, from the last zlib result and a few flags.
 */
#include "core/gzip.h"

#include <zlib.h>

#include <algorithm>

#include "core/log.h"
#include "core/stream.h"

namespace orvo {

namespace {

constexpr uInt kChunk = 16384;

uint64_t& sizeLimit() {
  static uint64_t s_limit = 4ull << 30;
  return s_limit;
}

}  // namespace

struct GZipWriter::State {
  z_stream stream{};
  bool live = false;  // deflate initialised and not yet ended
  Bytef buffer[kChunk];
};

uint64_t inflateSizeLimit() { return sizeLimit(); }
void setInflateSizeLimit(uint64_t p_bytes) { sizeLimit() = p_bytes; }

// Codes without a case, such as Z_BUF_ERROR, return false with nothing logged.
bool reportZlibError(int p_result) {
  switch (p_result) {
    case Z_OK: return true;
    case Z_VERSION_ERROR: logError("gzip Error: zlib version mismatch"); break;
    case Z_MEM_ERROR: logError("gzip Error: out of memory"); break;
    case Z_DATA_ERROR: logError("gzip Error: invalid or incomplete deflate data"); break;
    case Z_STREAM_ERROR: logError("gzip Error: invalid compression level"); break;
    case Z_ERRNO: logError("gzip Error: stream error"); break;
    default: break;
  }
  return false;
}

// A failed setup shows only in the log and in `live`; addStream and finish then return false.
GZipWriter::GZipWriter(Stream* p_output) : m_output(p_output), m_state(new State) {
  int result = deflateInit2(&m_state->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  m_state->live = result == Z_OK;
  reportZlibError(result);
}

// The output must outlive the writer, because finish() may still write here. Its result is lost,
// so a caller that needs it calls finish() first.
GZipWriter::~GZipWriter() {
  if (!m_finalized) finish();
  end();
  delete m_state;
}

void GZipWriter::end() {
  if (m_state->live) deflateEnd(&m_state->stream);
  m_state->live = false;
}

bool GZipWriter::addStream(Stream* p_input) {
  if (m_finalized) {
    logError("GZip Error: GZip is already finalized");
    return false;
  }
  if (!m_state->live || !p_input || !m_output) {
    logError("gzip Error: stream error");
    return false;
  }
  p_input->seek(0);
  if (p_input->atEnd()) return true;
  Bytef in[kChunk];
  z_stream& z = m_state->stream;
  for (;;) {
    int64_t n = p_input->read(in, kChunk);
    if (!p_input->isOpen() || n < 0) {
      end();
      // Keeps the destructor from writing an end to a stream that has already broken off.
      m_finalized = true;
      logError("gzip Error: stream error");
      return false;
    }
    z.next_in = in;
    z.avail_in = uInt(n);
    // A full output buffer means deflate may hold more, so it is called again; room left over
    // means this piece of input is used up. Bytes may stay inside deflate until a later call or
    // finish().
    do {
      z.next_out = m_state->buffer;
      z.avail_out = kChunk;
      deflate(&z, Z_NO_FLUSH);
      int64_t produced = kChunk - z.avail_out;
      if (produced > 0 && m_output->write(m_state->buffer, produced) != produced) {
        end();
        m_finalized = true;
        logError("gzip Error: stream error");
        return false;
      }
    } while (z.avail_out == 0);
    // A read that brings nothing while the input claims more would loop for ever.
    if (p_input->atEnd() || n == 0) return true;
  }
}

bool GZipWriter::finish() {
  if (m_finalized) return true;
  m_finalized = true;
  if (!m_state->live || !m_output) return false;
  z_stream& z = m_state->stream;
  z.next_in = nullptr;
  z.avail_in = 0;
  int result;
  do {
    z.next_out = m_state->buffer;
    z.avail_out = kChunk;
    result = deflate(&z, Z_FINISH);
    int64_t produced = kChunk - z.avail_out;
    if (produced > 0 && m_output->write(m_state->buffer, produced) != produced) {
      end();
      logError("gzip Error: stream error");
      return false;
    }
  } while (z.avail_out == 0 && result != Z_STREAM_END);
  end();
  return result == Z_STREAM_END;
}

bool gunzipStream(Stream* p_input, Stream* p_output) {
  if (!p_input || !p_output) return false;
  z_stream z{};
  int result = inflateInit2(&z, 31);
  if (!reportZlibError(result)) return false;
  Bytef in[kChunk];
  Bytef out[kChunk];
  uint64_t total = 0;
  uint64_t trailing = 0;
  bool writeFailed = false, tooLarge = false, readFailed = false;
  // A gzip file is a series of members, each a whole compressed stream; after the end of one,
  // zero padding is skipped and a further member is inflated on to the same output.
  bool betweenMembers = false;
  // Stands for "no member completed", so an empty input ends as a failure.
  result = Z_BUF_ERROR;
  for (;;) {
    if (z.avail_in == 0) {
      if (p_input->atEnd()) break;
      int64_t n = p_input->read(in, kChunk);
      if (n <= 0) {
        readFailed = true;
        break;
      }
      z.next_in = in;
      z.avail_in = uInt(n);
    }
    if (betweenMembers) {
      while (z.avail_in > 0 && *z.next_in == 0) {
        ++z.next_in;
        --z.avail_in;
      }
      if (z.avail_in == 0) continue;
      // One byte is left over, so at most 16383 more are read behind it and the buffer still fits.
      if (z.avail_in == 1 && *z.next_in == 0x1f && !p_input->atEnd()) {
        // The magic's second byte is in the next piece: bring both together.
        in[0] = 0x1f;
        int64_t n = p_input->read(in + 1, kChunk - 1);
        z.next_in = in;
        z.avail_in = uInt(1 + std::max<int64_t>(n, 0));
      }
      // `result` is still Z_STREAM_END from the member before, so trailing bytes lead to a warning
      // and success.
      if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b) {
        // Bytes that cannot start a member: the compressed data ended before them.
        trailing = z.avail_in;
        while (!p_input->atEnd()) {
          int64_t n = p_input->read(in, kChunk);
          if (n <= 0) break;
          trailing += uint64_t(n);
        }
        break;
      }
      // Readies the same inflate state for the next member; the input position stays where it is.
      if (inflateReset(&z) != Z_OK) {
        result = Z_STREAM_ERROR;
        break;
      }
      betweenMembers = false;
    }
    do {
      z.next_out = out;
      z.avail_out = kChunk;
      result = inflate(&z, Z_SYNC_FLUSH);
      // Z_BUF_ERROR only means no progress was possible, as when the previous call exactly filled
      // the buffer.
      if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) break;
      int64_t produced = kChunk - z.avail_out;
      total += uint64_t(produced);
      // Checked before writing and summed over all members, so the output never exceeds the limit.
      // With a limit of 20000, the first 16384 bytes are written, the next full piece makes 32768
      // and is dropped.
      if (total > sizeLimit()) {
        tooLarge = true;
        break;
      }
      if (produced > 0 && p_output->write(out, produced) != produced) {
        writeFailed = true;
        break;
      }
    } while (z.avail_out == 0 && result != Z_STREAM_END);
    if (result == Z_STREAM_END && !tooLarge && !writeFailed) {
      betweenMembers = true;
      continue;
    }
    if ((result != Z_OK && result != Z_BUF_ERROR) || tooLarge || writeFailed) break;
  }
  bool ended = inflateEnd(&z) == Z_OK;
  if (tooLarge) {
    logError("gzip inflate stopped: the data inflates to more than %llu bytes", static_cast<unsigned long long>(sizeLimit()));
    return false;
  }
  if (writeFailed) {
    logError("gzip Error: stream error");
    return false;
  }
  // Input that stops inside a member leaves Z_OK or Z_BUF_ERROR here and so fails.
  if (result != Z_STREAM_END || !ended || readFailed) {
    logError("gzip inflate could not complete (file may be corrupt or truncated)");
    return false;
  }
  if (trailing > 0) {
    logWarning("gzip data is followed by %llu bytes that are not compressed data; they are ignored",
               static_cast<unsigned long long>(trailing));
  }
  return true;
}

}  // namespace orvo
