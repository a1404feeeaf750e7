/*
 * Shares sampler objects between equal descriptions and fills the per-stage slot tables that hold
 * the bound views and samplers. acquire finds or creates a pool entry and counts the reference it
 * returns; the SamplerRef copies keep that count, and the last reset sends the entry back to
 * release. After the pool's shutdown the entries are detached, and the last reference deletes them
 * without touching the pool. The slot functions work on the context's state cache, where
 * overwriting a slot drops the references it held.
 */
#include "vulkan/vkdescriptorpool.h"

#include <algorithm>
#include <cstring>

#include "vulkan/vkcontext.h"

namespace cpr {

// ---------------------------------------------------------------------------------------
// Sampler references

SamplerRef::SamplerRef(const SamplerRef& p_other) : m_entry(p_other.m_entry) {
  if (m_entry) ++m_entry->refCount;
}

// The count moves along with the pointer, so it stays the same.
SamplerRef::SamplerRef(SamplerRef&& p_other) noexcept : m_entry(p_other.m_entry) { p_other.m_entry = nullptr; }

SamplerRef& SamplerRef::operator=(const SamplerRef& p_other) {
  // Counts the new entry before dropping the old one. On self-assignment with a count of 1 it goes
  // to 2 and back to 1; the other order would reach 0 and free the entry still in use.
  if (p_other.m_entry) ++p_other.m_entry->refCount;
  reset();
  m_entry = p_other.m_entry;
  return *this;
}

SamplerRef& SamplerRef::operator=(SamplerRef&& p_other) noexcept {
  // Without this test, moving a reference onto itself would drop it.
  if (this != &p_other) {
    reset();
    m_entry = p_other.m_entry;
    p_other.m_entry = nullptr;
  }
  return *this;
}

void SamplerRef::reset() {
  SamplerPoolEntry* entry = m_entry;
  m_entry = nullptr;
  if (!entry || --entry->refCount > 0) return;
  // A detached entry is no longer listed and its sampler is already destroyed, so just its memory
  // is left to free.
  if (entry->detached)
    delete entry;
  else
    vk::context().samplerPool.release(entry);
}

// Also null for a reference that outlived the pool's shutdown, which makes its bool test false.
VkSampler SamplerRef::get() const { return m_entry ? m_entry->sampler : VK_NULL_HANDLE; }

// ---------------------------------------------------------------------------------------
// The pool

namespace {

bool sameSampler(const VkSamplerCreateInfo& p_a, const VkSamplerCreateInfo& p_b) {
  return p_a.flags == p_b.flags && p_a.magFilter == p_b.magFilter && p_a.minFilter == p_b.minFilter &&
         p_a.mipmapMode == p_b.mipmapMode && p_a.addressModeU == p_b.addressModeU &&
         p_a.addressModeV == p_b.addressModeV && p_a.addressModeW == p_b.addressModeW &&
         std::memcmp(&p_a.mipLodBias, &p_b.mipLodBias, sizeof(float)) == 0 &&
         p_a.anisotropyEnable == p_b.anisotropyEnable &&
         std::memcmp(&p_a.maxAnisotropy, &p_b.maxAnisotropy, sizeof(float)) == 0 &&
         p_a.compareEnable == p_b.compareEnable && p_a.compareOp == p_b.compareOp &&
         std::memcmp(&p_a.minLod, &p_b.minLod, sizeof(float)) == 0 &&
         std::memcmp(&p_a.maxLod, &p_b.maxLod, sizeof(float)) == 0 && p_a.borderColor == p_b.borderColor &&
         p_a.unnormalizedCoordinates == p_b.unnormalizedCoordinates;
}

}  // namespace

SamplerRef VulkanSamplerPool::acquire(const VkSamplerCreateInfo& p_info, VkResult& r_result) {
  r_result = VK_SUCCESS;
  SamplerRef ref;
  for (SamplerPoolEntry* entry : m_entries) {
    if (!sameSampler(entry->info, p_info)) continue;
    // The count is raised by hand because the pointer is set directly, not through a SamplerRef
    // copy.
    ++entry->refCount;
    ref.m_entry = entry;
    return ref;
  }
  VkSamplerCreateInfo info = p_info;
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  // The comparison ignores pNext, so an extension chain must not affect a sampler that others may
  // share.
  info.pNext = nullptr;
  VkSampler sampler = VK_NULL_HANDLE;
  r_result = vkCreateSampler(vk::context().device, &info, nullptr, &sampler);
  if (r_result != VK_SUCCESS) return ref;
  SamplerPoolEntry* entry = new SamplerPoolEntry();
  entry->info = info;
  entry->sampler = sampler;
  entry->refCount = 1;
  m_entries.push_back(entry);
  ref.m_entry = entry;
  return ref;
}

// Called by SamplerRef::reset once the count is 0. The entry leaves the list first, so acquire
// cannot find it any more; its memory can go at once because the deferred release takes just the
// handle.
void VulkanSamplerPool::release(SamplerPoolEntry* p_entry) {
  auto it = std::find(m_entries.begin(), m_entries.end(), p_entry);
  if (it != m_entries.end()) m_entries.erase(it);
  // Draws recorded before may still sample with it.
  vk::context().allocator.releaseDeferred(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<uint64_t>(p_entry->sampler));
  delete p_entry;
}

// Samplers are destroyed here directly, not deferred, so no submitted work may still use them. The
// entries stay allocated because references still point at them.
void VulkanSamplerPool::shutdown() {
  VkDevice device = vk::context().device;
  for (SamplerPoolEntry* entry : m_entries) {
    if (device && entry->sampler) vkDestroySampler(device, entry->sampler, nullptr);
    entry->sampler = VK_NULL_HANDLE;
    entry->detached = true;  // deleted by its last reference
  }
  m_entries.clear();
}

// ---------------------------------------------------------------------------------------
// Slots

namespace {

// Turns a slot number into an array index: 1 becomes 0 and 128 becomes 127. On false r_slot is
// left as it was.
bool resourceSlotOf(const SlotBinding& p_binding, uint32_t& r_slot) {
  if (p_binding.stage >= VulkanStateCache::kStages) return false;
  if (p_binding.resourceSlot < 1 || p_binding.resourceSlot > VulkanStateCache::kResourceSlots) return false;
  r_slot = p_binding.resourceSlot - 1;
  return true;
}

bool samplerSlotOf(const SlotBinding& p_binding, uint32_t& r_slot) {
  if (p_binding.stage >= VulkanStateCache::kStages) return false;
  if (p_binding.samplerSlot < 1 || p_binding.samplerSlot > VulkanStateCache::kSamplerSlots) return false;
  r_slot = p_binding.samplerSlot - 1;
  return true;
}

}  // namespace

void vk::bindResourceSlot(const SlotBinding& p_binding, const AllocationRef& p_resource, const ResourceView& p_view) {
  uint32_t slot = 0;
  // Tested before the barrier is recorded. An empty resource leaves the slot's old content in
  // place; clearing it takes unbindResourceSlot.
  if (!resourceSlotOf(p_binding, slot) || !p_resource) return;
  uint32_t state = p_binding.stage == kPixelStage ? RESOURCE_STATE_PIXEL_SHADER_RESOURCE
                                                  : RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
  vk::transitionResource(vk::commandBuffer(), p_resource.get(), state);
  VulkanStateCache::ResourceSlot& target = vk::context().state.resources[p_binding.stage][slot];
  target.resource = p_resource;
  target.imageView = p_view.imageView;
  target.imageViewType = p_view.imageViewType;
  target.bufferView = p_view.bufferView;
  target.offset = p_view.offset;
  target.range = p_view.range;
  vk::markUsed(p_resource.get());
}

void vk::unbindResourceSlot(const SlotBinding& p_binding) {
  uint32_t slot = 0;
  if (!resourceSlotOf(p_binding, slot)) return;
  vk::context().state.resources[p_binding.stage][slot] = VulkanStateCache::ResourceSlot();
}

void vk::bindSamplerSlot(const SlotBinding& p_binding, const SamplerRef& p_sampler) {
  uint32_t slot = 0;
  if (!samplerSlotOf(p_binding, slot)) return;
  // An empty p_sampler empties the slot. The sampler bound before loses a reference and goes back
  // to the pool if that was the last.
  vk::context().state.samplers[p_binding.stage][slot] = p_sampler;
}

void vk::unbindSamplerSlot(const SlotBinding& p_binding) {
  uint32_t slot = 0;
  if (!samplerSlotOf(p_binding, slot)) return;
  vk::context().state.samplers[p_binding.stage][slot].reset();
}

// Walks all slots without stopping at a match, since one resource can be bound in several.
// p_record is just compared, never read, so it does not matter if clearing a slot drops the last
// reference.
void vk::removeFromResourceSlots(const VulkanAllocation* p_record) {
  if (!p_record) return;
  for (auto& stage : vk::context().state.resources)
    for (VulkanStateCache::ResourceSlot& slot : stage)
      if (slot.resource.get() == p_record) slot = VulkanStateCache::ResourceSlot();
}

}  // namespace cpr
