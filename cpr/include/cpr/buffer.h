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
#include <memory>

#include "cpr/bufferdesc.h"

// The Vulkan buffer handle, declared the way <vulkan/vulkan.h> declares it on 64-bit targets,
// so that this header stays light.
typedef struct VkBuffer_T* VkBuffer;

namespace cpr {

class UploadBuffer;
class VulkanBuffer;

class Buffer {
 public:
  Buffer();
  ~Buffer();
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
  // The same from the first p_count bytes of an upload buffer, without staging them again.
  bool uploadFrom(UploadBuffer& p_source, uint64_t p_count, uint64_t p_offset);
  // Whole-buffer copy (equal sizes) and region copy.
  bool copyFrom(const Buffer& p_source);
  bool copyFrom(const Buffer& p_source, uint64_t p_destinationOffset, uint64_t p_sourceOffset, uint64_t p_count);

  // Read: the buffer's contents once the GPU has written everything recorded before (waits).
  // Write: memory whose whole contents replace the buffer's at unmap. Null when a mapping is
  // already open or the mode is unknown.
  void* map(uint32_t p_mode);
  bool unmap();
  // The buffer's own memory, for the CPU to read and write in place, where the device's memory
  // is host-visible (a device that is the CPU): waits like a read mapping until the GPU has done
  // everything recorded before, but neither allocates nor copies. The CPU may use the memory
  // until it records the next command that uses the buffer; its writes are seen by every
  // command submitted after them (a queue submission makes earlier host writes visible). Null
  // where the memory is not host-visible or a mapping is open: map the buffer then.
  void* hostMemory();

  // The Vulkan buffer of a valid buffer (reported like valid), else null.
  VkBuffer getVulkanBuffer() const;
  int32_t getGlobalIndex() const;
  void setName(const char*) {}

  const BufferDesc& getDesc() const { return m_desc; }
  VulkanBuffer& gpu() { return *m_gpu; }
  const VulkanBuffer& gpu() const { return *m_gpu; }

 private:
  void release();

  BufferDesc m_desc;
  std::unique_ptr<VulkanBuffer> m_gpu;  // the back end's half, never null
};

}  // namespace cpr
