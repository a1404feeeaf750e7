// gzip streams over zlib: GZipWriter compresses stream to stream; gunzipStream decompresses a
// whole stream. Both work in 16 KiB pieces with fixed buffers. Failures are logged at error
// level and returned.
//
// Inflating stops with an error once the output passes inflateSizeLimit() (4 GiB unless
// changed), so a small archive cannot inflate into unbounded memory.
#pragma once

#include <cstdint>

namespace orvo {

class Stream;

class GZipWriter {
 public:
  // Sets up deflate with the gzip wrapper (default level, 32 KiB window, memory level 8).
  explicit GZipWriter(Stream* p_output);
  // Finishes the gzip stream when finish() was not called.
  ~GZipWriter();
  GZipWriter(const GZipWriter&) = delete;
  GZipWriter& operator=(const GZipWriter&) = delete;

  // Compresses the whole input (from its start) into the output. False after finish(), when
  // the input fails, or when the output does not take every byte (the writer is then ended).
  bool addStream(Stream* p_input);
  // Writes the end of the gzip stream. False when the output does not take every byte.
  bool finish();

  bool isFinalized() const { return m_finalized; }

 private:
  struct State;
  void end();

  Stream* m_output;  // not owned
  State* m_state;    // zlib deflate state, owned
  bool m_finalized = false;
};

// Logs the message of a zlib result code; true for 0 (no error).
bool reportZlibError(int p_result);

// Inflates the whole gzip input into the output. True when the gzip stream ended properly;
// otherwise "gzip inflate could not complete (file may be corrupt or truncated)" is logged and
// the bytes inflated so far are in the output.
bool gunzipStream(Stream* p_input, Stream* p_output);

// The most bytes gunzipStream produces before it stops with an error.
uint64_t inflateSizeLimit();
void setInflateSizeLimit(uint64_t p_bytes);

}  // namespace orvo
