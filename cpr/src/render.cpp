#include "render.h"

#include "error.h"
#include "query.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/render";

namespace {

struct RenderState {
  bool initialized = false;
  PlatformInfo platform;
  Query* queries[Render::kQueryStackSize] = {};
  int32_t queryCount = 0;
};

RenderState g_state;

bool requireInit(const char* p_function) {
  if (g_state.initialized) return true;
  CPR_ERROR(ERROR_RENDER_NOT_INITIALIZED, p_function, "render has not been initialized");
  return false;
}

}  // namespace

bool Render::init(const RenderDesc& p_desc) {
  const char* kFunction = "cpr::Render::init";
  if (g_state.initialized) return true;
  if (!p_desc.valid(true) || !vulkan_init(p_desc.device)) {
    CPR_ERROR(ERROR_RENDER_INVALID_DESC, kFunction, "invalid render descriptor, check platform parameters");
    return false;
  }
  g_state.platform = PlatformInfo();
  vulkan_fill_platform_info(g_state.platform);
  g_state.queryCount = 0;
  g_state.initialized = true;
  return true;
}

bool Render::shutdown() {
  if (!g_state.initialized) return true;
  // Queries still on the stack are ended, so that nothing is left begun.
  while (g_state.queryCount > 0) popQuery();
  vulkan_shutdown();
  g_state.platform = PlatformInfo();
  g_state.initialized = false;
  return true;
}

bool Render::isInitialized() { return g_state.initialized; }

PlatformInfo& Render::getPlatformInfo() { return g_state.platform; }

uint64_t Render::flush() {
  if (!requireInit("cpr::Render::flush")) return 0;
  return vulkan_commit(0, nullptr);
}

uint64_t Render::finish(uint64_t p_fenceValue) {
  if (!requireInit("cpr::Render::finish")) return 0;
  uint64_t wait = p_fenceValue ? p_fenceValue : vulkan().fence.nextValue();
  return vulkan_commit(wait, nullptr);
}

void Render::waitForFenceValue(uint64_t p_fenceValue) {
  if (p_fenceValue == 0 || !requireInit("cpr::Render::waitForFenceValue")) return;
  vulkan().fence.wait(p_fenceValue);
}

uint64_t Render::nextFenceValue() { return g_state.initialized ? vulkan().fence.nextValue() : 0; }

uint64_t Render::completedFenceValue() { return g_state.initialized ? vulkan().fence.completedValue() : 0; }

void Render::pushQuery(Query* p_query) {
  if (g_state.queryCount >= kQueryStackSize) {
    CPR_ERROR(ERROR_RENDER_QUERY_STACK, "cpr::Render::pushQuery", "query stack overflow");
    return;
  }
  g_state.queries[g_state.queryCount++] = p_query;
  if (p_query) p_query->begin();
}

void Render::popQuery() {
  if (g_state.queryCount <= 0) {
    CPR_ERROR(ERROR_RENDER_QUERY_STACK, "cpr::Render::popQuery", "query stack underflow");
    return;
  }
  Query* query = g_state.queries[--g_state.queryCount];
  g_state.queries[g_state.queryCount] = nullptr;
  if (query) query->end();
}

Query* Render::getQuery() { return g_state.queryCount > 0 ? g_state.queries[g_state.queryCount - 1] : nullptr; }

bool Render::unbind(const void* p_object) {
  if (!p_object) return false;
  for (int32_t i = 0; i < g_state.queryCount; ++i) {
    if (g_state.queries[i] != p_object) continue;
    Query* query = g_state.queries[i];
    g_state.queries[i] = nullptr;
    query->end();
    if (i == g_state.queryCount - 1) --g_state.queryCount;
    return true;
  }
  return false;
}

GpuMemoryStatistics PlatformInfo::queryVideoMemory() {
  if (g_state.initialized) {
    VulkanContext& ctx = vulkan();
    memory.usage = ctx.allocator.usage();
    memory.budget = ctx.allocator.heapSize();
  }
  return memory;
}

}  // namespace cpr
