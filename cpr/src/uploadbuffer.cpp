#include "cpr/uploadbuffer.h"

#include <utility>

#include "vulkan/vkcontext.h"

namespace cpr {

// Two kept memories of one size class: the one in use and a spare that a copy may still read.
struct UploadBuffer::Memory {
  struct Kept {
    AllocationRef allocation;
    uint64_t classSize = 0;
    uint64_t readBy = 0;  // the submission of the last copy recorded from it (0: none)
  };
  Kept current;
  Kept spare;
};

namespace {

uint64_t uploadClassSize(uint64_t p_size) {
  return p_size >= VulkanUploadCache::kSmallestCached ? VulkanUploadCache::classSize(p_size) : p_size;
}

// No copy recorded from the memory is still pending or running.
bool idle(uint64_t p_readBy) { return vk::context().fence.isCompleted(p_readBy); }

}  // namespace

UploadBuffer::UploadBuffer() : m_memory(std::make_unique<Memory>()) {}

UploadBuffer::~UploadBuffer() { release(); }

void UploadBuffer::release() {
  m_memory->current = Memory::Kept();
  m_memory->spare = Memory::Kept();
  m_size = 0;
}

void* UploadBuffer::prepare(uint64_t p_size) {
  VulkanContext& ctx = vk::context();
  if (p_size == 0 || !ctx.initialized) {
    release();
    return nullptr;
  }
  const uint64_t classSize = uploadClassSize(p_size);
  Memory& memory = *m_memory;
  if (memory.current.allocation && memory.current.classSize == classSize && idle(memory.current.readBy)) {
    m_size = p_size;
    return memory.current.allocation->mapped;
  }
  // The current memory is busy or of another class: the spare, when it fits and is done.
  std::swap(memory.current, memory.spare);
  if (memory.spare.classSize != classSize) memory.spare = Memory::Kept();
  if (!memory.current.allocation || memory.current.classSize != classSize ||
      !idle(memory.current.readBy)) {
    AllocationRef allocation =
        ctx.allocator.allocateBuffer(classSize, HEAP_UPLOAD, RESOURCE_STATE_GENERIC_READ, 0, false);
    if (!allocation || !allocation->mapped) {
      release();
      return nullptr;
    }
    memory.current = Memory::Kept{std::move(allocation), classSize, 0};
  }
  m_size = p_size;
  return memory.current.allocation->mapped;
}

void* UploadBuffer::data() const { return m_size ? m_memory->current.allocation->mapped : nullptr; }

VulkanAllocation* UploadBuffer::allocation() const { return m_size ? m_memory->current.allocation.get() : nullptr; }

void UploadBuffer::noteRead() {
  if (m_size) m_memory->current.readBy = vk::context().fence.nextValue();
}

}  // namespace cpr
