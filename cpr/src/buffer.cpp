/*
 * Implements the front half of a GPU buffer: it checks arguments, reports errors and keeps the
 * memory statistics, while the VulkanBuffer behind m_gpu does the device work. A stored size other
 * than 0 is the mark of a created buffer; create, release and moves keep that mark in step with
 * the counters. Uploads and copies check their ranges before anything reaches the back end.
 */
#include "cpr/buffer.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "cpr/error.h"
#include "cpr/render.h"
#include "cpr/uploadbuffer.h"
#include "vulkan/vkbuffer.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/buffer";

namespace {

// A reference into the platform information, so changes made through it show up there.
GpuMemoryStatistics& counters() { return Render::getPlatformInfo().memory; }

}  // namespace

Buffer::Buffer() : m_gpu(std::make_unique<VulkanBuffer>()) {}

Buffer::~Buffer() { destroy(); }

// Delegates to the default constructor because the assignment moves into *m_gpu, which must
// already exist. The contents move, not the pointer, so p_other keeps its own back-end object too.
Buffer::Buffer(Buffer&& p_other) noexcept : Buffer() { *this = std::move(p_other); }

Buffer& Buffer::operator=(Buffer&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  Render::unbind(&p_other);
  m_desc = p_other.m_desc;
  *m_gpu = std::move(*p_other.m_gpu);
  // Clears the size so that p_other's destructor does not count the buffer out a second time. The
  // move itself leaves the counters alone, as one buffer remains.
  p_other.m_desc = BufferDesc();
  return *this;
}

void Buffer::release() {
  // Only a stored record is valid, and only a created buffer stores one.
  if (m_desc.size != 0) {
    GpuMemoryStatistics& stats = counters();
    // Both counters stop at 0 instead of wrapping: with 100 bytes on record, releasing 256 leaves
    // 0.
    if (stats.bufferCount) --stats.bufferCount;
    stats.bufferBytes -= std::min(stats.bufferBytes, m_desc.size);
  }
  Render::unbind(this);
  m_gpu->onDestroy();
  m_desc = BufferDesc();
}

void Buffer::destroy() { release(); }

bool Buffer::create(const BufferDesc& p_desc) {
  const char* kFunction = "cpr::Buffer::create";
  // Whatever the buffer held is gone even when the new description is then refused.
  release();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_BUFFER_INVALID, kFunction, "invalid buffer descriptor");
    return false;
  }
  m_desc = p_desc;
  // The initial data belongs to the caller and is read through p_desc below; the stored record
  // keeps no pointer to it.
  m_desc.data = nullptr;
  if (!Render::isInitialized() || !m_gpu->onCreate(p_desc)) {
    CPR_ERROR(ERROR_BUFFER_CREATE_FAILED, kFunction, "delegate failed to create buffer");
    // Not release(): m_desc already has a size, so release() would count out a buffer that was
    // never counted in.
    m_gpu->onDestroy();
    m_desc = BufferDesc();  // an empty buffer keeps no record, so the counters stay balanced
    return false;
  }
  GpuMemoryStatistics& stats = counters();
  ++stats.bufferCount;
  stats.bufferBytes += m_desc.size;
  return true;
}

bool Buffer::valid(bool p_report) const {
  if (m_desc.size != 0) return true;
  if (p_report) CPR_ERROR(ERROR_BUFFER_INVALID, "cpr::Buffer::valid", "invalid buffer descriptor");
  return false;
}

bool Buffer::bufferData(const void* p_data, uint64_t p_count, uint64_t p_offset) {
  const char* kFunction = "cpr::Buffer::bufferData";
  // Written as a subtraction because p_offset + p_count could wrap. The first test keeps size -
  // p_count from going below 0. For 256 bytes and a count of 64, offset 192 passes and 193 fails.
  if (p_count > m_desc.size || p_offset > m_desc.size - p_count) {
    CPR_ERROR(ERROR_BUFFER_DATA_RANGE, kFunction, "cannot buffer data, specified range is outside of bounds");
    return false;
  }
  if (!m_gpu->upload(p_data, p_count, p_offset)) {
    CPR_ERROR(ERROR_BUFFER_DATA_FAILED, kFunction, "delegate failed to buffer data");
    return false;
  }
  return true;
}

