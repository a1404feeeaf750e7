// The graphics pipeline description being assembled: the fixed-function state that is baked
// into a Vulkan pipeline. The front end's state setters (render states, outputs, vertex
// layouts, topology) write it; draw preparation looks the pipeline up by it in the current
// shader's pipeline cache (vkshader.h).
//
// What Vulkan lets change without a new pipeline stays out of it and is recorded as dynamic
// state by the command-list state cache: viewport, scissor, blend constants, stencil
// reference, the topology within its class and vertex strides.
//
// The record is hashed and compared byte by byte: it has no padding, and reset() zeroes it
// whole before the defaults are set.
#pragma once

#include <cstdint>

#include "vulkan/vkheaders.h"

namespace cpr {

struct VulkanPipelineDesc {
  static constexpr uint32_t kMaxColorAttachments = 8;
  static constexpr uint32_t kMaxVertexAttributes = 16;

  // Blend.
  VkPipelineColorBlendAttachmentState blend[kMaxColorAttachments];
  uint32_t alphaToCoverage;
  uint32_t sampleMask;
  // Rasteriser.
  uint32_t polygonMode;  // VkPolygonMode
  uint32_t cullMode;     // VkCullModeFlags
  uint32_t frontFace;    // VkFrontFace
  uint32_t depthBiasEnable;
  float depthBiasConstant;
  float depthBiasClamp;
  float depthBiasSlope;
  uint32_t depthClampEnable;
  // Depth and stencil.
  uint32_t depthTest;
  uint32_t depthWrite;
  uint32_t depthCompare;  // VkCompareOp
  uint32_t stencilTest;
  VkStencilOpState stencilFront;
  VkStencilOpState stencilBack;
  // Input assembly: the topology class (a representative topology of it) and patch size.
  uint32_t topologyClass;  // VkPrimitiveTopology
  uint32_t patchControlPoints;
  // Attachments.
  uint32_t colorCount;
  VkFormat colorFormats[kMaxColorAttachments];
  VkFormat depthFormat;
  VkFormat stencilFormat;
  uint32_t samples;  // VkSampleCountFlagBits
  // Vertex input: attributes, the bindings in use and which of them advance per instance.
  uint32_t attributeCount;
  VkVertexInputAttributeDescription attributes[kMaxVertexAttributes];
  uint32_t bindingMask;
  uint32_t instanceMask;

  VulkanPipelineDesc() { reset(); }
  // Defaults: no blending, all channels written, solid fill, back faces culled with
  // counter-clockwise front faces, depth test and write with less-or-equal, one colour target
  // of no format, one sample, triangles, no vertex input.
  void reset();
};

namespace vk {

// 64-bit FNV-1 over the description's bytes.
uint64_t hashPipelineDesc(const VulkanPipelineDesc& p_desc);
bool samePipelineDesc(const VulkanPipelineDesc& p_a, const VulkanPipelineDesc& p_b);

// The process-wide description (one: the library draws from the main thread).
VulkanPipelineDesc& currentPipelineDesc();

}  // namespace vk

}  // namespace cpr
