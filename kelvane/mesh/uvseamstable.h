// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UVSeamsTable: the data of a UV seams map. A table of width x height entries, each the (x, y)
// texel that touches texel (x, y) on the surface across a seam (the entry equals (x, y) where
// there is none), and the same pairs as a flat list of (from, partner) texel numbers, texel
// number = x + y * width. The painting engine's UVSeamsMap builds it from meshes; here are the
// table's own operations, its stored form and the walk that carries values along the links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class UVSeamsTable {
 public:
  struct Texel {
    uint32_t x = 0;
    uint32_t y = 0;
  };
  struct Pair {
    uint32_t from = 0;
    uint32_t to = 0;
  };

  // Nothing for an unchanged size; otherwise a new table of width x height entries (none when
  // either is 0), its entries not yet set.
  void resize(uint32_t p_width, uint32_t p_height);
  // Every entry names its own texel.
  void resetIdentity();
  // The entry of texel (x, y); false (r_entry untouched) outside the table.
  bool entry(uint32_t p_x, uint32_t p_y, Texel& r_entry) const;
  void setEntry(const Texel& p_texel, const Texel& p_partner);
  // b into a's entry and a into b's, each when in range.
  void setLink(const Texel& p_a, const Texel& p_b);
  // Wraps (x, y) into the table by one period, then follows the entry when it names another
  // texel; true when the wrap or the entry changed the coordinates.
  bool lookup(int32_t& r_x, int32_t& r_y) const;
  // Wraps (u, v) into [0, 1) (written back; -0.25 becomes 0.75) and gives its texel
  // trunc(size * c + 0.25), one period back at the far border, so that a coordinate within a
  // quarter texel below 1 is texel 0. False when the texel is outside the table (an empty
  // table, a coordinate that is not finite).
  bool uvToTexel(float& r_u, float& r_v, uint32_t& r_x, uint32_t& r_y) const;
  // Refills the link list from the table: every entry that names another texel, column by
  // column; entries outside the table are logged and left out.
  void collectLinks();

  uint32_t width() const { return m_width; }
  uint32_t height() const { return m_height; }
  bool empty() const { return m_table.empty(); }
  const std::vector<Texel>& table() const { return m_table; }
  const std::vector<Pair>& links() const { return m_links; }
  std::vector<Pair>& links() { return m_links; }
  size_t linkCount() const { return m_links.size(); }

  // The stored form: u32 width, u32 height, width x height pairs of u32 (x, y), u32 count,
  // count pairs of u32 (from, to), little-endian. read() refuses a short or oversized file with
  // a reason and leaves the table as it was; write() goes through the safe writer.
  bool read(const std::string& p_path, std::string& r_error);
  bool write(const std::string& p_path, std::string& r_error) const;

  // Carries similarity across the seams: walks the links once, in order, and where
  // source[from] is not 0 and source[to] is below it sets source[to] = source[from]. Links
  // naming a texel outside p_count bytes are skipped.
  void propagate(uint8_t* r_source, size_t p_count) const;

 protected:
  std::vector<Texel> m_table;  // m_width x m_height, row after row
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  std::vector<Pair> m_links;
};

}  // namespace orvo
