// Draws and dispatches on Vulkan: everything a draw needs besides the pipeline (vkshader.h),
// recorded in this order:
//
//   1. resources into the states the draw uses them in: the vertex layout's buffers, the
//      indirect-argument buffer, every resource the shader reads from a slot, the load/store
//      attachments (barriers must come before the rendering scope opens);
//   2. the pipeline (bound when the description changed);
//   3. the rendering scope over the current output, opened lazily at the first draw after it
//      was closed or the targets changed, loading what the attachments hold;
//   4. the dynamic state whose dirty bits are set;
//   5. the constants of each stage, staged from the shader's constant shadows, and one
//      descriptor set per stage with them and the stage's slots, bound with the constants'
//      offsets;
//   6. the draw or dispatch command; then the residency check, which may submit at once.
//
// A slot the shader declares with nothing bound is reported (the first of each stage and
// kind: resources, samplers, load/store) and filled with a neutral stand-in of the declared
// type — a zero texture of the declared dimension, a zero buffer, a default sampler — so the
// draw stays valid and deterministic.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "vulkan/vkallocation.h"
#include "vulkan/vkheaders.h"

namespace cpr {

class Shader;
struct VulkanVertexLayout;

namespace vk {

// Steps 1-5 for a draw with p_shader (a graphics shader) and the vertex layout (or none).
// p_indirect, when given, is moved into the indirect-argument state. False when the draw must
// not be recorded (no pipeline; reported).
bool prepareDraw(Shader& p_shader, const VulkanVertexLayout* p_layout, VulkanAllocation* p_indirect,
                         const char* p_function);
// The same for a dispatch with a compute shader.
bool prepareDispatch(Shader& p_shader, VulkanAllocation* p_indirect, const char* p_function);

// The commands, after a successful preparation; each ends with the residency check.
void draw(uint32_t p_vertexCount, uint32_t p_instanceCount, uint32_t p_firstVertex);
void drawIndexed(uint32_t p_indexCount, uint32_t p_instanceCount, uint32_t p_firstIndex);
void drawIndirect(VulkanAllocation* p_buffer, uint64_t p_offset, bool p_indexed);
void dispatch(uint32_t p_x, uint32_t p_y, uint32_t p_z);
void dispatchIndirect(VulkanAllocation* p_buffer, uint64_t p_offset);

// Opens the rendering scope over the bound targets unless it is open (step 3).
void openRendering(VkCommandBuffer p_commands);

// The stand-ins and the staging pools' bookkeeping go with the device.
void shutdownDraw();

}  // namespace vk

// Draw counters, for tests and tools.
struct VulkanDrawStatistics {
  uint64_t draws = 0;
  uint64_t dispatches = 0;
  uint64_t renderingScopes = 0;  // rendering scopes opened
  uint64_t setsWritten = 0;      // descriptor sets written (the others were reused)
  uint64_t setsReused = 0;
  uint64_t standIns = 0;         // slots filled with a stand-in
};
namespace vk {

const VulkanDrawStatistics& drawStatistics();

}  // namespace vk

}  // namespace cpr
