// STAND-IN for the texture project's memory report until texture projects land: the byte
// counters per category and the buffers counted, each buffer once. Categories the layer tree
// uses: 7 thumbnails, 12 mask caches.
#pragma once

#include <cstdint>
#include <vector>

#include "layers/bufferpool.h"

namespace orvo {

class ProjectMemoryReport {
 public:
  static constexpr int kCategories = 13;
  static constexpr int kThumbnails = 7;
  static constexpr int kMaskCaches = 12;

  // Counts a buffer's texture in a category; nothing for none, a buffer without texture or a
  // buffer already counted.
  void addBuffer(const BufferPool::Buffer* p_buffer, int p_category);

  uint64_t categoryBytes[kCategories] = {};
  uint64_t totalBytes = 0;
  std::vector<const BufferPool::Buffer*> buffers;
};

}  // namespace orvo
