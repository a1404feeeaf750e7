/*
 * Opens, ends and recycles the command buffers that GPU work is recorded into. A cycle runs
 * through close, the caller's submission, submitted with its fence value, and openNext, which
 * picks a ring entry and passes it to begin. The fence value must be stored before openNext runs,
 * because both the choice of entry and the pool reset rest on it.
 */
#include "vulkan/vkcommandlist.h"

#include "cpr/error.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkcommandlist";

// Entries are overwritten, not destroyed, so a second init needs a shutdown first. On failure the
// pools made so far are destroyed again.
bool VulkanCommandList::init(VkDevice p_device, uint32_t p_queueFamily) {
  m_device = p_device;
  m_poolResets = 0;
  m_buffersBegun = 0;
  for (Entry& entry : m_entries) {
    entry = Entry();
    VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    info.queueFamilyIndex = p_queueFamily;
    VkResult result = vkCreateCommandPool(m_device, &info, nullptr, &entry.pool);
    if (result != VK_SUCCESS) {
      CPR_ERRORF(ERROR_INIT_OBJECT_FAILED, "cpr::VulkanCommandList::init", "cannot create a command pool (0x%X)",
                 static_cast<uint32_t>(result));
      entry.pool = VK_NULL_HANDLE;
      shutdown();
      return false;
    }
  }
  m_index = 0;
  VkResult result = begin(m_entries[0]);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_INIT_OBJECT_FAILED, "cpr::VulkanCommandList::init", "cannot begin a command list (0x%X)",
               static_cast<uint32_t>(result));
    shutdown();
    return false;
  }
  return true;
}

void VulkanCommandList::shutdown() {
  for (Entry& entry : m_entries) {
    // Destroying the pool frees its command buffers.
    if (entry.pool) vkDestroyCommandPool(m_device, entry.pool, nullptr);
    entry = Entry();
  }
  m_current = VK_NULL_HANDLE;
  m_recording = false;
  renderingOpen = false;
}

void VulkanCommandList::closeRendering() {
  if (renderingOpen && m_recording) vkCmdEndRendering(m_current);
  renderingOpen = false;
}

VkResult VulkanCommandList::close() {
  if (!m_recording) return VK_NOT_READY;
  // Must come before m_recording is cleared, or closeRendering would skip vkCmdEndRendering and
  // the buffer would end inside a scope.
  closeRendering();
  m_recording = false;
  return vkEndCommandBuffer(m_current);
}

VkResult VulkanCommandList::begin(Entry& p_entry) {
  // Buffers are handed out in order and come back only with a reset of the whole pool. With two
  // buffers and used at 2, a third is allocated; after a reset used is 0 and the same three serve
  // again.
  if (p_entry.used == p_entry.buffers.size()) {
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = p_entry.pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    VkResult result = vkAllocateCommandBuffers(m_device, &info, &buffer);
    if (result != VK_SUCCESS) return result;
    p_entry.buffers.push_back(buffer);
  }
  VkCommandBuffer buffer = p_entry.buffers[p_entry.used];
  VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  VkResult result = vkBeginCommandBuffer(buffer, &info);
  if (result != VK_SUCCESS) return result;
  // Counted only after a successful begin, so a failed one leaves the same buffer to be tried next
  // time.
  ++p_entry.used;
  ++m_buffersBegun;
  // Direct3D 12 orders command lists of one queue and makes each see what the previous one
  // wrote; Vulkan orders nothing between command buffers. One full barrier at the start of
  // every command buffer gives the same guarantee.
  VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(buffer, &dependency);
  m_current = buffer;
  m_recording = true;
  renderingOpen = false;
  return VK_SUCCESS;
}

VkResult VulkanCommandList::openNext(uint64_t (*p_completed)()) {
  // The first entry the GPU has finished with; otherwise stay on the current one.
  uint32_t chosen = m_index;
  bool reusable = false;
  for (uint32_t i = 0; i < kRingSize; ++i) {
    // With values 5, 6, 7 and 5 completed, entry 0 is taken; with 4 completed none qualifies and
    // m_index stays. A value of 0 qualifies at once.
    if (m_entries[i].fenceValue <= p_completed()) {
      chosen = i;
      reusable = true;
      break;
    }
  }
  Entry& entry = m_entries[chosen];
  // When no entry is finished the pool must keep its state, since its earlier buffers are still in
  // flight; begin then takes a further buffer.
  if (reusable && entry.fenceValue != 0) {
    VkResult result = vkResetCommandPool(m_device, entry.pool, 0);
    if (result != VK_SUCCESS) return result;
    entry.used = 0;
    ++m_poolResets;
  }
  m_index = chosen;
  return begin(entry);
}

}  // namespace cpr
