// A layer's mask caches: coverage of the 16 x 16 tile grid, sparse tiles, and the snapshot
// that carries them across an undo step.
#include <cstring>

#include "core/profiler.h"
#include "core/stasislocker.h"
#include "layers/compositortuning.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerstasispayload.h"
#include "layers/sparseimage.h"
#include "layers/stasispayloads.h"

namespace orvo {

namespace {

// Any nonzero entry counts as on, and the table is read afresh at each call.
bool tuning(int p_index) { return compositorTuning()[p_index] != 0; }

// The mean of each of the 16 x 16 tiles, row by row, and the mean of the whole texture.
void measureTiles(const BufferPool::Buffer& p_mask, float r_tiles[256], float& r_mean) {
  const int32_t width = p_mask.width();
  const int32_t height = p_mask.height();
  // Integer division: updateMaskCoverage has already turned away sizes that are not multiples of
  // 16. Otherwise the texels left over at the right and bottom edges would be missing from the
  // sums yet still counted in the divisor of r_mean.
  const int32_t tileWidth = width / 16;
  const int32_t tileHeight = height / 16;
  double sum = 0.0;
  for (int ty = 0; ty < 16; ++ty) {
    for (int tx = 0; tx < 16; ++tx) {
      double tileSum = 0.0;
      for (int y = ty * tileHeight; y < (ty + 1) * tileHeight; ++y) {
        const float* row = p_mask.texels.data() + size_t(y) * size_t(width);
        for (int x = tx * tileWidth; x < (tx + 1) * tileWidth; ++x) tileSum += row[x];
      }
      sum += tileSum;
      r_tiles[ty * 16 + tx] = float(tileSum / (double(tileWidth) * double(tileHeight)));
    }
  }
  r_mean = float(sum / (double(width) * double(height)));
}

// The tiles measured on the GPU: a 16 x 16 grid of chunk hashes against 0 (a tile is present
// when any texel differs from 0) with each tile's share of such texels. False when the hashes
// cannot be had; the caller then measures nothing.
bool measureTilesOnGpu(const BufferPool::Buffer& p_mask, uint8_t r_present[256], float r_tiles[256], float& r_mean) {
  const float neutral[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ImageHandle shares;
  float mean = 0.0f;
  ImageHandle hashes = computeChunkHashes(p_mask.gpuTexture(), p_mask.width() / 16, &mean, neutral, &shares);
  // The chunk size is taken from the width alone, so the result's size is checked before 256 cells
  // are read from it through raw pointers.
  if (!hashes || hashes->width() != 16 || hashes->height() != 16) return false;
  const uint32_t* cells = reinterpret_cast<const uint32_t*>(hashes->level(0, 0).data);
  const uint16_t* values = shares ? reinterpret_cast<const uint16_t*>(shares->level(0, 0).data) : nullptr;
  // Read-back row 15 - i holds tile row i.
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      // The rows are flipped: tile row 0, column 3 is read from cell 15 * 16 + 3 = 243.
      const int at = (15 - i) * 16 + j;
      r_present[i * 16 + j] = cells[at] != 0 ? 1 : 0;
      // The shares are 16-bit, so 65535 becomes 1.0. Without a share image a present tile counts
      // as wholly covered.
      r_tiles[i * 16 + j] = values ? float(values[at]) / 65535.0f : (cells[at] != 0 ? 1.0f : 0.0f);
    }
  }
  r_mean = mean;
  return true;
}

}  // namespace

