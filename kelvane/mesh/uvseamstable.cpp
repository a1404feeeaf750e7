// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "mesh/uvseamstable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/log.h"
#include "core/safefilewriter.h"

namespace orvo {

// Keeps a grid that names, for each texel, its partner across a seam, plus a flat list of the same
// links as texel numbers. resize() and resetIdentity() prepare the grid, setLink() and setEntry()
// fill it, and collectLinks() then derives the list that propagate() walks. Edits to the grid
// don't reach the list until collectLinks() runs again. read() replaces grid and list together,
// and lookup() consults the grid alone.
void UVSeamsTable::collectLinks() {
  m_links.clear();
  // Column by column fixes the order of the list, and propagate()'s result depends on that order.
  for (uint32_t x = 0; x < m_width; ++x) {
    for (uint32_t y = 0; y < m_height; ++y) {
      const Texel& partner = m_table[size_t(y) * m_width + x];
      if (partner.x == x && partner.y == y) continue;
      if (partner.x < m_width && partner.y < m_height) {
        // With a width of 8, texel (3, 2) becomes number 3 + 2 * 8 = 19.
        m_links.push_back({x + y * m_width, partner.x + partner.y * m_width});
      } else {
        logWarning("UVSeamsMap::refresh - invalid entry at %i %i %i %i", int(x), int(y), int(partner.x),
                   int(partner.y));
      }
    }
  }
}

// New entries are all (0, 0), not identity, so resetIdentity() has to follow before links are set
// or collected. The link list still holds numbers made with the old width until collectLinks()
// runs.
void UVSeamsTable::resize(uint32_t p_width, uint32_t p_height) {
  if (p_width == m_width && p_height == m_height) return;
  m_width = p_width;
  m_height = p_height;
  // Swapping with an empty vector frees the old block before the new one is allocated.
  std::vector<Texel>().swap(m_table);
  if (p_width && p_height) m_table.resize(size_t(p_width) * p_height);
}

void UVSeamsTable::resetIdentity() {
  for (uint32_t y = 0; y < m_height; ++y)
    for (uint32_t x = 0; x < m_width; ++x) m_table[size_t(y) * m_width + x] = {x, y};
}

bool UVSeamsTable::entry(uint32_t p_x, uint32_t p_y, Texel& r_entry) const {
  if (p_x >= m_width || p_y >= m_height || m_table.empty()) return false;
  r_entry = m_table[size_t(p_y) * m_width + p_x];
  return true;
}

void UVSeamsTable::setEntry(const Texel& p_texel, const Texel& p_partner) {
  if (p_texel.x < m_width && p_texel.y < m_height && !m_table.empty())
    m_table[size_t(p_texel.y) * m_width + p_texel.x] = p_partner;
}

// A texel holds one partner, so a later link overwrites an earlier one, whose other end still
// points here.
void UVSeamsTable::setLink(const Texel& p_a, const Texel& p_b) {
  setEntry(p_a, p_b);
  setEntry(p_b, p_a);
}

bool UVSeamsTable::lookup(int32_t& r_x, int32_t& r_y) const {
  const int32_t x0 = r_x, y0 = r_y;
  // 64-bit arithmetic keeps the wrap from overflowing near the int32 limits.
  const int64_t w = m_width, h = m_height;
  int64_t x = r_x, y = r_y;
  // One period only: with a width of 8, -1 becomes 7, but -9 becomes -1, which skips the table and
  // is returned as it is.
  if (x < 0) x += w;
  else if (x >= w) x -= w;
  if (y < 0) y += h;
  else if (y >= h) y -= h;
  if (x >= 0 && x < w && y >= 0 && y < h && !m_table.empty()) {
    const Texel& partner = m_table[size_t(y) * m_width + size_t(x)];
    if (partner.x != uint64_t(x) || partner.y != uint64_t(y)) {
      x = partner.x;
      y = partner.y;
    }
  }
  r_x = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  r_y = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
  return r_x != x0 || r_y != y0;
}

bool UVSeamsTable::uvToTexel(float& r_u, float& r_v, uint32_t& r_x, uint32_t& r_y) const {
  if (!std::isfinite(r_u) || !std::isfinite(r_v)) return false;
  auto wrap = [](float p_c) {
    // -1.25 gives -1.25 + 1 + 1 = 0.75; -1 gives exactly 1, which the fmod turns into 0.
    if (p_c < 0) p_c = p_c + std::floor(-p_c) + 1.0f;
    return std::fmod(p_c, 1.0f);
  };
  r_u = wrap(r_u);
  r_v = wrap(r_v);
  // With a width of 8, 0.97 gives 7.76 + 0.25 = 8.01, so texel 8, which wraps to 0 below.
  int64_t x = int64_t(double(m_width) * r_u + 0.25), y = int64_t(double(m_height) * r_v + 0.25);
  if (x >= int64_t(m_width)) x -= m_width;
  if (y >= int64_t(m_height)) y -= m_height;
  if (x < 0 || y < 0 || x >= int64_t(m_width) || y >= int64_t(m_height)) return false;
  r_x = uint32_t(x);
  r_y = uint32_t(y);
  return true;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* p_file) const { std::fclose(p_file); }
};

