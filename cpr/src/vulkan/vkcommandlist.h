// The command ring: three entries, each a command pool with the command buffers recorded
// from it and the fence value of its last submission. One entry is current; all GPU work is
// recorded into its open command buffer, which the commit ends, submits and replaces.
//
// An entry is reused (its pool reset) only when the fence has passed its value. When all
// three are still in flight the commit stays on the entry just submitted and records into
// another command buffer of the same pool, so the CPU never waits here; the pool grows
// until the entry is reused.
//
// Vulkan forbids barriers, copies, clears, dispatches and query copies inside a rendering
// scope. Whoever opens a dynamic-rendering scope sets `renderingOpen`; everything that
// records such a command first calls closeRendering().
#pragma once

#include <cstdint>
#include <vector>

#include "vulkan/vkheaders.h"

namespace cpr {

class VulkanCommandList {
 public:
  static constexpr uint32_t kRingSize = 3;

  struct Entry {
    VkCommandPool pool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> buffers;  // allocated from the pool, in recording order
    uint32_t used = 0;                     // buffers recorded since the pool was last reset
    uint64_t fenceValue = 0;               // value of the last submission from this entry (0: never)
  };

  bool init(VkDevice p_device, uint32_t p_queueFamily);
  void shutdown();

  // The open command buffer of the current entry. Never keep it across a commit.
  VkCommandBuffer current() const { return m_current; }
  uint32_t currentIndex() const { return m_index; }
  const Entry& entry(uint32_t p_index) const { return m_entries[p_index]; }
  bool isRecording() const { return m_recording; }

  // Ends the open rendering scope, if any.
  void closeRendering();
  bool renderingOpen = false;

  // Ends the current command buffer. VK_NOT_READY when it was not recording.
  VkResult close();
  // The current entry was submitted with p_fenceValue.
  void submitted(uint64_t p_fenceValue) { m_entries[m_index].fenceValue = p_fenceValue; }
  // Chooses the next entry (the first one the GPU has finished with, else the current one)
  // and begins a command buffer on it. p_completed reads the fence's completed value.
  VkResult openNext(uint64_t (*p_completed)());

  // Counters for tests and tools: pool resets and command buffers begun.
  uint64_t poolResets() const { return m_poolResets; }
  uint64_t buffersBegun() const { return m_buffersBegun; }

 private:
  VkResult begin(Entry& p_entry);

  VkDevice m_device = VK_NULL_HANDLE;
  Entry m_entries[kRingSize];
  uint32_t m_index = 0;
  VkCommandBuffer m_current = VK_NULL_HANDLE;
  bool m_recording = false;
  uint64_t m_poolResets = 0;
  uint64_t m_buffersBegun = 0;
};

}  // namespace cpr
