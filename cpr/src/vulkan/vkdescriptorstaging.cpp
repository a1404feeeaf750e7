/*
 * Hands out descriptor sets for recording, taking them from a growing list of pools of which at
 * most one is current. allocate() draws from the current pool and calls nextPool() when there is
 * none or it is full; submitted() tags the current pool with a fence value, and retire() resets
 * tagged pools once that value has completed. init() has to run first. The epoch, raised as pools
 * are opened and closed, lets callers recognise stale sets.
 */
#include "vulkan/vkdescriptorstaging.h"

#include "cpr/error.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkdescriptorstaging";

void VulkanDescriptorStaging::init(VkDevice p_device) {
  m_device = p_device;
  m_current = -1;
  // Sets remembered from before a restart then fail the epoch comparison.
  ++m_epoch;
}

void VulkanDescriptorStaging::shutdown() {
  for (Pool& pool : m_pools)
    if (pool.pool) vkDestroyDescriptorPool(m_device, pool.pool, nullptr);
  m_pools.clear();
  m_current = -1;
  ++m_epoch;
  m_device = VK_NULL_HANDLE;
}

bool VulkanDescriptorStaging::nextPool() {
  VulkanContext& ctx = vk::context();
  ++m_epoch;
  m_current = -1;
  uint64_t completed = ctx.fence.completedValue();
  for (size_t i = 0; i < m_pools.size(); ++i) {
    Pool& pool = m_pools[i];
    // A pool tagged 7 may be taken once the fence has completed 7, while one tagged 8 has to wait.
    if (pool.inUse || pool.fenceValue > completed) continue;
    // Pools that retire() already reset, or that never gave out a set, need no reset.
    if (pool.used) {
      vkResetDescriptorPool(m_device, pool.pool, 0);
      ++m_resets;
    }
    pool.used = false;
    pool.fenceValue = 0;
    pool.inUse = true;
    m_current = static_cast<int32_t>(i);
    return true;
  }

  // Room for a full set of every stage's slots many times over; a draw takes at most five
  // sets (six kinds of bindings at most each).
  const VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_SAMPLER, kSetsPerPool * 4},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, kSetsPerPool * 8},
      {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, kSetsPerPool},
      {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * 2},
      {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kSetsPerPool * 2},
      {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, kSetsPerPool},
  };
  // No flag for freeing single sets is given, so a pool's space comes back only through a reset.
  VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  info.maxSets = kSetsPerPool;
  info.poolSizeCount = static_cast<uint32_t>(sizeof(sizes) / sizeof(sizes[0]));
  info.pPoolSizes = sizes;
  Pool pool;
  VkResult result = vkCreateDescriptorPool(m_device, &info, nullptr, &pool.pool);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_DESCRIPTOR_POOL_FAILED, "cpr::VulkanDescriptorStaging::nextPool",
               "staging descriptor pool creation failed (0x%X)", static_cast<uint32_t>(result));
    vk::checkLost(result);
    return false;
  }
  pool.inUse = true;
  // Growing the vector may move the pools, so the current one is kept as an index.
  m_pools.push_back(pool);
  m_current = static_cast<int32_t>(m_pools.size() - 1);
  return true;
}

VkDescriptorSet VulkanDescriptorStaging::allocate(VkDescriptorSetLayout p_layout) {
  // The first try may find the current pool full; the second then runs on an empty one, so failing
  // there too means the layout needs more than a whole pool.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_current < 0 && !nextPool()) return VK_NULL_HANDLE;
    Pool& pool = m_pools[m_current];
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = pool.pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &p_layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkResult result = vkAllocateDescriptorSets(m_device, &info, &set);
    if (result == VK_SUCCESS) {
      pool.used = true;
      ++m_sets;
      return set;
    }
    if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL) {
      CPR_ERRORF(ERROR_DESCRIPTOR_POOL_FAILED, "cpr::VulkanDescriptorStaging::allocate",
                 "descriptor set allocation failed (0x%X)", static_cast<uint32_t>(result));
      vk::checkLost(result);
      return VK_NULL_HANDLE;
    }
    // Full: the pool stays reserved for the submission being recorded.
    pool.inUse = false;
    // Tagging with the value still to be signalled keeps nextPool() from resetting sets the open
    // command buffer has bound.
    pool.fenceValue = vk::context().fence.nextValue();
    m_current = -1;
  }
  CPR_ERROR(ERROR_DESCRIPTOR_POOL_FAILED, "cpr::VulkanDescriptorStaging::allocate",
            "descriptor set does not fit in an empty staging pool");
  return VK_NULL_HANDLE;
}

void VulkanDescriptorStaging::submitted(uint64_t p_fenceValue) {
  if (m_current < 0) return;
  Pool& pool = m_pools[m_current];
  if (!pool.used) return;  // nothing of it reached this submission: it stays current
  pool.inUse = false;
  pool.fenceValue = p_fenceValue;
  m_current = -1;
  ++m_epoch;
}

void VulkanDescriptorStaging::retire(uint64_t p_completed) {
  for (Pool& pool : m_pools) {
    if (pool.inUse || !pool.used || pool.fenceValue > p_completed) continue;
    vkResetDescriptorPool(m_device, pool.pool, 0);
    ++m_resets;
    pool.used = false;
    pool.fenceValue = 0;
  }
}

}  // namespace cpr
