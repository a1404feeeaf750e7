/*
 * Runs the frame fence on a timeline semaphore whose counter starts at 0 while the first value to
 * signal is 1, so a stored 0 never names real work. A wait reads the counter first and blocks only
 * if the value is still ahead. A failed read latches the lost flag until the next init.
 */
#include "vulkan/vkfence.h"

#include <cstdint>

#include "cpr/error.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkfence";

bool VulkanFence::init(VkDevice p_device) {
  m_device = p_device;
  m_nextValue = 1;
  m_lost = false;
  VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  type.initialValue = 0;
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  info.pNext = &type;
  VkResult result = vkCreateSemaphore(m_device, &info, nullptr, &m_semaphore);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_INIT_OBJECT_FAILED, "cpr::VulkanFence::init", "cannot create the frame fence (0x%X)",
               static_cast<uint32_t>(result));
    m_semaphore = VK_NULL_HANDLE;
    return false;
  }
  return true;
}

void VulkanFence::shutdown() {
  if (m_semaphore) vkDestroySemaphore(m_device, m_semaphore, nullptr);
  m_semaphore = VK_NULL_HANDLE;
  m_device = VK_NULL_HANDLE;
}

uint64_t VulkanFence::completedValue() {
  if (!m_semaphore) return 0;
  uint64_t value = 0;
  VkResult result = vkGetSemaphoreCounterValue(m_device, m_semaphore, &value);
  if (result != VK_SUCCESS) {
    // Reported once per init, though markDeviceLost runs at every failed read.
    if (!m_lost) {
      m_lost = true;
      CPR_ERROR(ERROR_FENCE_DEVICE_LOST, "cpr::VulkanFence::completedValue",
                "device removed (fence completed value could not be read)");
    }
    vk::markDeviceLost(result);
    return 0;
  }
  return value;
}

bool VulkanFence::wait(uint64_t p_value) {
  if (p_value == 0 || !m_semaphore) return true;
  if (completedValue() >= p_value) return true;
  // The 0 that a failed read returns is not progress, so there is nothing to block for.
  if (m_lost) return false;
  VkSemaphoreWaitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
  info.semaphoreCount = 1;
  info.pSemaphores = &m_semaphore;
  info.pValues = &p_value;
  // No timeout: for value 5 with the counter at 3 this blocks until 5 is signalled, so that
  // submission must be certain to happen.
  VkResult result = vkWaitSemaphores(m_device, &info, UINT64_MAX);
  if (result != VK_SUCCESS) {
    vk::checkLost(result);
    return false;
  }
  return true;
}

}  // namespace cpr
