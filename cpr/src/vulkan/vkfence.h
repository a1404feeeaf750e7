// The global frame fence: one timeline semaphore whose value grows by one with every
// submission. The value a submission signals is what every other part of the back end
// stores to know when the GPU has finished with something; 0 means "nothing to wait for".
#pragma once

#include <cstdint>

#include "vulkan/vkheaders.h"

namespace cpr {

class VulkanFence {
 public:
  bool init(VkDevice p_device);
  void shutdown();

  VkSemaphore semaphore() const { return m_semaphore; }
  // The value the next submission will signal.
  uint64_t nextValue() const { return m_nextValue; }
  // The submission being made takes the next value; the following one gets value + 1.
  uint64_t advance() { return m_nextValue++; }

  // The value the GPU has completed. When the device is lost this is reported, the
  // device-lost handling runs, and 0 is returned so that waiting loops end.
  uint64_t completedValue();
  // Blocks until the GPU has completed p_value (nothing for 0). False when the device was lost.
  bool wait(uint64_t p_value);
  bool isCompleted(uint64_t p_value) { return p_value == 0 || completedValue() >= p_value; }

 private:
  VkDevice m_device = VK_NULL_HANDLE;
  VkSemaphore m_semaphore = VK_NULL_HANDLE;
  uint64_t m_nextValue = 1;
  bool m_lost = false;
};

}  // namespace cpr
