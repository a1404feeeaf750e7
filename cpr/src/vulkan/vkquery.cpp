#include "vulkan/vkquery.h"

#include <algorithm>
#include <cstring>

#include "cpr/error.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkquery";

// ---------------------------------------------------------------------------------------
// The shared timestamp pool

bool VulkanQueryHeap::init(uint32_t p_count) {
  VulkanContext& ctx = vk::context();
  VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
  info.queryType = VK_QUERY_TYPE_TIMESTAMP;
  info.queryCount = p_count;
  VkResult result = vkCreateQueryPool(ctx.device, &info, nullptr, &m_pool);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_INIT_OBJECT_FAILED, "cpr::VulkanQueryHeap::init", "cannot create the timestamp query pool (0x%X)",
               static_cast<uint32_t>(result));
    m_pool = VK_NULL_HANDLE;
    return false;
  }
  vkResetQueryPool(ctx.device, m_pool, 0, p_count);
  m_count = p_count;
  m_inUse.assign(p_count, 0);
  m_pending.clear();
  return true;
}

void VulkanQueryHeap::shutdown() {
  m_pending.clear();
  if (m_pool) vkDestroyQueryPool(vk::context().device, m_pool, nullptr);
  m_pool = VK_NULL_HANDLE;
  m_count = 0;
  m_inUse.clear();
}

int32_t VulkanQueryHeap::allocate(uint32_t p_count) {
  if (p_count == 0 || p_count >= m_count) return -1;
  // Start positions 0 .. count - n - 1: the last n entries are never handed out.
  for (uint32_t start = 0; start + p_count < m_count; ++start) {
    bool free = true;
    for (uint32_t i = 0; i < p_count && free; ++i) free = !m_inUse[start + i];
    if (!free) continue;
    for (uint32_t i = 0; i < p_count; ++i) m_inUse[start + i] = 1;
    return static_cast<int32_t>(start);
  }
  return -1;
}

void VulkanQueryHeap::free(int32_t p_first, uint32_t p_count) {
  if (p_first < 0) return;
  for (uint32_t i = 0; i < p_count; ++i) {
    uint32_t entry = static_cast<uint32_t>(p_first) + i;
    if (entry < m_count) m_inUse[entry] = 0;
  }
}

void VulkanQueryHeap::endPair(int32_t p_first, const AllocationRef& p_readback) {
  if (p_first < 0) return;
  m_pending.push_back({p_first, p_readback, 0});
}

