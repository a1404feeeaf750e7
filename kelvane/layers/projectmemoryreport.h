// A texture project's GPU memory by category: every owner of GPU data in the layer system adds
// its textures and buffers, each counted once even when owners share it; the project keeps the
// largest total seen as the peak.
#pragma once

#include <cstdint>
#include <vector>

#include "layers/bufferpool.h"

namespace orvo {

class ProjectMemoryReport {
 public:
  static constexpr int kCategories = 13;
  static constexpr int kInputMaps = 2;
  static constexpr int kLayerBuffers = 3;
  static constexpr int kChannelBuffers = 4;
  static constexpr int kThumbnails = 7;
  static constexpr int kMaskCaches = 12;

  // Counts a texture once (none and invalid textures are skipped).
  void addTexture(const cpr::Texture* p_texture, int p_category);
  // Counts a buffer's texture in a category; nothing for none, a buffer without texture or a
  // buffer already counted.
  void addBuffer(const BufferPool::Buffer* p_buffer, int p_category);
  // A channel buffer: its texture when it has one, else the bytes its description asks for;
  // each buffer once.
  void addChannelBuffer(const BufferPool::Buffer* p_buffer, int p_category);

  std::vector<const cpr::Texture*> textures;
  std::vector<const BufferPool::Buffer*> buffers;
  uint64_t categoryBytes[kCategories] = {};
  uint64_t totalBytes = 0;
  uint64_t peakBytes = 0;
};

}  // namespace orvo
