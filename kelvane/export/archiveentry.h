// writeArchiveEntry: appends one entry to a web-viewer package, a flat sequence of entries with
// no header, directory or trailer. Entry layout, little-endian, no padding: the name and its
// zero byte, the MIME type and its zero byte, flags (bit 0 compressed, bit 1 signed), stored
// size, original size (uint32 each), then the stored bytes.
//
// Compression (the 12-bit dictionary coder of core/lzw.h) is kept only when it saves more than
// 2 % and more than 64 KiB. A signed entry is preceded by its companion NAME.sig
// ("application/json", flags 0) holding the signature of the uncompressed content.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class Stream;
struct ArchiveSigningKeys;

struct ArchiveEntry {
  std::string name;
  std::string mimeType;
  uint32_t flags = 0;
};

enum ArchiveEntryFlag : uint32_t { ARCHIVE_ENTRY_COMPRESSED = 1, ARCHIVE_ENTRY_SIGNED = 2 };

// What one call wrote, the companion first when there is one.
struct ArchiveEntryWritten {
  uint32_t flags = 0;
  uint32_t storedSize = 0;
  uint32_t originalSize = 0;
};

// p_keys null: not signed. False, with the reason, when the content reaches 4 GiB (nothing is
// written then: "archive entry NAME is too large"), a name or type holds a zero byte, or a write
// of the stream fails.
bool writeArchiveEntry(const ArchiveEntry& p_entry, Stream& r_stream, const void* p_data, uint64_t p_size,
                       bool p_compress, const ArchiveSigningKeys* p_keys, std::string* r_error = nullptr,
                       ArchiveEntryWritten* r_companion = nullptr, ArchiveEntryWritten* r_written = nullptr);

}  // namespace orvo
