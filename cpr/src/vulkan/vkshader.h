// The back-end half of cpr::Shader: the stages' SPIR-V, the pipeline layout derived from
// reflecting them, the constant shadows, and the pipelines made for it.
//
// Layout: one descriptor set per stage (set = stage number, 0 vertex .. 5 compute); within a
// set, bindings are the HLSL registers shifted by class (vkspirv.h): b0 the stage's constant
// block (a dynamic uniform buffer, fed from the constant shadow at each draw), s-registers
// samplers, t-registers sampled images, uniform texel buffers or read-only storage buffers,
// u-registers storage images, storage texel buffers or storage buffers. A shader is graphics
// (stages 0-4, any subset) or compute (stage 5 alone takes part once a compute stage is
// attached).
//
// Linking checks each stage against the device's per-stage descriptor limits and the slot
// tables of the front end (16 samplers, 128 resources, 8 load/store slots), so that an
// overflow fails the link with a message instead of producing a layout the draw cannot fill.
//
// Pipelines: graphics pipelines are cached per shader by the pipeline description
// (vkpipelinedesc.h), 64 buckets keyed by the description's hash; a pipeline whose creation
// failed is remembered as failed, reported once, and never bound (draws are skipped). The
// compute pipeline is made at the first dispatch. Destroying the shader hands every pipeline,
// module and layout to the deferred release of the allocator.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vulkan/vkheaders.h"
#include "vulkan/vkpipelinedesc.h"
#include "vulkan/vkshadercode.h"
#include "vulkan/vkspirv.h"

namespace cpr {

class Shader;
class ShaderCode;

// One binding of a stage's descriptor set.
struct StageBinding {
  uint32_t binding = 0;           // the set's binding number
  VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
  uint32_t count = 1;             // array elements
  uint8_t kind = SPIRV_RESOURCE_UNKNOWN;
  // The front end's slot the descriptor is filled from: the register for samplers and
  // resources; for load/store bindings the load/store slot (register - first UAV register).
  uint32_t slot = 0;
  bool imageRead = false;         // storage images the stage reads
};

// What a stage takes part in the layout with.
struct StageRootLayout {
  bool present = false;
  bool constantBuffer = false;     // b0, fed from the constant shadow
  uint32_t constantBufferSize = 0; // bytes of the block
  uint32_t samplerCount = 0;       // sampler bindings
  uint32_t resourceCount = 0;      // t-register bindings
  uint32_t loadStoreCount = 0;     // u-register bindings
  uint32_t firstLoadStoreRegister = 0;  // pixel stage: one past its colour outputs
  std::vector<StageBinding> bindings;
};

// The CPU copy of a stage's constant block; parameters point into it.
struct StageConstantShadow {
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> data;
};

// A constant several stages declare: the owner's bytes are copied to the others before a draw.
struct ConstantMirror {
  uint8_t fromStage, toStage;
  uint32_t fromOffset, toOffset, size;
};

class VulkanShader {
 public:
  static constexpr uint32_t kStages = 6;

  VulkanShader() = default;
  ~VulkanShader();
  VulkanShader(VulkanShader&& p_other) noexcept;
  VulkanShader& operator=(VulkanShader&& p_other) noexcept;
  VulkanShader(const VulkanShader&) = delete;
  VulkanShader& operator=(const VulkanShader&) = delete;

  bool onCreate() { return true; }
  // Keeps the code's module in its stage slot (replacing what the slot held); false when the
  // code holds no module.
  bool attachCode(const ShaderCode& p_code);
  // Reflects the stages, checks them against the limits and builds the set layouts, the
  // pipeline layout and the shader modules.
  bool finalize();
  // Declares every constant and resource in p_shader's table; allocates the constant shadows.
  bool reflectParameters(Shader& p_shader);
  void onDestroy();

  bool isCompute() const { return m_compute; }
  VkPipelineLayout pipelineLayout() const { return m_layout; }
  VkDescriptorSetLayout setLayout(uint32_t p_stage) const { return m_setLayouts[p_stage]; }
  const StageRootLayout& stageLayout(uint32_t p_stage) const { return m_stages[p_stage]; }
  StageConstantShadow& constantShadow(uint32_t p_stage) { return m_shadows[p_stage]; }
  const SpirvReflection& reflection(uint32_t p_stage) const { return m_reflection[p_stage]; }
  // Copies constants shared by several stages from their owner to the others.
  void syncSharedConstants();

