#include "export/archiveentry.h"

#include "core/lzw.h"
#include "core/stream.h"
#include "export/archivesignature.h"
#include "export/jsonwriter.h"

namespace orvo {

namespace {

bool put(Stream& r_stream, const void* p_data, uint64_t p_size) {
  return p_size == 0 || r_stream.write(p_data, int64_t(p_size)) == int64_t(p_size);
}

bool putWord(Stream& r_stream, uint32_t p_value) {
  const uint8_t bytes[4] = {uint8_t(p_value), uint8_t(p_value >> 8), uint8_t(p_value >> 16), uint8_t(p_value >> 24)};
  return put(r_stream, bytes, 4);
}

bool failWith(std::string* r_error, const std::string& p_reason) {
  if (r_error) *r_error = p_reason;
  return false;
}

}  // namespace

bool writeArchiveEntry(const ArchiveEntry& p_entry, Stream& r_stream, const void* p_data, uint64_t p_size,
                       bool p_compress, const ArchiveSigningKeys* p_keys, std::string* r_error,
                       ArchiveEntryWritten* r_companion, ArchiveEntryWritten* r_written) {
  if (p_size >= (uint64_t(1) << 32)) return failWith(r_error, "archive entry " + p_entry.name + " is too large");
  if (p_entry.name.find('\0') != std::string::npos || p_entry.mimeType.find('\0') != std::string::npos)
    return failWith(r_error, "archive entry " + p_entry.name + " has a zero byte in its name or type");
  if (p_size && !p_data) return failWith(r_error, "archive entry " + p_entry.name + " has no content");

  uint32_t flags = p_entry.flags;
  const void* stored = p_data;
  uint64_t storedSize = p_size;
  SmartReference<Compression::Result> coded;
  if (p_compress && p_size > 0) {
    coded = Compression::compressLZW(p_data, int64_t(p_size));
    if (coded) {
      const uint64_t codedSize = uint64_t(coded->size());
      if (codedSize < p_size * 98 / 100 && p_size - codedSize > 65536) {
        flags |= ARCHIVE_ENTRY_COMPRESSED;
        stored = coded->data();
        storedSize = codedSize;
      }
    }
  }
  if (p_keys) {
    flags |= ARCHIVE_ENTRY_SIGNED;
    JSONWriter signature;
    signArchiveEntry(signature, *p_keys, p_data, p_size);
    ArchiveEntry companion;
    companion.name = p_entry.name + ".sig";
    companion.mimeType = "application/json";
    if (!writeArchiveEntry(companion, r_stream, signature.text().data(), signature.text().size(), false, nullptr,
                           r_error, nullptr, r_companion))
      return false;
  }
  const bool ok = put(r_stream, p_entry.name.c_str(), p_entry.name.size() + 1) &&
                  put(r_stream, p_entry.mimeType.c_str(), p_entry.mimeType.size() + 1) && putWord(r_stream, flags) &&
                  putWord(r_stream, uint32_t(storedSize)) && putWord(r_stream, uint32_t(p_size)) &&
                  put(r_stream, stored, storedSize);
  if (!ok) return failWith(r_error, "write failed");
  if (r_written) *r_written = {flags, uint32_t(storedSize), uint32_t(p_size)};
  return true;
}

}  // namespace orvo