bool Buffer::uploadFrom(UploadBuffer& p_source, uint64_t p_count, uint64_t p_offset) {
  const char* kFunction = "cpr::Buffer::uploadFrom";
  // p_offset is a place in this buffer only, so the source is checked by count alone, against the
  // size asked of its last prepare.
  if (p_count > m_desc.size || p_offset > m_desc.size - p_count || p_count > p_source.size()) {
    CPR_ERROR(ERROR_BUFFER_DATA_RANGE, kFunction, "cannot buffer data, specified range is outside of bounds");
    return false;
  }
  if (!m_gpu->uploadFrom(p_source, p_count, p_offset)) {
    CPR_ERROR(ERROR_BUFFER_DATA_FAILED, kFunction, "delegate failed to buffer data");
    return false;
  }
  return true;
}

bool Buffer::copyFrom(const Buffer& p_source) {
  const char* kFunction = "cpr::Buffer::copyFrom";
  if (!valid(true) || !p_source.valid(true)) return false;
  // This form copies whole buffers, so the sizes must be equal; the overload below takes a region.
  if (m_desc.size != p_source.m_desc.size) {
    CPR_ERROR(ERROR_BUFFER_SIZE_MISMATCH, kFunction, "buffer sizes do not match");
    return false;
  }
  if (!m_gpu->copyFrom(*p_source.m_gpu)) {
    CPR_ERROR(ERROR_BUFFER_COPY_FAILED, kFunction, "buffer copy failed");
    return false;
  }
  return true;
}

bool Buffer::copyFrom(const Buffer& p_source, uint64_t p_destinationOffset, uint64_t p_sourceOffset,
                      uint64_t p_count) {
  const char* kFunction = "cpr::Buffer::copyFrom";
  if (!valid(true) || !p_source.valid(true)) return false;
  // The destination is checked before the source, each with its own error code, so a copy outside
  // both reports the destination.
  if (p_count > m_desc.size || p_destinationOffset > m_desc.size - p_count) {
    CPR_ERROR(ERROR_BUFFER_COPY_DESTINATION_RANGE, kFunction, "copy size & offset exceeds destination buffer size");
    return false;
  }
  if (p_count > p_source.m_desc.size || p_sourceOffset > p_source.m_desc.size - p_count) {
    CPR_ERROR(ERROR_BUFFER_COPY_SOURCE_RANGE, kFunction, "copy size & offset exceeds source buffer size");
    return false;
  }
  if (!m_gpu->copyRegion(*p_source.m_gpu, p_destinationOffset, p_sourceOffset, p_count)) {
    CPR_ERROR(ERROR_BUFFER_COPY_FAILED, kFunction, "buffer copy failed");
    return false;
  }
  return true;
}

void* Buffer::map(uint32_t p_mode) {
  const char* kFunction = "cpr::Buffer::map";
  // The mode is checked first, so a bad mode is the error reported even on an empty buffer.
  if (p_mode > BUFFER_MAP_WRITE) {
    CPR_ERROR(ERROR_BUFFER_MAP_MODE, kFunction, "invalid BufferMapMode specified");
    return nullptr;
  }
  if (!valid(true)) return nullptr;
  void* pointer = m_gpu->map(p_mode);
  if (!pointer) CPR_ERROR(ERROR_BUFFER_MAP_FAILED, kFunction, "delegate failed to map buffer");
  return pointer;
}

bool Buffer::unmap() { return m_gpu->unmap(); }

// An empty buffer gives null without an error, unlike map and getVulkanBuffer, which report it.
void* Buffer::hostMemory() { return valid() ? m_gpu->hostMemory() : nullptr; }

int32_t Buffer::getGlobalIndex() const { return m_gpu->globalIndex(); }

VkBuffer Buffer::getVulkanBuffer() const {
  if (!valid(true)) return VK_NULL_HANDLE;
  return m_gpu->buffer();
}

}  // namespace cpr