  // The graphics pipeline for p_desc, created on a miss; VK_NULL_HANDLE when its creation
  // failed (reported when it failed, not again).
  VkPipeline findOrCreatePipeline(const VulkanPipelineDesc& p_desc);
  // The compute pipeline, created at the first call.
  VkPipeline computePipeline();
  // Pipelines in the cache (failed ones included).
  size_t cachedPipelineCount() const;

  // Draw preparation, pipeline part: when the pipeline description changed since the last
  // draw, finds or creates the pipeline for it and binds it on p_commands; copies shared
  // constants between stages. False when the draw must be skipped because the pipeline could
  // not be created ("draw skipped, ..." is reported, naming the call p_function).
  bool prepareGraphicsPipeline(VkCommandBuffer p_commands, const char* p_function);
  // The same for a dispatch with the compute pipeline.
  bool prepareComputePipeline(VkCommandBuffer p_commands, const char* p_function);

 private:
  struct CacheEntry {
    uint64_t hash;
    VkPipeline pipeline;  // VK_NULL_HANDLE: creation failed
    VulkanPipelineDesc key;
  };
  struct PipelineCache {
    std::vector<CacheEntry> buckets[64];
  };

  VkPipeline createGraphicsPipeline(const VulkanPipelineDesc& p_desc);
  bool buildStageLayout(uint32_t p_stage);

  SpirvBlob m_code[kStages];
  SpirvReflection m_reflection[kStages];
  StageRootLayout m_stages[kStages];
  StageConstantShadow m_shadows[kStages];
  std::vector<ConstantMirror> m_mirrors;
  VkShaderModule m_modules[kStages] = {};
  VkDescriptorSetLayout m_setLayouts[kStages] = {};
  VkPipelineLayout m_layout = VK_NULL_HANDLE;
  std::unique_ptr<PipelineCache> m_cache;
  VkPipeline m_computePipeline = VK_NULL_HANDLE;
  bool m_computeFailed = false;
  bool m_compute = false;
};

namespace vk {

// Primitive p (0 triangle list, 1 with adjacency, 2 triangle strip, 3 with adjacency, 4 line
// list, 5 with adjacency, 6 line strip, 7 with adjacency, 8 point list, 9 patch list of
// p_controlPoints points): the topology becomes dynamic state, its class and the patch size
// part of the pipeline description.
void setPrimitiveTopology(uint32_t p_primitive, uint32_t p_controlPoints);
// Rectangles {x, y, width, height} with their origin at the bottom left of a target
// p_targetHeight high. The viewport keeps the top row first in memory with a negative height
// (its origin on the bottom edge); depth runs 0 to 1.
void setViewportRect(const int32_t p_rect[4], uint32_t p_targetHeight);
void setScissorRect(const int32_t p_rect[4], uint32_t p_targetHeight);

// Reports of a draw or dispatch that reaches a slot the shader declares but nothing fills
// (index: the slot), each followed by the callback's unbound-resource notification. The
// parameter is looked up among p_shader's entries of p_stage ("Unknown" when none).
void reportUnboundResource(const Shader& p_shader, uint32_t p_stage, uint32_t p_index);
// A texture of another kind (2D, array, 3D, cube) than the shader reads at the slot.
void reportMismatchedResource(const Shader& p_shader, uint32_t p_stage, uint32_t p_index, const char* p_bound,
                              const char* p_read);
// A texture the current output renders into, which a draw cannot read at the same time.
void reportAttachedResource(const Shader& p_shader, uint32_t p_stage, uint32_t p_index);
void reportUnboundSampler(const Shader& p_shader, uint32_t p_stage, uint32_t p_index);
void reportUnboundLoadStore(uint32_t p_index);

// The front end made p_shader current (null: none): the next draw or dispatch binds its
// pipeline, and every stage's resource and sampler slots become unbound.
void bindShader(const VulkanShader* p_shader);

}  // namespace vk

}  // namespace cpr
