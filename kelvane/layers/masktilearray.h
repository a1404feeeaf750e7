// STAND-IN for the layer mask cache's tiles until the CPU mask buffers move to the GPU: the mask
// kept as 2D tiles of the 16 x 16 grid, as two buffers (the tile pages and the tile lookup).
// Here a build records what it was built from and makes the two buffers; GPU textures are
// held as tiles by SparseTextureArray (layers/sparsetexturearray.h).
#pragma once

#include <cstdint>
#include <vector>

#include "layers/bufferpool.h"
#include "layers/sparsedata.h"

namespace orvo {

class MaskTileArray {
 public:
  enum class TileFormat : uint8_t { R8, BC4 };

  // Builds the tiles of the source texture that the coverage holds.
  void build(const BufferPool::Buffer& p_source, const SparseData_t<16, 16>& p_coverage, TileFormat p_format);
  // Builds every tile from the source with one reduced value per tile (256, row by row).
  void buildWithMeans(const BufferPool::Buffer& p_source, const float* p_tileValues, TileFormat p_format);
  void clear();
  bool hasTextures() const { return pages || lookup; }

  SmartReference<BufferPool::Buffer> pages;   // the tiles' texels
  SmartReference<BufferPool::Buffer> lookup;  // one entry per grid tile
  TileFormat format = TileFormat::R8;
  int32_t tileCount = 0;
  std::vector<float> tileValues;  // the per-tile values a build with means was given
};

}  // namespace orvo
