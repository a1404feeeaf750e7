/*
 * Translates the front end's blend, raster, depth/stencil and vertex layout settings into the
 * shared pipeline description and the state cache. Values baked into a pipeline go to the
 * description and raise the pipeline dirty bit; blend constants, the stencil reference and buffer
 * bindings go to the cache with bits of their own. Apart from prepareVertexLayout(), which records
 * transitions, nothing here records state commands: the setters leave values and dirty bits behind
 * for later use. Setters overwrite their whole part of the description, so no setting survives
 * from the state applied before.
 */
#include "vulkan/vkrenderstate.h"

#include <algorithm>
#include <cmath>

#include "cpr/blendstatedesc.h"
#include "cpr/depthstencilstatedesc.h"
#include "cpr/rasterstatedesc.h"
#include "cpr/vertexlayout.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkpipelinedesc.h"
#include "vulkan/vkvertexlayout.h"

namespace cpr {

namespace {

// Indexed by the front end's blend factor, so the order is fixed by that enumeration and not by
// Vulkan's. For example, 8 gives SRC_ALPHA_SATURATE, whose Vulkan value is 14.
constexpr VkBlendFactor kBlendFactors[] = {
    VK_BLEND_FACTOR_ZERO,
    VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
    VK_BLEND_FACTOR_DST_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_CONSTANT_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
    // The constant alpha factors use the whole constant, as Direct3D's blend factor does.
    VK_BLEND_FACTOR_CONSTANT_COLOR,
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
};

constexpr VkBlendOp kBlendOps[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN,
                                   VK_BLEND_OP_MAX};

// The order differs from Vulkan's, so a plain cast would be wrong: index 2 is LESS_OR_EQUAL here,
// while Vulkan's value 2 is EQUAL.
constexpr VkCompareOp kCompareOps[] = {VK_COMPARE_OP_NEVER,   VK_COMPARE_OP_LESS,
                                       VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER,
                                       VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_EQUAL,
                                       VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_ALWAYS};

// Wrapping comes before clamping here, unlike in Vulkan: index 3 is INCREMENT_AND_WRAP, while
// Vulkan's value 3 is INCREMENT_AND_CLAMP.
constexpr VkStencilOp kStencilOps[] = {
    VK_STENCIL_OP_KEEP,
    VK_STENCIL_OP_ZERO,
    VK_STENCIL_OP_REPLACE,
    VK_STENCIL_OP_INCREMENT_AND_WRAP,
    VK_STENCIL_OP_INCREMENT_AND_CLAMP,
    VK_STENCIL_OP_DECREMENT_AND_WRAP,
    VK_STENCIL_OP_DECREMENT_AND_CLAMP,
    VK_STENCIL_OP_INVERT,
};

// N is deduced from the table, so the bound follows when entries are added. With 8 compare
// functions, index 7 gives ALWAYS and index 8 falls back to NEVER.
template <typename T, size_t N>
T lookup(const T (&p_table)[N], uint32_t p_index) {
  return p_index < N ? p_table[p_index] : p_table[0];
}

VulkanStateCache& cache() { return vk::context().state; }

}  // namespace

VkBlendFactor vk::blendFactorOf(uint8_t p_factor) { return lookup(kBlendFactors, p_factor); }
VkBlendOp vk::blendOpOf(uint8_t p_op) { return lookup(kBlendOps, p_op); }
VkCompareOp vk::compareOpOf(uint8_t p_func) { return lookup(kCompareOps, p_func); }
VkStencilOp vk::stencilOpOf(uint8_t p_op) { return lookup(kStencilOps, p_op); }

// ---------------------------------------------------------------------------------------
// Render states

void vk::applyBlendState(const BlendStateDesc& p_desc) {
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  // Independent blending is off: every attachment blends like attachment 0.
  for (VkPipelineColorBlendAttachmentState& blend : desc.blend) {
    blend.blendEnable = p_desc.blendEnable ? VK_TRUE : VK_FALSE;
    blend.srcColorBlendFactor = vk::blendFactorOf(p_desc.srcColor);
    blend.dstColorBlendFactor = vk::blendFactorOf(p_desc.dstColor);
    blend.colorBlendOp = vk::blendOpOf(p_desc.blendOpColor);
    blend.srcAlphaBlendFactor = vk::blendFactorOf(p_desc.srcAlpha);
    blend.dstAlphaBlendFactor = vk::blendFactorOf(p_desc.dstAlpha);
    blend.alphaBlendOp = vk::blendOpOf(p_desc.blendOpAlpha);
    // The mask drops bits above the four channels: 0xF7 becomes 0x7, which writes red, green and
    // blue but not alpha.
    blend.colorWriteMask = p_desc.writeMask & 0xF;  // red, green, blue, alpha: the same bits in Vulkan
  }
  desc.alphaToCoverage = p_desc.alphaToCoverage ? 1 : 0;
  cache().dirty |= STATE_DIRTY_PIPELINE;
}

void vk::applyBlendFactor(const float p_color[4]) {
  // The constants stay out of the pipeline description, so changing them needs no other pipeline.
  for (int i = 0; i < 4; ++i) cache().blendFactor[i] = p_color[i];
  cache().dirty |= STATE_DIRTY_BLEND_STENCIL;
}

void vk::applyRasterState(const RasterStateDesc& p_desc) {
  VulkanStateCache& state = cache();
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  // Any fill mode other than wireframe is drawn solid. Line mode needs the device's
  // fillModeNonSolid feature.
  desc.polygonMode = p_desc.fillMode == FILL_WIREFRAME ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
  // Any value other than front or back turns culling off.
  desc.cullMode = p_desc.cullMode == CULL_FRONT  ? VK_CULL_MODE_FRONT_BIT
                  : p_desc.cullMode == CULL_BACK ? VK_CULL_MODE_BACK_BIT
                                                 : VK_CULL_MODE_NONE;
  // With the negative viewport height, Vulkan's winding is the one seen on the target.
  desc.frontFace = p_desc.polyWinding == WINDING_CCW ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // Truncated towards zero; a bias beyond the integer range is clamped to it.
  float bias = std::trunc(p_desc.depthOffset);
  // 2147483520 is 2^31 - 128, the largest float below 2^31; 2147483647 itself would round up to
  // 2^31 as a float. An offset of -2.7 arrives here as -2, and 3e9 becomes 2147483520.
  desc.depthBiasConstant = bias >= 2147483520.0f ? 2147483520.0f : bias <= -2147483520.0f ? -2147483520.0f : bias;
  desc.depthBiasSlope = p_desc.depthSlopeOffset;
  desc.depthBiasClamp = 0.0f;
  // Tested after truncation: an offset of 0.9 with no slope gives a constant of 0 and leaves the
  // bias off, while any slope other than zero turns it on.
  desc.depthBiasEnable = desc.depthBiasConstant != 0.0f || desc.depthBiasSlope != 0.0f;
  desc.depthClampEnable = 0;  // depth clipping always on
  // Multisample rasterisation follows the attachments' sample count in Vulkan; conservative
  // rasterisation is an extension the back end does not offer (the device record says so).
  bool scissor = p_desc.scissorTest != 0;
  state.dirty |= STATE_DIRTY_PIPELINE;
  // The scissor test is not part of the pipeline, so its bit is raised only when the setting
  // flips, while the pipeline bit above is raised on each call.
  if (scissor != state.scissorEnabled) {
    state.scissorEnabled = scissor;
    state.dirty |= STATE_DIRTY_SCISSOR;
  }
}

void vk::applyDepthStencilState(const DepthStencilStateDesc& p_desc) {
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  desc.depthTest = p_desc.depthTest ? 1 : 0;
  // Without the depth test nothing is written either, as in Direct3D.
  desc.depthWrite = p_desc.depthTest && p_desc.depthWrite ? 1 : 0;
  desc.depthCompare = vk::compareOpOf(p_desc.depthTestFunc);
  desc.stencilTest = p_desc.stencilTest ? 1 : 0;
  // Index 0 of the front end's stencil arrays is the front face and 1 the back. The two masks are
  // single values shared by both faces.
  VkStencilOpState* faces[2] = {&desc.stencilFront, &desc.stencilBack};
  for (int face = 0; face < 2; ++face) {
    faces[face]->failOp = vk::stencilOpOf(p_desc.stencilFail[face]);
    faces[face]->passOp = vk::stencilOpOf(p_desc.stencilPass[face]);
    faces[face]->depthFailOp = vk::stencilOpOf(p_desc.stencilDepthFail[face]);
    faces[face]->compareOp = vk::compareOpOf(p_desc.stencilFunc[face]);
    faces[face]->compareMask = p_desc.stencilReadMask;
    faces[face]->writeMask = p_desc.stencilWriteMask;
    // Held at zero so that the reference, which applyStencilRef() keeps in the cache, never makes
    // two descriptions differ.
    faces[face]->reference = 0;  // dynamic state
  }
  cache().dirty |= STATE_DIRTY_PIPELINE;
}

void vk::applyStencilRef(uint8_t p_reference) {
  cache().stencilReference = p_reference;
  cache().dirty |= STATE_DIRTY_BLEND_STENCIL;
}

// ---------------------------------------------------------------------------------------
// Vertex layouts

void vk::bindVertexLayout(const VulkanVertexLayout& p_layout, const VertexLayoutDesc& p_desc) {
  VulkanStateCache& state = cache();
  // Attributes past the 16 that the description can hold are ignored: with 20, the first 16 are
  // used.
  uint32_t count = std::min<uint32_t>(p_desc.attribCount, VulkanPipelineDesc::kMaxVertexAttributes);
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  desc.attributeCount = count;
  // Cleared before the loop, which only adds bits; bindings of the previous layout would otherwise
  // remain.
  desc.bindingMask = 0;
  desc.instanceMask = 0;
  for (uint32_t i = 0; i < VulkanPipelineDesc::kMaxVertexAttributes; ++i) {
    VkVertexInputAttributeDescription& element = desc.attributes[i];
    if (i < count) {
      const VertexAttrib& attribute = p_desc.attribs[i];
      element = {attribute.designator, attribute.buffer, vk::attribFormatOf(attribute.format), attribute.offset};
      // Attributes sharing a buffer set the same bit: buffers 0, 0 and 2 give a mask of 0b101.
      desc.bindingMask |= 1u << (attribute.buffer & 15);
    } else {
      // Unused entries are zeroed because the whole array is hashed and compared; leftovers from a
      // longer layout would make equal layouts look different.
      element = {};
    }
  }

  // Without an index format the layout has no index buffer to bind.
  if (p_layout.indexType != VK_INDEX_TYPE_NONE_KHR) {
    state.indexBuffer = p_layout.indexBuffer;
    state.indexType = p_layout.indexType;
  } else {
    state.indexBuffer.reset();
  }
  // Offsets restart at zero with each layout, here and in the vertex slots below.
  state.indexOffset = 0;
  // The cached buffers are marked as used at bind time, as the command list being recorded may
  // draw from them.
  vk::markUsed(state.indexBuffer.get());
  for (uint32_t i = 0; i < VulkanStateCache::kVertexBuffers; ++i) {
    VulkanStateCache::VertexBuffer& slot = state.vertexBuffers[i];
    if (i < p_layout.vertexBufferCount) {
      slot.buffer = p_layout.vertexBuffers[i];
      slot.offset = 0;
      // Strides come from the front end's description, while the buffers come from the back end's
      // layout; the two arguments must belong together.
      slot.stride = p_desc.strides[i];
      vk::markUsed(slot.buffer.get());
    } else {
      // Clearing the slot also drops its buffer reference, so a buffer from the previous layout is
      // neither bound nor held here any longer.
      slot = VulkanStateCache::VertexBuffer();
    }
  }
  state.dirty |= STATE_DIRTY_PIPELINE | STATE_DIRTY_BUFFERS;
}

// Takes the buffers from the layout and not from the cache, so the layout passed must be the one
// currently bound. Empty vertex buffer slots are skipped.
void vk::prepareVertexLayout(VkCommandBuffer p_commands, const VulkanVertexLayout& p_layout) {
  if (p_layout.indexBuffer) vk::transitionResource(p_commands, p_layout.indexBuffer.get(), RESOURCE_STATE_INDEX_BUFFER);
  for (uint32_t i = 0; i < p_layout.vertexBufferCount; ++i)
    if (p_layout.vertexBuffers[i])
      vk::transitionResource(p_commands, p_layout.vertexBuffers[i].get(), RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
}

void vk::unbindVertexLayout() {
  VulkanStateCache& state = cache();
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  desc.attributeCount = 0;
  desc.bindingMask = 0;
  desc.instanceMask = 0;
  // Zeroed as well as uncounted, so the vertex input part is byte for byte what reset() leaves and
  // matches pipelines made without a layout.
  for (VkVertexInputAttributeDescription& element : desc.attributes) element = {};
  for (VulkanStateCache::VertexBuffer& slot : state.vertexBuffers) slot = VulkanStateCache::VertexBuffer();
  // The index type keeps its old value; it has no meaning until bindVertexLayout() sets it again
  // together with a buffer.
  state.indexBuffer.reset();
  state.indexOffset = 0;
  state.dirty |= STATE_DIRTY_PIPELINE | STATE_DIRTY_BUFFERS;
}

}  // namespace cpr
