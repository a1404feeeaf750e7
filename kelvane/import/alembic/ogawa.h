// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// OgawaArchive: the Ogawa container of an Alembic archive, read through an orvo::Stream by
// seek-then-read.
//
// Layout: a 16-byte header ("Ogawa", the frozen byte 0xFF once the writer finished, a 16-bit
// big-endian version, the 64-bit position of the root group), then groups and data blocks.
// A group is a u64 child count and that many u64 child values; a value with the top bit set
// names a data block (the rest of the value is its position, 0 an empty block), any other
// value a group (0 the empty group). A data block is a u64 size and that many bytes. Every
// number is little-endian.
//
// Hostile files: open() reads the whole group tree at once, walking it with an explicit stack
// to a depth of kMaxDepth; every position, count and size is compared with the file size in 64
// bits before it is used, and a group reached twice is refused (so a group naming itself or an
// ancestor ends with an error, not a loop). Data blocks are checked when first asked for.
//
// The stream is not owned and must stay open and unmoved by others while the archive is used.
// One reading thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvo {

class Stream;

// True when the stream starts with the "Ogawa" magic (reads the 16-byte header from 0).
bool isOgawaStream(Stream& p_stream);

class OgawaArchive {
 public:
  // Objects nest 1024 levels deep at most, as FBX models do, with room under the deepest for its
  // properties and their compounds (an object's group sits one level above its properties').
  static constexpr uint32_t kMaxDepth = 1024 + 64;
  static constexpr uint32_t kEmptyGroup = 0;  // group id of the empty group

  // Reads the header and the group tree. False with r_error set when the stream is no Ogawa
  // archive, the writer did not finish (frozen byte not 0xFF) or the tree is damaged.
  bool open(Stream& p_stream, std::string& r_error);

  bool valid() const { return m_valid; }
  bool frozen() const { return m_frozen; }
  uint16_t version() const { return m_version; }
  uint32_t rootGroup() const { return m_root; }
  uint64_t fileSize() const { return m_fileSize; }

  uint64_t numChildren(uint32_t p_group) const;
  bool isChildGroup(uint32_t p_group, uint64_t p_child) const;
  bool isChildData(uint32_t p_group, uint64_t p_child) const;
  // The group id of a child group; false when the child is no group.
  bool childGroup(uint32_t p_group, uint64_t p_child, uint32_t& r_group) const;
  // A child data block: its payload position and size (0, 0 for an empty block). False when the
  // child is no data block or the block does not lie inside the file.
  bool childData(uint32_t p_group, uint64_t p_child, uint64_t& r_position, uint64_t& r_size) const;
  // Reads p_size bytes of a payload from p_offset; false when that is outside the payload or
  // the stream fails.
  bool readData(uint64_t p_position, uint64_t p_payloadSize, uint64_t p_offset, uint64_t p_size,
                void* r_destination) const;

 private:
  struct Group {
    uint64_t firstChild = 0;  // into m_children
    uint64_t count = 0;
  };
  bool readAt(uint64_t p_position, void* r_destination, uint64_t p_size) const;

  Stream* m_stream = nullptr;
  uint64_t m_fileSize = 0;
  bool m_valid = false;
  bool m_frozen = false;
  uint16_t m_version = 0;
  uint32_t m_root = kEmptyGroup;
  std::vector<Group> m_groups;                 // [0] the empty group
  std::vector<uint64_t> m_children;            // raw child values of every group
  std::vector<uint32_t> m_childGroup;          // per child value: group id when it is a group
};

}  // namespace orvo
