/*
 * Builds, hashes and compares the one record of pipeline state shared by the state setters. Equal
 * state must mean equal bytes, because the hash and the comparison both read raw memory.
 */
#include "vulkan/vkpipelinedesc.h"

#include <cstring>
#include <initializer_list>

namespace cpr {

static_assert(sizeof(VulkanPipelineDesc) % 4 == 0, "the description is hashed as whole words");

void VulkanPipelineDesc::reset() {
  // Must come first, as it would wipe the defaults. Fields not set below stay zero: blending and
  // stencil test off, formats VK_FORMAT_UNDEFINED.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  for (VkPipelineColorBlendAttachmentState& b : blend) {
    b.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    b.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    b.colorBlendOp = VK_BLEND_OP_ADD;
    b.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    b.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    b.alphaBlendOp = VK_BLEND_OP_ADD;
    b.colorWriteMask = 0xF;
  }
  sampleMask = 0xFFFFFFFFu;
  polygonMode = VK_POLYGON_MODE_FILL;
  cullMode = VK_CULL_MODE_BACK_BIT;
  frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  depthTest = 1;
  depthWrite = 1;
  depthCompare = VK_COMPARE_OP_LESS_OR_EQUAL;
  for (VkStencilOpState* s : {&stencilFront, &stencilBack}) {
    s->failOp = s->passOp = s->depthFailOp = VK_STENCIL_OP_KEEP;
    s->compareOp = VK_COMPARE_OP_ALWAYS;
    s->compareMask = s->writeMask = 0xFF;
  }
  topologyClass = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  colorCount = 1;
  samples = VK_SAMPLE_COUNT_1_BIT;
}

// Different descriptions can share a hash, so a match still needs samePipelineDesc().
uint64_t vk::hashPipelineDesc(const VulkanPipelineDesc& p_desc) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&p_desc);
  for (size_t i = 0; i < sizeof(p_desc); ++i) {
    hash *= 0x100000001b3ull;
    hash ^= bytes[i];
  }
  return hash;
}

bool vk::samePipelineDesc(const VulkanPipelineDesc& p_a, const VulkanPipelineDesc& p_b) {
  // Floats compare by bit pattern: 0.0 and -0.0 count as different.
  return std::memcmp(&p_a, &p_b, sizeof(p_a)) == 0;
}

VulkanPipelineDesc& vk::currentPipelineDesc() {
  // Constructed with the defaults on the first call; later calls return the same object with its
  // state kept.
  static VulkanPipelineDesc s_desc;
  return s_desc;
}

}  // namespace cpr