void Layer::updateMaskCoverage() {
  // Without a mask that splits evenly into 16 x 16 tiles, the layer counts as covered everywhere,
  // which leaves no tile out.
  if (!maskResult || maskResult->width() % 16 != 0 || maskResult->height() % 16 != 0) {
    coverage.setFull();
    maskMean = 1.0f;
    return;
  }
  if (masks.empty()) {
    if (maskBaseEffect && maskBaseValue() == 0.0f) {
      coverage.setEmpty();
      maskMean = 0.0f;
    } else {
      coverage.setFull();
      maskMean = 1.0f;
    }
    return;
  }
  LayerHashQuery query;
  query.channel = 0;
  query.withMask = true;
  const uint64_t hash = maskStackHash(query);
  // With the mask stack unchanged, coverage, maskMean and maskTileMeans stay as the last
  // measurement left them.
  if (hash == coverage.key) return;
  coverage.key = hash;
  if (!maskResult->hasTexture()) {
    if (maskResult->constantColor[0] == 0.0f) {
      coverage.setEmpty();
      maskMean = 0.0f;
    } else {
      coverage.setFull();
      maskMean = 1.0f;
    }
    return;
  }
  if (maskResult->width() == 1 && maskResult->height() == 1) {
    coverage.setFull();
    maskMean = 1.0f;
    return;
  }
  float mean = 0.0f;
  uint8_t present[256];
  if (maskResult->hasGpuTexture()) {
    // A mask on the GPU is measured there; only the 16 x 16 results are read back.
    if (!measureTilesOnGpu(*maskResult, present, maskTileMeans, mean)) {
      coverage.setFull();
      maskMean = 1.0f;
      return;
    }
  } else {
    measureTiles(*maskResult, maskTileMeans, mean);
    for (int i = 0; i < 256; ++i) present[i] = maskTileMeans[i] != 0.0f ? 1 : 0;
  }
  int count = 0;
  for (int i = 0; i < 256; ++i) count += present[i];
  coverage.setTiles(present);
  // This turns the mean over the whole texture into the mean over the present tiles. With 64 of
  // 256 tiles present and a coverage of 0.25, a mean of 0.1 becomes 0.4. With no tile present the
  // division is skipped.
  maskMean = count == 0 ? 0.0f : mean / coverage.coverage;
}

// Replaces maskResult by sparse tiles or by a buffer with fewer bits, and returns true only when
// it did. It relies on coverage and maskTileMeans, so updateMaskCoverage has to have run for the
// current mask.
bool Layer::sparsify(int32_t p_rendererWidth, int32_t p_rendererHeight) {
  ProfileScope zone("Sparsify");
  if (!maskResult || !maskResult->hasTexture() || maskResult->width() <= 1) return false;
  // This refers into maskResult's own description, so it may be read only until maskResult is
  // released or reassigned below.
  const ChannelFormat& format = maskResult->description.format;
  // The 4-bit buffer made further down fails this test, so a second call leaves it alone.
  if (format.bitsPerChannel < 8) return false;
  if (maskResult->width() != p_rendererWidth || maskResult->height() != p_rendererHeight) return false;
  const int32_t width = maskResult->width();
  const int32_t height = maskResult->height();
  bool sparse = width % 16 == 0 && height % 16 == 0;
  const bool compressible = tuning(3) && width % 4 == 0 && height % 4 == 0;
  LayerCoverage used = sparse ? getSparseCoverage() : LayerCoverage::fullCoverage();
  // With this switch on, a mask covering more than half of the grid stays one texture: 160 of 256
  // tiles is 0.625, so it takes the dense path.
  if (sparse && tuning(12) && used.coverage > 0.5f) sparse = false;
  if (format.bitsPerChannel == 8 && !sparse && !compressible) return false;
  // validateMaskTiles repeats this same mix to tell whether the tiles still fit, so the two must
  // change together.
  maskTilesHash = layerHashMix(maskResultHash, used.key);
  if (sparse) {
    if (tuning(2)) {
      float values[256];
      for (int i = 0; i < 256; ++i) {
        if (used.isFull()) {
          values[i] = maskTileMeans[i];
        } else if (used.isPartial()) {
          // The coverage used here is already narrowed by the parent groups, so a tile can have a
          // mean of its own and still be written as 0.
          values[i] = used.sectors[i] ? maskTileMeans[i] : 0.0f;
        } else {
          values[i] = 0.0f;
        }
      }
      // BC4 stores blocks of 4 x 4 texels, so each of the 16 tiles per side needs a multiple of 4,
      // hence 64. A width of 1040 divides by 16 but gives tiles of 65 texels, and R8 is used.
      const bool bc4 = tuning(3) && width % 64 == 0 && height % 64 == 0;
      maskTiles.buildWithMeans(*maskResult, values,
                               bc4 ? MaskTileArray::TileFormat::BC4 : MaskTileArray::TileFormat::R8);
    } else {
      maskTiles.build(*maskResult, used, MaskTileArray::TileFormat::R8);
    }
    // The tiles are built from this buffer, so it is let go only after they are done.
    maskResult.release();
    return true;
  }
  BufferPool::Description description = maskResult->description;
  description.format.channelCount = 1;
  description.format.isFloat = false;
  description.format.sRGB = false;
  if (compressible) {
    description.format.bitsPerChannel = 4;
  } else if (format.bitsPerChannel > 8) {
    description.format.bitsPerChannel = 8;
  } else {
    return false;
  }
  SmartReference<BufferPool::Buffer> smaller = BufferPool::create(description);
  smaller->texels = maskResult->texels;
  if (description.format.bitsPerChannel == 8) {
    // Rounds to the nearest of the 8-bit steps, so that the texels match the format now described:
    // 0.5 gives int(128.0) = 128, stored as 128 / 255, about 0.502.
    for (float& value : smaller->texels) value = float(int(value * 255.0f + 0.5f)) / 255.0f;
  }
  smaller->hasContent = true;
  maskResult = smaller;
  return true;
}

