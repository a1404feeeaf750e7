// A snapshot of one layer's GPU caches, parked in the stasis locker while an undo step
// replaces the layer objects. It holds references, so the buffers survive the step.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "layers/bufferpool.h"
#include "layers/sparsedata.h"
#include "layers/masktilearray.h"

namespace orvo {

class LayerStasisPayload : public SmartReferenceObject {
 public:
  SmartReference<BufferPool::Buffer> maskThumbnail;
  SmartReference<BufferPool::Buffer> contentThumbnail;
  uint64_t maskResultHash = 0;
  SmartReference<BufferPool::Buffer> maskResult;
  MaskTileArray maskTiles;
  uint64_t maskTilesHash = 0;
  SparseData_t<16, 16> coverage;
  float maskMean = 1.0f;
  float maskTileMeans[256] = {};
};

}  // namespace orvo