void VulkanQueryHeap::recordCopies(VkCommandBuffer p_commands) {
  for (Pending& pending : m_pending) {
    if (pending.fenceValue != 0 || !pending.readback) continue;
    // Only pairs whose two timestamps were written are copied (an abandoned pair has none).
    vkCmdCopyQueryPoolResults(p_commands, m_pool, static_cast<uint32_t>(pending.first), 2, pending.readback->buffer, 0,
                              sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  }
}

void VulkanQueryHeap::submitted(uint64_t p_fenceValue) {
  for (Pending& pending : m_pending)
    if (pending.fenceValue == 0) pending.fenceValue = p_fenceValue;
}

void VulkanQueryHeap::retire() {
  if (m_pending.empty()) return;
  VulkanContext& ctx = vk::context();
  uint64_t completed = ctx.fence.completedValue();
  size_t kept = 0;
  for (size_t i = 0; i < m_pending.size(); ++i) {
    Pending& pending = m_pending[i];
    if (pending.fenceValue != 0 && pending.fenceValue <= completed) {
      vkResetQueryPool(ctx.device, m_pool, static_cast<uint32_t>(pending.first), 2);
      free(pending.first, 2);
      pending.readback.reset();
    } else {
      if (kept != i) m_pending[kept] = std::move(pending);
      ++kept;
    }
  }
  m_pending.resize(kept);
}

// ---------------------------------------------------------------------------------------
// One query

bool VulkanQuery::onCreate(uint32_t p_type) {
  if (p_type != 0) return false;
  m_readback = vk::context().allocator.allocateBuffer(2 * sizeof(uint64_t), HEAP_READBACK, RESOURCE_STATE_COPY_DEST, 0, false);
  if (!m_readback) return false;
  std::memset(m_readback->mapped, 0, 2 * sizeof(uint64_t));
  return true;
}

bool VulkanQuery::begin() {
  VulkanContext& ctx = vk::context();
  if (m_first >= 0) {
    // Begun again without an end: the old pair is abandoned.
    ctx.queryHeap.endPair(m_first, AllocationRef());
    m_first = -1;
  }
  int32_t first = ctx.queryHeap.allocate(2);
  if (first < 0) return false;
  m_first = first;
  // The opening stamp is taken where the commands reach it, without waiting for the ones
  // before it (the closing stamp waits for everything). A software driver that completes all
  // earlier work before a waiting stamp starts a new batch for each one; a waiting opening
  // stamp put each zone's opening in the batch after the previous zone's closing, and on a
  // loaded machine the hand-over between the two batches left milliseconds between adjacent
  // zones that neither of them owned.
  vkCmdWriteTimestamp2(vk::commandBuffer(), VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, ctx.queryHeap.pool(),
                       static_cast<uint32_t>(first));
  return true;
}

bool VulkanQuery::end() {
  VulkanContext& ctx = vk::context();
  if (m_first < 0) return false;
  vkCmdWriteTimestamp2(vk::commandBuffer(), VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, ctx.queryHeap.pool(),
                       static_cast<uint32_t>(m_first) + 1);
  vk::markUsed(m_readback.get());
  ctx.queryHeap.endPair(m_first, m_readback);
  m_fenceValue = ctx.fence.nextValue();
  m_first = -1;
  return true;
}

bool VulkanQuery::resultIsReady() {
  VulkanContext& ctx = vk::context();
  if (m_fenceValue == ctx.fence.nextValue()) {
    // Not even submitted yet: submit without waiting.
    vk::commit(0, nullptr);
    return false;
  }
  return ctx.fence.isCompleted(m_fenceValue);
}

bool VulkanQuery::getResult(uint64_t& r_microseconds) {
  VulkanContext& ctx = vk::context();
  if (!m_readback || !m_readback->mapped) return false;
  // Read before the GPU wrote the stamps, the buffer holds zeros or the stamps of the query's
  // previous use: the result is waited for instead.
  if (m_fenceValue && !ctx.fence.isCompleted(m_fenceValue)) {
    if (m_fenceValue == ctx.fence.nextValue()) vk::commit(0, nullptr);
    if (!ctx.fence.wait(m_fenceValue)) return false;
  }
  uint64_t stamps[2];
  std::memcpy(stamps, m_readback->mapped, sizeof(stamps));
  double period = ctx.properties.limits.timestampPeriod;
  if (period <= 0.0) return false;
  uint64_t mask = ctx.timestampValidBits >= 64 ? ~0ull : ((1ull << ctx.timestampValidBits) - 1);
  uint64_t ticks = (stamps[1] - stamps[0]) & mask;
  // The device counts 10^9 / period ticks per second.
  uint64_t frequency = static_cast<uint64_t>(1e9 / period + 0.5);
  if (frequency == 0) return false;
  r_microseconds = ticksToMicroseconds(ticks, frequency);
  return true;
}

uint64_t VulkanQuery::ticksToMicroseconds(uint64_t p_ticks, uint64_t p_frequency) {
  if (p_frequency == 0) return 0;
  return static_cast<uint64_t>((static_cast<unsigned __int128>(p_ticks) * 1000000u) / p_frequency);
}

void VulkanQuery::onDestroy() {
  if (m_first >= 0 && vk::context().initialized) vk::context().queryHeap.endPair(m_first, AllocationRef());
  m_first = -1;
  m_fenceValue = 0;
  m_readback.reset();
}

}  // namespace cpr
