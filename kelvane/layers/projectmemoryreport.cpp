#include "layers/projectmemoryreport.h"

#include <algorithm>

namespace orvo {

void ProjectMemoryReport::addBuffer(const BufferPool::Buffer* p_buffer, int p_category) {
  if (!p_buffer || !p_buffer->hasTexture() || p_category < 0 || p_category >= kCategories) return;
  if (std::find(buffers.begin(), buffers.end(), p_buffer) != buffers.end()) return;
  buffers.push_back(p_buffer);
  categoryBytes[p_category] += p_buffer->byteSize();
  totalBytes += p_buffer->byteSize();
}

}  // namespace orvo
