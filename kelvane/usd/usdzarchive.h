// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UsdzArchive: the entries of a zipped USD package (".usdz"), which stores its files
// uncompressed; the first entry is the stage's root layer.
//
// open() reads the central directory at the end of the bytes; every offset, size and name
// length is checked in 64 bits against the bytes before anything is taken from them, and an
// entry that is compressed, encrypted or spans disks is refused. The bytes are not copied and
// must outlive the archive. No thread ties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::usd {

class UsdzArchive {
 public:
  struct Entry {
    std::string name;
    uint64_t offset = 0;  // of the stored bytes
    uint64_t size = 0;
  };

  bool open(const uint8_t* p_bytes, size_t p_size, std::string& r_reason);
  const std::vector<Entry>& entries() const { return m_entries; }
  // The entry of that name (after "./" and repeated '/' are folded), or null.
  const Entry* find(const std::string& p_name) const;
  const uint8_t* data(const Entry& p_entry) const { return m_bytes + p_entry.offset; }

 private:
  const uint8_t* m_bytes = nullptr;
  size_t m_size = 0;
  std::vector<Entry> m_entries;
};

}  // namespace orvo::usd
