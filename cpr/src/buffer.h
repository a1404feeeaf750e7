// cpr::Buffer: linear GPU memory. Vertex and index data, shader-readable structured, typed or
// raw buffers, shader-writable (load/store) buffers, indirect arguments and ray-tracing
// geometry, chosen by the type bits of the description (any combination).
//
// Life cycle: create (validates the record, then the back end allocates, uploads the initial
// data and makes the shader view) -> valid -> destroy. Uploads, copies and mappings are
// recorded on the current command list, in order with everything else; a read mapping waits
// for the GPU. Not copyable; moves hand everything over.
//
// Does not: keep the initial data pointer (it is cleared after creation), check map/unmap
// pairing beyond "one mapping at a time", or bind itself (Render::setBuffer does).
#pragma once

#include <cstdint>

#include "vulkan/vkbuffer.h"

namespace cpr {

// Type bits (any combination).
enum BufferType : uint8_t {
  BUFFER_VERTEX = 0x01,
  BUFFER_INDEX = 0x02,
  BUFFER_SHADER = 0x04,      // shader-readable: structured (automatic format) or typed
  BUFFER_SHADER_RAW = 0x08,  // shader-readable byte-address buffer
  BUFFER_LOAD_STORE = 0x10,  // shader-writable
  BUFFER_LOAD_STORE_RAW = 0x20,
  BUFFER_INDIRECT = 0x40,  // indirect draw or dispatch arguments
  BUFFER_ACCELERATION_STRUCTURE_GEOMETRY = 0x80,
};

// Element formats of shader views.
enum BufferFormat : uint8_t {
  BUFFER_FORMAT_AUTO = 0,  // structured with shaderStride, or raw
  BUFFER_FORMAT_INT8 = 1,
  BUFFER_FORMAT_INT16 = 2,
  BUFFER_FORMAT_INT32 = 3,
  BUFFER_FORMAT_UINT8 = 4,
  BUFFER_FORMAT_UINT16 = 5,
  BUFFER_FORMAT_UINT32 = 6,
};

// Map modes, shared with textures.
enum BufferMapMode : uint8_t {
  BUFFER_MAP_READ = 0,
  BUFFER_MAP_WRITE = 1,
};

struct BufferDesc {
  const void* data = nullptr;  // initial contents of `size` bytes, or null; not kept
  uint64_t size = 0;           // bytes
  uint16_t shaderStride = 4;   // element size of structured shader buffers
  uint8_t type = BUFFER_VERTEX;
  uint8_t format = BUFFER_FORMAT_AUTO;
  uint8_t global = 0;  // gets a global binding index

  bool valid(bool p_report) const;
};

// Bytes of one element of a buffer format (0 for automatic and out of range).
uint32_t bufferFormatSize(uint32_t p_format);

class Buffer {
 public:
  Buffer() = default;
  ~Buffer() { destroy(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&& p_other) noexcept;
  Buffer& operator=(Buffer&& p_other) noexcept;

  bool create(const BufferDesc& p_desc);
  void destroy();
  // The stored record is valid; otherwise "invalid buffer descriptor" when p_report is set.
  bool valid(bool p_report = false) const;

  // Uploads p_count bytes at p_offset; only that range of the buffer changes.
  bool bufferData(const void* p_data, uint64_t p_count, uint64_t p_offset);
  // Whole-buffer copy (equal sizes) and region copy.
  bool copyFrom(const Buffer& p_source);
  bool copyFrom(const Buffer& p_source, uint64_t p_destinationOffset, uint64_t p_sourceOffset, uint64_t p_count);

  // Read: the buffer's contents once the GPU has written everything recorded before (waits).
  // Write: memory whose whole contents replace the buffer's at unmap. Null when a mapping is
  // already open or the mode is unknown.
  void* map(uint32_t p_mode);
  bool unmap();

  // The Vulkan buffer of a valid buffer (reported like valid), else null.
  VkBuffer getVulkanBuffer() const;
  int32_t getGlobalIndex() const { return m_gpu.globalIndex(); }
  void setName(const char*) {}

  const BufferDesc& getDesc() const { return m_desc; }
  VulkanBuffer& gpu() { return m_gpu; }
  const VulkanBuffer& gpu() const { return m_gpu; }

 private:
  void release();

  BufferDesc m_desc;
  VulkanBuffer m_gpu;
};

}  // namespace cpr