bool readU32(std::FILE* p_file, uint32_t& r_value) {
  uint8_t bytes[4];
  if (std::fread(bytes, 1, 4, p_file) != 4) return false;
  // Assembled byte by byte, so the result doesn't depend on the host's byte order: 2C 01 00 00
  // reads as 300.
  r_value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

void putU32(std::vector<uint8_t>& r_bytes, uint32_t p_value) {
  for (int i = 0; i < 4; ++i) r_bytes.push_back(uint8_t(p_value >> (8 * i)));
}

}  // namespace

bool UVSeamsTable::read(const std::string& p_path, std::string& r_error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(p_path.c_str(), "rb"));
  if (!file) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  uint32_t w = 0, h = 0;
  if (size < 8 || !readU32(file.get(), w) || !readU32(file.get(), h)) {
    r_error = "'" + p_path + "' is too short for a seam map";
    return false;
  }
  // The table's entries must be in the file before anything is allocated for them.
  const uint64_t tableBytes = uint64_t(w) * h * 8;
  if (w == 0 || h == 0 || tableBytes + 12 > uint64_t(size)) {
    r_error = "'" + p_path + "' holds no seam table of " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  std::vector<Texel> newTable(size_t(w) * h);
  for (Texel& texel : newTable) {
    if (!readU32(file.get(), texel.x) || !readU32(file.get(), texel.y)) {
      r_error = "'" + p_path + "' ends inside the seam table";
      return false;
    }
  }
  uint32_t count = 0;
  // The 12 bytes are width, height and count. A 2x1 table with one pair takes 8 + 16 + 4 + 8 = 36
  // bytes, leaving 36 - 16 - 12 = 8 for pairs.
  if (!readU32(file.get(), count) || uint64_t(count) * 8 > uint64_t(size) - tableBytes - 12) {
    r_error = "'" + p_path + "' ends inside the seam pairs";
    return false;
  }
  std::vector<Pair> newLinks(count);
  for (Pair& pair : newLinks) {
    if (!readU32(file.get(), pair.from) || !readU32(file.get(), pair.to)) {
      r_error = "'" + p_path + "' ends inside the seam pairs";
      return false;
    }
  }
  // Members change only after every read has succeeded, so a failure above leaves the old map
  // intact.
  m_width = w;
  m_height = h;
  m_table = std::move(newTable);
  m_links = std::move(newLinks);
  return true;
}

bool UVSeamsTable::write(const std::string& p_path, std::string& r_error) const {
  std::vector<uint8_t> bytes;
  bytes.reserve(12 + m_table.size() * 8 + m_links.size() * 8);
  putU32(bytes, m_width);
  putU32(bytes, m_height);
  for (const Texel& texel : m_table) {
    putU32(bytes, texel.x);
    putU32(bytes, texel.y);
  }
  putU32(bytes, uint32_t(m_links.size()));
  for (const Pair& pair : m_links) {
    putU32(bytes, pair.from);
    putU32(bytes, pair.to);
  }
  int code = 0;
  if (!writeFileSafely(p_path.c_str(), bytes.data(), int64_t(bytes.size()), FILE_OPEN_NO_MACROS, &code)) {
    r_error = "cannot write '" + p_path + "': " + std::strerror(code);
    return false;
  }
  return true;
}

void UVSeamsTable::propagate(uint8_t* r_source, size_t p_count) const {
  // Updates are in place, so a value can travel along a chain: links 0-1, 1-2 turn 9, 0, 0 into 9,
  // 9, 9, while the reverse order gives 9, 9, 0.
  for (const Pair& pair : m_links) {
    if (pair.from >= p_count || pair.to >= p_count) continue;
    const uint8_t value = r_source[pair.from];
    if (value != 0 && r_source[pair.to] < value) r_source[pair.to] = value;
  }
}

}  // namespace orvo
