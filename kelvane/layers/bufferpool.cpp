#include "layers/bufferpool.h"

namespace orvo {

void BufferPool::Buffer::allocate() {
  if (hasTexture() || description.width <= 0 || description.height <= 0) return;
  texels.assign(size_t(description.width) * size_t(description.height), constantColor[0]);
  hasContent = false;
}

uint64_t BufferPool::Buffer::byteSize() const {
  if (!hasTexture()) return 0;
  const uint64_t texelsCount = uint64_t(description.width) * uint64_t(description.height);
  const uint64_t channels = description.format.channelCount > 0 ? uint64_t(description.format.channelCount) : 1;
  return texelsCount * channels * uint64_t(description.format.bitsPerChannel) / 8;
}

}  // namespace orvo
