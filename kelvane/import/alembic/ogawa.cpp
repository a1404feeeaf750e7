// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/alembic/ogawa.h"

#include <cstring>

#include "core/stream.h"

namespace orvo {

namespace {

// The top bit of a child value tells data from groups, and the other 63 bits are its file
// position. A value of 0 is an empty group, and the bit alone is empty data.
constexpr uint64_t kDataBit = uint64_t(1) << 63;
constexpr char kMagic[5] = {'O', 'g', 'a', 'w', 'a'};

// Assembles the value from the last byte down, so the result is little-endian on every host: bytes
// 1, 2 and then zeros give 513.
uint64_t readU64(const uint8_t* p_bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p_bytes[i];
  return value;
}

}  // namespace

bool isOgawaStream(Stream& p_stream) {
  uint8_t header[16];
  if (!p_stream.seek(0)) return false;
  // A stream shorter than 16 bytes can still match; fewer than 5 bytes, or a failed read, is
  // refused before the unset header is compared.
  const int64_t got = p_stream.read(header, 16);
  return got >= 5 && std::memcmp(header, kMagic, 5) == 0;
}

bool OgawaArchive::readAt(uint64_t p_position, void* r_destination, uint64_t p_size) const {
  // Subtracting after the position check keeps a huge size from wrapping past the end, as position
  // + size could.
  if (!m_stream || p_position > m_fileSize || p_size > m_fileSize - p_position) return false;
  if (p_size == 0) return true;
  if (!m_stream->seek(int64_t(p_position))) return false;
  return m_stream->read(r_destination, int64_t(p_size)) == int64_t(p_size);
}

bool OgawaArchive::open(Stream& p_stream, std::string& r_error) {
  *this = OgawaArchive();
  // The stream is kept by pointer and read again by childData and readData, so it must outlive the
  // archive.
  m_stream = &p_stream;
  const int64_t size = p_stream.size();
  m_fileSize = size > 0 ? uint64_t(size) : 0;
  uint8_t header[16];
  if (!readAt(0, header, 16) || std::memcmp(header, kMagic, 5) != 0) {
    r_error = "Could not open as Ogawa file: Open orvo::Stream";
    return false;
  }
  // Means only that the signature matched: it stays set when a later check makes open return
  // false.
  m_valid = true;
  m_frozen = header[5] == 0xFF;
  // High byte first, unlike the 64-bit values: bytes 1 and 2 give 258.
  m_version = uint16_t(header[6] * 256 + header[7]);
  if (!m_frozen) {
    r_error = "Ogawa file not cleanly closed while being written: Open orvo::Stream";
    return false;
  }

  m_groups.push_back(Group());  // the empty group
  const uint64_t rootPosition = readU64(header + 8);
  if (rootPosition == 0 || (rootPosition & kDataBit)) {
    r_error = "Ogawa archive has no root group";
    return false;
  }
  // Child values of all groups together cannot pass what the file holds, as groups never
  // share bytes in a sound file; a larger tree is refused before it is read.
  const uint64_t childLimit = m_fileSize / 8 + 16;
  std::unordered_map<uint64_t, uint32_t> seen;
  struct Pending {
    uint64_t position;
    uint32_t group;
    uint32_t depth;
  };
  // An explicit stack keeps deep files off the call stack. A group's whole child list is appended
  // before the next group is popped, so firstChild and count describe one unbroken run.
  std::vector<Pending> stack;
  m_groups.push_back(Group());
  m_root = 1;
  seen[rootPosition] = m_root;
  stack.push_back({rootPosition, m_root, 1});
  std::vector<uint8_t> buffer;
  while (!stack.empty()) {
    const Pending pending = stack.back();
    stack.pop_back();
    uint8_t countBytes[8];
    if (!readAt(pending.position, countBytes, 8)) {
      r_error = "Ogawa group lies outside the file";
      return false;
    }
    const uint64_t count = readU64(countBytes);
    // The read above proved that position + 8 lies within the file, so the subtraction cannot
    // wrap; the bound also keeps count * 8 from overflowing and limits the buffer.
    if (count > (m_fileSize - pending.position - 8) / 8 || count > childLimit - m_children.size()) {
      r_error = "Ogawa group has more children than the file holds";
      return false;
    }
    buffer.resize(size_t(count * 8));
    if (!readAt(pending.position + 8, buffer.data(), count * 8)) {
      r_error = "Ogawa group lies outside the file";
      return false;
    }
    // Use this reference only before the loop: adding a group there can move the vector's storage.
    Group& group = m_groups[pending.group];
    group.firstChild = m_children.size();
    group.count = count;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t value = readU64(buffer.data() + i * 8);
      m_children.push_back(value);
      uint32_t id = kEmptyGroup;
      if (!(value & kDataBit) && value != 0) {
        // Also stops a group that lists itself or one of its ancestors.
        if (seen.count(value)) {
          r_error = "Ogawa group reached twice";
          return false;
        }
        if (pending.depth + 1 > kMaxDepth) {
          r_error = "Ogawa groups nested too deep";
          return false;
        }
        id = uint32_t(m_groups.size());
        m_groups.push_back(Group());
        seen[value] = id;
        stack.push_back({value, id, pending.depth + 1});
      }
      // Data and empty children get an entry too, so that m_childGroup and m_children share one
      // index.
      m_childGroup.push_back(id);
    }
  }
  return true;
}

// An unknown group counts as having no children, which is the bounds check the accessors below
// rely on.
uint64_t OgawaArchive::numChildren(uint32_t p_group) const {
  return p_group < m_groups.size() ? m_groups[p_group].count : 0;
}

bool OgawaArchive::isChildGroup(uint32_t p_group, uint64_t p_child) const {
  if (p_child >= numChildren(p_group)) return false;
  return !(m_children[m_groups[p_group].firstChild + p_child] & kDataBit);
}

bool OgawaArchive::isChildData(uint32_t p_group, uint64_t p_child) const {
  if (p_child >= numChildren(p_group)) return false;
  return (m_children[m_groups[p_group].firstChild + p_child] & kDataBit) != 0;
}

// A child value of 0 succeeds and yields kEmptyGroup.
bool OgawaArchive::childGroup(uint32_t p_group, uint64_t p_child, uint32_t& r_group) const {
  if (!isChildGroup(p_group, p_child)) return false;
  r_group = m_childGroup[m_groups[p_group].firstChild + p_child];
  return true;
}

// The data starts with its 8-byte size: a size of 24 stored at 100 gives position 108 and size 24.
// Empty data succeeds with both results 0.
bool OgawaArchive::childData(uint32_t p_group, uint64_t p_child, uint64_t& r_position, uint64_t& r_size) const {
  if (!isChildData(p_group, p_child)) return false;
  const uint64_t position = m_children[m_groups[p_group].firstChild + p_child] & ~kDataBit;
  r_position = 0;
  r_size = 0;
  if (position == 0) return true;
  uint8_t sizeBytes[8];
  if (!readAt(position, sizeBytes, 8)) return false;
  const uint64_t size = readU64(sizeBytes);
  if (size > m_fileSize - position - 8) return false;
  r_position = position + 8;
  r_size = size;
  return true;
}

bool OgawaArchive::readData(uint64_t p_position, uint64_t p_payloadSize, uint64_t p_offset, uint64_t p_size,
                            void* r_destination) const {
  // Keeps the read inside its own payload, not just the file: of 24 bytes, offset 16 allows 8 but
  // not 9.
  if (p_offset > p_payloadSize || p_size > p_payloadSize - p_offset) return false;
  return readAt(p_position + p_offset, r_destination, p_size);
}

}  // namespace orvo