void Layer::validateMaskTiles() {
  if (visible && maskTiles.hasTextures()) {
    // getSparseCoverage takes in the parent groups, so a change to a group's mask also drops the
    // tiles of the layers inside it. A hidden layer keeps its tiles unchecked, though its children
    // and masks are still visited.
    if (!tuning(1) || layerHashMix(maskResultHash, getSparseCoverage().key) != maskTilesHash) {
      maskTiles.clear();
      // sparsify released the mask these tiles came from, so the hash must not go on naming a
      // result that is gone.
      maskResultHash = 0;
    }
  }
  for (SmartReference<Layer>& child : children) child->validateMaskTiles();
  for (SmartReference<Layer>& mask : masks) mask->validateMaskTiles();
}

LayerCoverage Layer::getSparseCoverage() const {
  if (maskDisabled || isMask()) return LayerCoverage::fullCoverage();
  // The walk upward stops below the root, whose own coverage is not asked for. A group with its
  // mask disabled answers full, so it narrows nothing.
  if (parent && !parent->isRoot()) return coverage.intersect(parent->getSparseCoverage());
  return coverage;
}

bool Layer::prefersSparseMask() const {
  if (!tuning(8)) return true;
  // A faint mask is accepted before its coverage is looked at, even when that coverage is full or
  // empty.
  if (maskMean < 0.3f) return true;
  const LayerCoverage sparse = getSparseCoverage();
  if (sparse.isEmpty() || !sparse.isPartial()) return false;
  // At a mean of 0.8, a coverage of 0.4 still prefers tiles, while 0.6 does not.
  if (sparse.coverage > 0.5f && maskMean > 0.3f) return false;
  return true;
}

uint64_t Layer::stasisKey() const {
  const LayerProject* owner = getProject();
  const uint64_t objectId = owner ? owner->ownerObjectId : 0;
  // The key is made of identities and not of content, so a layer edited since the snapshot still
  // has the same key. A layer without a project uses 0 for the object.
  return layerHashMix(layerHashMix(kLayerHashBasis, uid), objectId);
}

void Layer::storeStasis() const {
  SmartReference<LayerStasisPayload> payload(new LayerStasisPayload());
  payload->maskThumbnail = maskThumbnail;
  payload->contentThumbnail = contentThumbnail;
  payload->maskResultHash = maskResultHash;
  payload->maskResult = maskResult;
  payload->maskTiles = maskTiles;
  payload->maskTilesHash = maskTilesHash;
  payload->coverage = coverage;
  payload->maskMean = maskMean;
  std::memcpy(payload->maskTileMeans, maskTileMeans, sizeof(maskTileMeans));
  stasisStore(payload, stasisKey());
  if (maskBaseEffect) maskBaseEffect->storeToStasis();
  if (contentEffect) contentEffect->storeToStasis();
  // Each layer below stores its own payload under its own key; this layer's payload holds none of
  // them.
  for (const SmartReference<Layer>& mask : masks) mask->storeStasis();
  for (const SmartReference<Layer>& child : children) child->storeStasis();
}

}  // namespace orvo
