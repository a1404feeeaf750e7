// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "usd/usdzarchive.h"

#include <cstring>

namespace orvo::usd {

namespace {

// Indexes an uncompressed zip held in memory, so that entries can be looked up by name and read in
// place. open() finds the end record, walks the central directory it points to and follows each
// record to its local header to learn where the data starts. The helpers assemble little-endian
// fields byte by byte, so alignment does not matter. find() and data() rely on the entries and the
// byte pointer that open() stored.
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool UsdzArchive::open(const uint8_t* p_bytes, size_t p_size, std::string& r_reason) {
  m_bytes = p_bytes;
  m_size = p_size;
  m_entries.clear();
  const uint64_t size = p_size;
  if (size < 22) {
    r_reason = "package too short for a zip directory";
    return false;
  }
  // The end-of-directory record: 22 bytes plus a comment of up to 65535.
  int64_t end = -1;
  const uint64_t lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;
  // Scans backwards because the comment length is not known yet. With 100 bytes the first position
  // tried is 78 and the last is 0; at-- lowers the index before the body uses it.
  for (uint64_t at = size - 22 + 1; at-- > lowest;) {
    if (le32(p_bytes + at) == 0x06054b50u) {
      end = int64_t(at);
      break;
    }
  }
  if (end < 0) {
    r_reason = "no zip directory";
    return false;
  }
  const uint8_t* eocd = p_bytes + end;
  const uint64_t count = le16(eocd + 10);
  const uint64_t directorySize = le32(eocd + 12);
  const uint64_t directoryOffset = le32(eocd + 16);
  // Both disk numbers must be 0, and the directory has to end at or before the end record.
  if (le16(eocd + 4) != 0 || le16(eocd + 6) != 0 || directoryOffset + directorySize > uint64_t(end)) {
    r_reason = "zip directory outside the package";
    return false;
  }
  uint64_t at = directoryOffset;
  for (uint64_t i = 0; i < count; ++i) {
    if (at + 46 > directoryOffset + directorySize || le32(p_bytes + at) != 0x02014b50u) {
      r_reason = "damaged zip directory entry " + std::to_string(i);
      return false;
    }
    const uint8_t* record = p_bytes + at;
    const uint32_t flags = le16(record + 8), method = le16(record + 10);
    const uint64_t packed = le32(record + 20), unpacked = le32(record + 24);
    const uint64_t nameLength = le16(record + 28), extraLength = le16(record + 30), commentLength = le16(record + 32);
    const uint64_t local = le32(record + 42);
    // The 46 fixed bytes were checked above; this covers the three variable parts that follow
    // them.
    if (at + 46 + nameLength + extraLength + commentLength > directoryOffset + directorySize) {
      r_reason = "damaged zip directory entry " + std::to_string(i);
      return false;
    }
    Entry entry;
    entry.name.assign(reinterpret_cast<const char*>(record + 46), size_t(nameLength));
    at += 46 + nameLength + extraLength + commentLength;
    if (method != 0 || (flags & 1) != 0 || packed != unpacked) {
      r_reason = "package entry " + entry.name + " is compressed or encrypted";
      return false;
    }
    if (local + 30 > size || le32(p_bytes + local) != 0x04034b50u) {
      r_reason = "package entry " + entry.name + " has no local header";
      return false;
    }
    // The local header carries its own name and extra lengths, which may differ from the
    // directory's, so the data start is computed from these.
    const uint64_t data = local + 30 + le16(p_bytes + local + 26) + le16(p_bytes + local + 28);
    // Testing data first keeps the subtraction from wrapping. With size 1000 and data 900, a
    // packed size of 101 is refused.
    if (data > size || packed > size - data) {
      r_reason = "package entry " + entry.name + " lies outside the package";
      return false;
    }
    entry.offset = data;
    entry.size = packed;
    m_entries.push_back(std::move(entry));
  }
  if (m_entries.empty()) {
    r_reason = "empty package";
    return false;
  }
  return true;
}

// Only the asked name is folded, not the stored ones: "./a//b.png" looks for "a/b.png". A leading
// '/' is dropped as well, while ".." stays as it is.
const UsdzArchive::Entry* UsdzArchive::find(const std::string& p_name) const {
  std::string name;
  for (size_t i = 0; i < p_name.size(); ++i) {
    if (p_name[i] == '/' && (name.empty() || name.back() == '/')) continue;
    if (p_name[i] == '.' && i + 1 < p_name.size() && p_name[i + 1] == '/' && (name.empty() || name.back() == '/')) {
      ++i;
      continue;
    }
    name += p_name[i];
  }
  // If two entries share a name, the earlier one in the directory is returned.
  for (const Entry& entry : m_entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace orvo::usd
