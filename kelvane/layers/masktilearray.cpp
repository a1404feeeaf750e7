/*
 * Both builds reset the array, count the occupied tiles, then allocate a page buffer and a 16 x 16
 * lookup buffer. The source is consulted for its width and height. The count comes from the
 * coverage in one build and from the per-tile values, which are kept, in the other.
 */
#include "layers/masktilearray.h"

namespace orvo {

namespace {

SmartReference<BufferPool::Buffer> makeTileBuffer(int32_t p_width, int32_t p_height, int32_t p_bits) {
  BufferPool::Description description;
  description.width = p_width;
  description.height = p_height;
  description.format.channelCount = 1;
  description.format.bitsPerChannel = p_bits;
  SmartReference<BufferPool::Buffer> buffer = BufferPool::create(description);
  buffer->allocate();
  return buffer;
}

}  // namespace

void MaskTileArray::build(const BufferPool::Buffer& p_source, const SparseData_t<16, 16>& p_coverage,
                               TileFormat p_format) {
  clear();
  format = p_format;
  for (int i = 0; i < SparseData_t<16, 16>::kTiles; ++i) tileCount += p_coverage.tilePresent(i) ? 1 : 0;
  const int32_t tileWidth = p_source.width() / 16;
  const int32_t tileHeight = p_source.height() / 16;
  // Pages are one tile wide and stacked downwards: a 1024 x 1024 source with 5 tiles gives 64 x
  // 320. With no tiles, one tile's height is still allocated.
  pages = makeTileBuffer(tileWidth, tileHeight * (tileCount > 0 ? tileCount : 1), p_format == TileFormat::BC4 ? 4 : 8);
  lookup = makeTileBuffer(16, 16, 8);
}

void MaskTileArray::buildWithMeans(const BufferPool::Buffer& p_source, const float* p_tileValues,
                                        TileFormat p_format) {
  // Needed before counting, because the loop adds onto tileCount.
  clear();
  format = p_format;
  // The caller must pass kTiles readable floats.
  tileValues.assign(p_tileValues, p_tileValues + SparseData_t<16, 16>::kTiles);
  // Only a value of exactly zero leaves a tile uncounted.
  for (float value : tileValues) tileCount += value != 0.0f ? 1 : 0;
  const int32_t tileWidth = p_source.width() / 16;
  const int32_t tileHeight = p_source.height() / 16;
  pages = makeTileBuffer(tileWidth, tileHeight * (tileCount > 0 ? tileCount : 1), p_format == TileFormat::BC4 ? 4 : 8);
  lookup = makeTileBuffer(16, 16, 8);
}

void MaskTileArray::clear() {
  pages.release();
  lookup.release();
  tileCount = 0;
  tileValues.clear();
}

}  // namespace orvo
