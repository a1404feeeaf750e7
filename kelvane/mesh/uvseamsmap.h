// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UVSeamsMap: where a texel of a texture project continues across a UV seam. A grid of
// width x height entries, each the (x, y) texel reached across a seam from texel (x, y) (the
// entry equals (x, y) where there is none), and the (from, to) texel index pairs along the
// seams in walking order.
//
// Stand-in: the painting engine builds this map from the project's meshes and keeps it per
// project; until it lands the map is given as data (read from a file or set by the paint
// target stand-in) and replaced by the engine's own when that is built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

struct UVSeamsMap {
  struct Texel {
    int32_t x = 0;
    int32_t y = 0;
  };
  struct Pair {
    uint32_t from = 0;
    uint32_t to = 0;
  };

  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Texel> grid;  // width x height, row after row
  std::vector<Pair> pairs;

  // The identity grid of a size (no seams) and no pairs.
  void reset(uint32_t p_width, uint32_t p_height);
  bool empty() const { return grid.empty(); }

  // Reads the map's file: u32 width, u32 height, width x height pairs of i32 (x, y), u32 count,
  // count pairs of u32 (from, to), little-endian. False with a reason on a short or oversized
  // file; the map is left as it was.
  bool read(const std::string& p_path, std::string& r_error);

  // Carries similarity across the seams: walks the pairs once, in order, and where source[from]
  // is not 0 and source[to] is below it sets source[to] = source[from]. Pairs naming a texel
  // outside p_count bytes are skipped.
  void propagate(uint8_t* r_source, size_t p_count) const;
};

}  // namespace orvo
