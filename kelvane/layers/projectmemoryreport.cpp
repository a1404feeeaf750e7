/*
 * Adds up GPU bytes per category and in total. The two pointer lists remember what was already
 * counted, and a buffer with a GPU texture is matched through that texture too. Whichever call
 * reaches shared storage first decides its category.
 */
#include "layers/projectmemoryreport.h"

#include <algorithm>

namespace orvo {

void ProjectMemoryReport::addTexture(const cpr::Texture* p_texture, int p_category) {
  if (!p_texture || !p_texture->valid() || p_category < 0 || p_category >= kCategories) return;
  if (std::find(textures.begin(), textures.end(), p_texture) != textures.end()) return;
  textures.push_back(p_texture);
  const uint64_t bytes = p_texture->getDesc().computeSize();
  categoryBytes[p_category] += bytes;
  totalBytes += bytes;
}

void ProjectMemoryReport::addBuffer(const BufferPool::Buffer* p_buffer, int p_category) {
  if (!p_buffer || !p_buffer->hasTexture() || p_category < 0 || p_category >= kCategories) return;
  if (std::find(buffers.begin(), buffers.end(), p_buffer) != buffers.end()) return;
  if (const cpr::Texture* texture = p_buffer->gpuTexture()) {
    if (std::find(textures.begin(), textures.end(), texture) != textures.end()) return;
    // Listed so that a later addTexture for the same texture adds nothing.
    textures.push_back(texture);
  }
  buffers.push_back(p_buffer);
  categoryBytes[p_category] += p_buffer->byteSize();
  totalBytes += p_buffer->byteSize();
}

void ProjectMemoryReport::addChannelBuffer(const BufferPool::Buffer* p_buffer, int p_category) {
  if (!p_buffer || p_category < 0 || p_category >= kCategories) return;
  if (p_buffer->hasGpuTexture()) {
    // The buffer itself is not listed here, since the texture's entry already stops a second
    // count, including one through addBuffer.
    addTexture(p_buffer->gpuTexture(), p_category);
    return;
  }
  if (std::find(buffers.begin(), buffers.end(), p_buffer) != buffers.end()) return;
  buffers.push_back(p_buffer);
  const uint64_t bytes = BufferPool::textureDesc(p_buffer->description).computeSize();
  categoryBytes[p_category] += bytes;
  totalBytes += bytes;
}

}  // namespace orvo
