// TAR archives: the writer (orvo::TAR), a shifted stream view (TarStreamProxy) and the
// unpacker that writes an archive's files into a folder.
//
// Header written per entry (512 bytes, zero unless listed): name at 0 (100), mode "0000644" at
// 100, size "%011llo" at 124, modification time at 136, checksum "%06o" and a NUL at 148,
// type 0 at 156, "ustar" and a NUL at 257, version " " and a NUL at 263, group "users" at 297,
// name prefix at 345 (155). Data follows, padded with zeros to 512; the archive ends with 1024
// zero bytes. Names that do not fit the name field are split at a '/' into prefix and name;
// when no split fits, a POSIX extended header carries the whole name. Names are never cut.
//
// Unpacking writes nothing outside its target folder: absolute names, ".." segments, names
// under a link, and links are never created; links that point out are reported. A hard link to
// a file unpacked before it gives a copy of that file under the link's name.
#pragma once

#include <cstdint>

#include "core/stream.h"

namespace orvo {

class TAR {
 public:
  explicit TAR(Stream* p_output) : m_output(p_output) {}

  // Adds an entry covering the source from its current position to its end, copied in 4 MiB
  // pieces. False (logged) for an empty name, a source of 8 GiB or more, a source that ends
  // early, or an output that does not take every byte.
  bool addEntry(const char* p_name, Stream* p_source);
  // Writes the 1024 zero bytes that end the archive and flushes the output.
  bool finish();
  // Writes zero bytes until p_count reaches a multiple of 512.
  bool pad(int64_t p_count);

 private:
  bool writeHeader(const char* p_name, int64_t p_size, char p_type);

  Stream* m_output;  // not owned
};

// A view of a parent stream shifted by a base offset.
class TarStreamProxy : public Stream {
 public:
  TarStreamProxy(Stream* p_parent, int64_t p_base) : m_parent(p_parent), m_base(p_base) {}

  bool isOpen() const override { return true; }
  int64_t read(void*, int64_t) override { return 0; }
  int64_t write(const void* p_source, int64_t p_count) override { return m_parent->write(p_source, p_count); }
  bool flush() override { return m_parent->flush(); }
  int64_t size() override { return m_parent->size() - m_base; }
  int64_t tell() override { return m_parent->tell() - m_base; }
  // Succeeds for 0 <= position <= size().
  bool seek(int64_t p_position) override;

 private:
  Stream* m_parent;
  int64_t m_base;
};

// Writes the archive's files under p_destination, creating folders as needed. Stops with true
// at the first zero header or the end of the input. Entries that would land outside the
// destination are skipped with a logged reason (counted in *r_refused). False when a header
// is cut short or damaged, or a file cannot be written (files already written stay).
bool unpackTar(const char* p_destination, Stream* p_input, uint32_t* r_refused = nullptr);

}  // namespace orvo
