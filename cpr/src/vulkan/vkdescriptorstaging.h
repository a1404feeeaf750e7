// Descriptor staging: the descriptor sets that draws and dispatches bind, allocated from
// per-frame descriptor pools.
//
// Each draw writes one descriptor set per shader stage from the stage's slots (or reuses the
// set of the previous draw when the stage's layout and every handle it would write are the
// same, and that set's pool is still current). Sets are never freed one by one: a pool
// serves the command buffer being recorded until it runs out, is then tagged with the fence
// value of the submission that uses it last, and is reset and reused once the fence has
// passed that value. A commit closes the pool in use, so every pool belongs to exactly the
// submissions up to its tag.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkheaders.h"

namespace cpr {

class VulkanDescriptorStaging {
 public:
  static constexpr uint32_t kSetsPerPool = 1024;

  VulkanDescriptorStaging() = default;
  VulkanDescriptorStaging(const VulkanDescriptorStaging&) = delete;
  VulkanDescriptorStaging& operator=(const VulkanDescriptorStaging&) = delete;
  ~VulkanDescriptorStaging() = default;

  void init(VkDevice p_device);
  // Destroys every pool (the device is idle).
  void shutdown();

  // A set of p_layout from the current pool (a fresh or reset pool when it is full). Null when
  // the device cannot make a pool (reported).
  VkDescriptorSet allocate(VkDescriptorSetLayout p_layout);
  // Counts up whenever the pool in use changes: sets taken under an older epoch may belong to
  // a pool that is closed and must not be written or reused for new draws.
  uint64_t epoch() const { return m_epoch; }

  // The submission that signals p_fenceValue was made: the pool in use is closed with it.
  void submitted(uint64_t p_fenceValue);
  // Pools whose submissions the GPU has completed (p_completed) become free for reuse.
  void retire(uint64_t p_completed);

  // For tests and tools.
  uint32_t poolCount() const { return static_cast<uint32_t>(m_pools.size()); }
  uint64_t poolResets() const { return m_resets; }
  uint64_t setsAllocated() const { return m_sets; }

 private:
  struct Pool {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    uint64_t fenceValue = 0;  // the last submission that used it (0: free)
    bool inUse = false;       // the pool being allocated from
    bool used = false;        // sets were allocated since it was last reset
  };

  bool nextPool();

  VkDevice m_device = VK_NULL_HANDLE;
  std::vector<Pool> m_pools;
  int32_t m_current = -1;
  uint64_t m_epoch = 1;
  uint64_t m_resets = 0;
  uint64_t m_sets = 0;
};

}  // namespace cpr
