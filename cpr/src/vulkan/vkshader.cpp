/*
 * Turns the SPIR-V code of up to six stages into Vulkan layouts, modules and pipelines, and keeps
 * the per-draw state they depend on. Code is attached first, then finalize reflects it and creates
 * the layouts, then reflectParameters publishes constants and slots to the Shader. At draw time
 * the prepare methods create or find a pipeline and bind it when the context's dirty bits ask for
 * it. The free functions below them write to the shared pipeline description and state cache,
 * setting the bits that later draws act on. Handles are released through the allocator's deferred
 * release, in onDestroy.
 */
#include "vulkan/vkshader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "cpr/error.h"
#include "cpr/shader.h"
#include "cpr/shadercode.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkshader";

namespace {

// Register slots a single stage may use. An array takes one slot per element, and load/store slots
// are counted after the pixel stage's colour outputs have been subtracted.
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kResourceSlots = 128;
constexpr uint32_t kLoadStoreSlots = 8;

// Indexed by stage number, as is kStageBits below. The same number selects the stage's descriptor
// set, so both tables must keep the order of the SHADER_TYPE values. Compute comes last, which
// lets the graphics code loop over the first five entries.
const char* const kStageNames[VulkanShader::kStages] = {"vertex", "hull", "domain", "geometry", "pixel", "compute"};
const VkShaderStageFlagBits kStageBits[VulkanShader::kStages] = {
    VK_SHADER_STAGE_VERTEX_BIT,   VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT,
    VK_SHADER_STAGE_GEOMETRY_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,             VK_SHADER_STAGE_COMPUTE_BIT};

// Constant buffers use the dynamic type, so their offset is given when the set is bound and the
// set need not be rewritten for each new block of constants. Read-only and load/store buffers
// share one Vulkan type. The kinds that reach the default are refused by buildStageLayout before
// it asks.
VkDescriptorType descriptorType(uint8_t p_kind) {
  switch (p_kind) {
    case SPIRV_RESOURCE_UNIFORM_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    case SPIRV_RESOURCE_SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case SPIRV_RESOURCE_TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case SPIRV_RESOURCE_TYPED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case SPIRV_RESOURCE_STORAGE_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case SPIRV_RESOURCE_LOADSTORE_IMAGE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case SPIRV_RESOURCE_LOADSTORE_TYPED: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    case SPIRV_RESOURCE_LOADSTORE_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    default: return VK_DESCRIPTOR_TYPE_MAX_ENUM;
  }
}

// Destruction is deferred because Vulkan forbids destroying an object that submitted commands
// still use. Null handles are skipped, and the handle is cleared in every case, so a second call
// does nothing.
template <typename T>
void releaseHandle(VkObjectType p_type, T& r_handle) {
  if (r_handle && vk::context().initialized) vk::context().allocator.releaseDeferred(p_type, reinterpret_cast<uint64_t>(r_handle));
  r_handle = VK_NULL_HANDLE;
}

}  // namespace

VulkanShader::~VulkanShader() { onDestroy(); }

// The assignment runs onDestroy on this object first, so the handles and the cache pointer have to
// start out null.
VulkanShader::VulkanShader(VulkanShader&& p_other) noexcept { *this = std::move(p_other); }

VulkanShader& VulkanShader::operator=(VulkanShader&& p_other) noexcept {
  // Without this test a self-move would release its own handles in onDestroy before moving them.
  if (this == &p_other) return *this;
  onDestroy();
  for (uint32_t s = 0; s < kStages; ++s) {
    m_code[s] = std::move(p_other.m_code[s]);
    m_reflection[s] = std::move(p_other.m_reflection[s]);
    m_stages[s] = std::move(p_other.m_stages[s]);
    // The shadow memory changes owner but keeps its address, so the value pointers that
    // reflectParameters stored in the shader's parameters still point to the right bytes.
    m_shadows[s] = std::move(p_other.m_shadows[s]);
    // Exchanging with null leaves a single owner for each handle; otherwise both objects would
    // release it.
    m_modules[s] = std::exchange(p_other.m_modules[s], VK_NULL_HANDLE);
    m_setLayouts[s] = std::exchange(p_other.m_setLayouts[s], VK_NULL_HANDLE);
  }
  m_mirrors = std::move(p_other.m_mirrors);
  m_layout = std::exchange(p_other.m_layout, VK_NULL_HANDLE);
  m_cache = std::move(p_other.m_cache);
  m_computePipeline = std::exchange(p_other.m_computePipeline, VK_NULL_HANDLE);
  m_computeFailed = std::exchange(p_other.m_computeFailed, false);
  m_compute = std::exchange(p_other.m_compute, false);
  // The handles are null by now, so this releases nothing more; it brings the remaining members of
  // the source back to their empty state.
  p_other.onDestroy();
  return *this;
}

// Can run repeatedly and on a partly finalized shader, since null handles are skipped. It also
// frees the constant shadows, so parameter value pointers obtained from reflectParameters are dead
// afterwards.
void VulkanShader::onDestroy() {
  if (m_cache) {
    // Descriptions whose pipeline could not be created are cached with a null handle, which
    // releaseHandle passes over.
    for (auto& bucket : m_cache->buckets)
      for (CacheEntry& entry : bucket) releaseHandle(VK_OBJECT_TYPE_PIPELINE, entry.pipeline);
    m_cache.reset();
  }
  releaseHandle(VK_OBJECT_TYPE_PIPELINE, m_computePipeline);
  releaseHandle(VK_OBJECT_TYPE_PIPELINE_LAYOUT, m_layout);
  for (uint32_t s = 0; s < kStages; ++s) {
    releaseHandle(VK_OBJECT_TYPE_SHADER_MODULE, m_modules[s]);
    releaseHandle(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, m_setLayouts[s]);
    m_code[s].reset();
    m_reflection[s] = SpirvReflection();
    m_stages[s] = StageRootLayout();
    m_shadows[s] = StageConstantShadow();
  }
  m_mirrors.clear();
  m_computeFailed = false;
  m_compute = false;
}

// Attaching a second code for the same stage replaces the first. A compute stage marks the whole
// shader as compute until onDestroy, and finalize then passes over any graphics stages attached
// beside it.
bool VulkanShader::attachCode(const ShaderCode& p_code) {
  uint16_t stage = p_code.getType();
  if (stage >= kStages || !p_code.backEnd().blob()) return false;
  m_code[stage] = p_code.backEnd().blob();
  if (stage == SHADER_TYPE_COMPUTE) m_compute = true;
  return true;
}

// Converts one stage's reflected resources into bindings with zero-based slots, adding up the slot
// counts, then checks the totals against the device. It stops at the first problem and reports it.
// The layout is filled as it goes, so after false it may hold part of the bindings.
bool VulkanShader::buildStageLayout(uint32_t p_stage) {
  const char* kFunction = "cpr::VulkanShader::finalize";
  const SpirvReflection& reflection = m_reflection[p_stage];
  StageRootLayout& layout = m_stages[p_stage];
  layout = StageRootLayout();
  layout.present = true;
  // Colour outputs and load/store resources of a pixel shader share one run of registers. With 2
  // colour outputs, a resource at u3 gets slot 3 - 2 = 1, while one at u1 is refused as
  // overlapping.
  layout.firstLoadStoreRegister = p_stage == SHADER_TYPE_PIXEL ? reflection.colorOutputCount : 0;
  const char* stageName = kStageNames[p_stage];

  for (const SpirvResource& resource : reflection.resources) {
    const char* name = resource.name.c_str();
    // The set number has to equal the stage number, because finalize places each stage's set
    // layout at that index of the pipeline layout.
    if (resource.set != p_stage) {
      CPR_ERRORF(ERROR_SHADER_REFLECTION, kFunction, "shader parameter \"%s\" of the %s stage is in descriptor set %u",
                 name, stageName, resource.set);
      return false;
    }
    if (resource.kind == SPIRV_RESOURCE_ACCELERATION_STRUCTURE) {
      CPR_ERROR(ERROR_SHADER_REFLECTION, kFunction, "acceleration structures are not supported on this device");
      return false;
    }
    if (resource.kind == SPIRV_RESOURCE_UNKNOWN) {
      CPR_ERROR(ERROR_SHADER_REFLECTION, kFunction, "unknown shader parameter type");
      return false;
    }
    // The array size becomes the descriptor count of the set layout, so the bindings stored below
    // hold at least one descriptor each.
    if (resource.arraySize == 0) {
      CPR_ERROR(ERROR_SHADER_REFLECTION, kFunction, "global resource binding is not supported on this device");
      return false;
    }
    StageBinding binding;
    binding.binding = resource.binding;
    binding.type = descriptorType(resource.kind);
    binding.count = resource.arraySize;
    binding.kind = resource.kind;
    binding.imageRead = resource.imageRead;
    uint32_t first = 0, end = 0, slots = 0;
    const char* slotName = "";
    switch (resource.kind) {
      case SPIRV_RESOURCE_UNIFORM_BUFFER:
        // The flag catches a second block even when it claims the same binding. The one that
        // passes has no slot of its own, so this case leaves with continue and skips the slot
        // range check after the switch.
        if (resource.binding != kSpirvShiftConstantBuffer || layout.constantBuffer) {
          CPR_ERRORF(ERROR_SHADER_REFLECTION, kFunction,
                     "constant buffer \"%s\" of the %s stage: only one constant buffer, at register b0, can be "
                     "declared per shader stage",
                     name, stageName);
          return false;
        }
        if (resource.blockSize > vk::context().properties.limits.maxUniformBufferRange) {
          CPR_ERRORF(ERROR_SHADER_LAYOUT_LIMIT, kFunction,
                     "constant buffer \"%s\" of the %s stage holds %u bytes, more than the device allows (%u)", name,
                     stageName, resource.blockSize, vk::context().properties.limits.maxUniformBufferRange);
          return false;
        }
        layout.constantBuffer = true;
        layout.constantBufferSize = resource.blockSize;
        layout.bindings.push_back(binding);
        continue;
      case SPIRV_RESOURCE_SAMPLER:
        first = kSpirvShiftSampler, end = kSpirvShiftTexture, slots = kSamplerSlots, slotName = "sampler";
        // Unsigned arithmetic: a binding below first wraps to a huge slot. That is harmless
        // because the check after the switch compares the binding itself with first before it
        // looks at the slot.
        binding.slot = resource.binding - first;
        layout.samplerCount += binding.count;
        break;
      case SPIRV_RESOURCE_TEXTURE:
      case SPIRV_RESOURCE_TYPED_BUFFER:
      case SPIRV_RESOURCE_STORAGE_BUFFER:
        first = kSpirvShiftTexture, end = kSpirvShiftLoadStore, slots = kResourceSlots, slotName = "resource";
        binding.slot = resource.binding - first;
        layout.resourceCount += binding.count;
        break;
      default:  // load/store images and buffers
        first = kSpirvShiftLoadStore, end = kSpirvBindingEnd, slots = kLoadStoreSlots, slotName = "load/store";
        // The first half of the test keeps the subtraction from wrapping. A binding below the
        // load/store range falls through to the common range check, which reports it.
        if (resource.binding >= first && resource.binding - first < layout.firstLoadStoreRegister) {
          CPR_ERRORF(ERROR_SHADER_LAYOUT_LIMIT, kFunction,
                     "load/store parameter \"%s\" at register u%u overlaps the %u colour outputs of the %s stage",
                     name, resource.binding - first, layout.firstLoadStoreRegister, stageName);
          return false;
        }
        binding.slot = resource.binding - first - layout.firstLoadStoreRegister;
        layout.loadStoreCount += binding.count;
        break;
    }
    // Requires the whole array to fit, not just its first element. With 16 sampler slots, an array
    // of 4 at s12 ends exactly at 16 and passes, while the same array at s13 would need 17 and is
    // refused.
    if (resource.binding < first || resource.binding >= end || binding.slot + binding.count > slots) {
      CPR_ERRORF(ERROR_SHADER_LAYOUT_LIMIT, kFunction,
                 "shader parameter \"%s\" of the %s stage lies beyond the %u %s slots", name, stageName, slots,
                 slotName);
      return false;
    }
    layout.bindings.push_back(binding);
  }

  // The device's per-stage limits.
  const VkPhysicalDeviceLimits& limits = vk::context().properties.limits;
  // Counts descriptors, not bindings, grouped the way Vulkan defines its limits: typed buffers
  // count with images and not with buffers. Ten textures and a typed buffer array of 3 make 13
  // against the sampled image limit.
  uint32_t samplers = 0, sampledImages = 0, storageImages = 0, storageBuffers = 0, uniformBuffers = 0, total = 0;
  for (const StageBinding& b : layout.bindings) {
    total += b.count;
    switch (b.type) {
      case VK_DESCRIPTOR_TYPE_SAMPLER: samplers += b.count; break;
      case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
      case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER: sampledImages += b.count; break;
      case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
      case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: storageImages += b.count; break;
      case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: storageBuffers += b.count; break;
      // Only the dynamic uniform buffer type is left for this case.
      default: uniformBuffers += b.count; break;
    }
  }
  // Pairs each total with its limit and its wording, so one loop can report them. The first limit
  // exceeded ends the check.
  struct Check {
    uint32_t count, limit;
    const char* what;
  } checks[] = {{samplers, limits.maxPerStageDescriptorSamplers, "samplers"},
                {sampledImages, limits.maxPerStageDescriptorSampledImages, "sampled textures and typed buffers"},
                {storageImages, limits.maxPerStageDescriptorStorageImages, "load/store textures and typed buffers"},
                {storageBuffers, limits.maxPerStageDescriptorStorageBuffers, "shader buffers"},
                {uniformBuffers, limits.maxPerStageDescriptorUniformBuffers, "constant buffers"},
                {total, limits.maxPerStageResources, "resources in all"}};
  for (const Check& check : checks) {
    if (check.count > check.limit) {
      CPR_ERRORF(ERROR_SHADER_LAYOUT_LIMIT, kFunction,
                 "the %s stage declares %u %s, more than the device allows per stage (%u)", stageName, check.count,
                 check.what, check.limit);
      return false;
    }
  }
  return true;
}

// Works in two passes: it reflects and validates the stages first, so a bad shader fails before
// any Vulkan object is made, then creates layouts and modules. It expects null handles, as after
// onDestroy, because new ones are stored straight into the members. After a failure the handles
// already made stay in the members until onDestroy releases them.
bool VulkanShader::finalize() {
  const char* kFunction = "cpr::VulkanShader::finalize";
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) {
    CPR_ERROR(ERROR_RENDER_NOT_INITIALIZED, kFunction, "render has not been initialized");
    return false;
  }
  for (uint32_t s = 0; s < kStages; ++s) {
    m_stages[s] = StageRootLayout();
    // A compute shader uses its compute stage alone, and a graphics shader uses whatever else is
    // attached. Stages left out keep the empty layout from the line above, so their present flag
    // stays off.
    bool takesPart = m_code[s] && (m_compute ? s == SHADER_TYPE_COMPUTE : s != SHADER_TYPE_COMPUTE);
    if (!takesPart) continue;
    std::string error;
    // The execution model is read only once reflection has succeeded. A module attached under the
    // wrong stage leaves the error text empty, which is how the message below tells the two
    // failures apart.
    if (!vk::reflectSpirv(m_code[s]->data(), m_code[s]->size(), m_reflection[s], error) ||
        vk::spirvStageOfExecutionModel(m_reflection[s].executionModel) != s) {
      CPR_ERRORF(ERROR_SHADER_REFLECTION, kFunction, "cannot reflect the %s stage: %s", kStageNames[s],
                 error.empty() ? "its module is of another stage" : error.c_str());
      return false;
    }
    if (!buildStageLayout(s)) return false;
  }

  // Absent stages get a set layout too, with no bindings. The pipeline layout addresses sets by
  // index, so leaving one out would shift the later stages: the pixel stage's set stays number 4
  // even when only vertex and pixel code are attached.
  for (uint32_t s = 0; s < kStages; ++s) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const StageBinding& b : m_stages[s].bindings)
      bindings.push_back({b.binding, b.type, b.count, VkShaderStageFlags(kStageBits[s]), nullptr});
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = uint32_t(bindings.size());
    info.pBindings = bindings.data();
    VkResult result = vkCreateDescriptorSetLayout(ctx.device, &info, nullptr, &m_setLayouts[s]);
    if (result != VK_SUCCESS) {
      // Vulkan leaves the output undefined on failure, and onDestroy would otherwise try to
      // release it.
      m_setLayouts[s] = VK_NULL_HANDLE;
      CPR_ERRORF(ERROR_SHADER_LAYOUT_FAILED, kFunction, "descriptor set layout creation failed (%d)", int(result));
      return false;
    }
    if (!m_stages[s].present) continue;
    VkShaderModuleCreateInfo module{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes, while the blob counts 32-bit words.
    module.codeSize = m_code[s]->size() * sizeof(uint32_t);
    module.pCode = m_code[s]->data();
    result = vkCreateShaderModule(ctx.device, &module, nullptr, &m_modules[s]);
    if (result != VK_SUCCESS) {
      m_modules[s] = VK_NULL_HANDLE;
      CPR_ERRORF(ERROR_SHADER_LAYOUT_FAILED, kFunction, "shader module creation failed (%d)", int(result));
      return false;
    }
  }
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = kStages;
  info.pSetLayouts = m_setLayouts;
  VkResult result = vkCreatePipelineLayout(ctx.device, &info, nullptr, &m_layout);
  if (result != VK_SUCCESS) {
    m_layout = VK_NULL_HANDLE;
    CPR_ERRORF(ERROR_SHADER_LAYOUT_FAILED, kFunction, "pipeline layout creation failed (%d)", int(result));
    return false;
  }
  return true;
}

// Needs a successful finalize, whose reflection and slots it reads. For each present stage it
// allocates the constant shadow, registers constants, samplers and resources with p_shader, and
// finally records which constants several stages share. It returns false as soon as a parameter
// cannot be added, leaving the earlier ones registered.
bool VulkanShader::reflectParameters(Shader& p_shader) {
  struct Location {
    uint8_t stage;
    uint32_t offset, size;
  };
  // Gathers the places of each constant by name over all stages. A name with more than one place
  // becomes one or more mirrors at the end.
  std::map<std::string, std::vector<Location>> constants;
  m_mirrors.clear();
  for (uint32_t s = 0; s < kStages; ++s) {
    if (!m_stages[s].present) continue;
    const uint8_t bit = uint8_t(1u << s);
    const uint16_t stage = uint16_t(s);
    StageConstantShadow& shadow = m_shadows[s];
    for (const SpirvResource& resource : m_reflection[s].resources) {
      if (resource.kind == SPIRV_RESOURCE_UNIFORM_BUFFER) {
        shadow.size = resource.blockSize;
        // The trailing parentheses zero the memory, so a constant that is never set reads as 0. An
        // empty block still gets 16 bytes, which keeps the pointer usable.
        shadow.data.reset(new uint8_t[shadow.size ? shadow.size : 16]());
        for (const SpirvConstant& constant : resource.members) {
          if (constant.kind == SPIRV_CONSTANT_OTHER) continue;
          ShaderParameterBinding* binding =
              p_shader.addParameter(constant.name.c_str(), int16_t(constant.kind), int16_t(constant.size));
          if (!binding) return false;
          // The parameter points straight into the shadow, so setting its value needs no lookup by
          // stage or offset.
          binding->value = shadow.data.get() + constant.offset;
          binding->stageMask |= bit;
          constants[constant.name].push_back({uint8_t(s), constant.offset, constant.size});
        }
        continue;
      }
      uint32_t registerNumber = 0;
      // The reflection knows only the shifted binding number, so the slot worked out by
      // buildStageLayout is found again through it.
      for (const StageBinding& b : m_stages[s].bindings)
        if (b.binding == resource.binding) registerNumber = b.slot;
      if (resource.kind == SPIRV_RESOURCE_SAMPLER) {
        // A sampler belongs to the texture named by its name up to its last "__samp".
        std::string name = resource.name.substr(0, 511);
        // Searching from the end keeps an earlier "__samp" as part of the texture's name. A
        // sampler called "diffuse__samp0" is registered under "diffuse", so texture and sampler
        // meet in one parameter.
        size_t suffix = name.rfind("__samp");
        if (suffix != std::string::npos) name.resize(suffix);
        ShaderParameterBinding* binding = p_shader.addParameter(name.c_str(), SHADER_PARAMETER_TEXTURE, 0);
        if (!binding) return false;
        // Slots are stored plus one so that 0 can mean no slot: slot 0 is kept as 1.
        // parameterOfSlot depends on the same shift.
        binding->samplerSlot = uint16_t(registerNumber + 1);
        binding->stage = stage;
        binding->stageMask |= bit;
        binding->stageSamplerSlots[s] = uint16_t(registerNumber + 1);
      } else if (resource.kind == SPIRV_RESOURCE_TEXTURE || resource.kind == SPIRV_RESOURCE_TYPED_BUFFER ||
                 resource.kind == SPIRV_RESOURCE_STORAGE_BUFFER) {
        int16_t kind = resource.kind == SPIRV_RESOURCE_TEXTURE ? SHADER_PARAMETER_TEXTURE : SHADER_PARAMETER_BUFFER;
        ShaderParameterBinding* binding = p_shader.addParameter(resource.name.c_str(), kind, 0);
        if (!binding) return false;
        binding->resourceSlot = uint16_t(registerNumber + 1);
        binding->stage = stage;
        binding->stageMask |= bit;
        // The array keeps a slot for each stage, since the same texture can sit at different
        // registers in different stages; resourceSlot and stage have room for one stage only.
        binding->stageResourceSlots[s] = uint16_t(registerNumber + 1);
      }
      // Load/store resources come from the output's load/store attachments, not parameters.
    }
  }
  // The stage visited last owns a shared constant's value; the others receive copies.
  for (const auto& [name, locations] : constants) {
    // Suppose a constant lies at offset 64 in the vertex stage and at offset 0 in the pixel stage.
    // The pixel stage comes later and is the owner, so one mirror copies from pixel offset 0 to
    // vertex offset 64. The smaller of the two sizes is copied, 12 bytes for sizes 16 and 12, so
    // neither shadow is overrun.
    const Location& owner = locations.back();
    for (size_t i = 0; i + 1 < locations.size(); ++i)
      m_mirrors.push_back({owner.stage, locations[i].stage, owner.offset, locations[i].offset,
                           std::min(owner.size, locations[i].size)});
  }
  return true;
}

// Copies run from the owner to the other stages only, so bytes written directly into another
// stage's shadow are lost at the next draw. Without shared constants the list is empty and nothing
// happens.
void VulkanShader::syncSharedConstants() {
  for (const ConstantMirror& m : m_mirrors)
    std::memcpy(m_shadows[m.toStage].data.get() + m.toOffset, m_shadows[m.fromStage].data.get() + m.fromOffset,
                m.size);
}

// Includes descriptions whose creation failed, as they hold cache entries as well.
size_t VulkanShader::cachedPipelineCount() const {
  size_t count = 0;
  if (m_cache)
    for (const auto& bucket : m_cache->buckets) count += bucket.size();
  return count;
}

// Looks the description up in 64 buckets chosen by the low six bits of its hash, so a hash of 453
// lands in bucket 5. The cache is created on first use and grows with each new description until
// onDestroy. The result is null when creation failed, now or earlier.
VkPipeline VulkanShader::findOrCreatePipeline(const VulkanPipelineDesc& p_desc) {
  if (!m_cache) m_cache = std::make_unique<PipelineCache>();
  uint64_t hash = vk::hashPipelineDesc(p_desc);
  std::vector<CacheEntry>& bucket = m_cache->buckets[hash & 63];
  // Comparing the full hash first avoids most of the costly key comparisons. The key still has to
  // be compared, because different descriptions may share a hash.
  for (const CacheEntry& entry : bucket)
    if (entry.hash == hash && vk::samePipelineDesc(entry.key, p_desc)) return entry.pipeline;
  VkPipeline pipeline = createGraphicsPipeline(p_desc);
  // A null pipeline is stored too. The same description then fails from the cache at later draws
  // instead of going through the driver and its error report again.
  bucket.push_back({hash, pipeline, p_desc});
  return pipeline;
}

// Combines the fixed state in p_desc with this shader's modules and layout. The create infos point
// into local arrays and into p_desc, which both outlive the call that reads them. The caller owns
// the returned handle.
VkPipeline VulkanShader::createGraphicsPipeline(const VulkanPipelineDesc& p_desc) {
  const char* kFunction = "cpr::VulkanShader::findOrCreatePipeline";
  VulkanContext& ctx = vk::context();
  VkPipelineShaderStageCreateInfo stages[5];
  uint32_t stageCount = 0;
  // Stops before compute and packs the present stages together, since Vulkan takes a dense array.
  for (uint32_t s = 0; s < 5; ++s) {
    if (!m_stages[s].present) continue;
    stages[stageCount] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    stages[stageCount].stage = kStageBits[s];
    stages[stageCount].module = m_modules[s];
    stages[stageCount].pName = "main";
    ++stageCount;
  }

  VkVertexInputBindingDescription bindings[VulkanPipelineDesc::kMaxVertexAttributes];
  uint32_t bindingCount = 0;
  // Each set bit becomes a binding of the same number, with its rate taken from instanceMask. A
  // bindingMask of 101 and an instanceMask of 100 in binary give binding 0 per vertex and binding
  // 2 per instance. The stride is left at 0 because it is dynamic state, supplied when drawing.
  for (uint32_t b = 0; b < 32 && bindingCount < VulkanPipelineDesc::kMaxVertexAttributes; ++b)
    if (p_desc.bindingMask & (1u << b))
      bindings[bindingCount++] = {b, 0, (p_desc.instanceMask & (1u << b)) ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                            : VK_VERTEX_INPUT_RATE_VERTEX};
  VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vertexInput.vertexBindingDescriptionCount = bindingCount;
  vertexInput.pVertexBindingDescriptions = bindings;
  // Elements of the layout the vertex stage declares no input for are left out, as an input
  // layout's extra elements are ignored.
  VkVertexInputAttributeDescription attributes[VulkanPipelineDesc::kMaxVertexAttributes];
  uint32_t attributeCount = 0;
  // Without a vertex stage there is no input mask to filter by, so all bits are set and every
  // element passes.
  const uint32_t declared = m_stages[SHADER_TYPE_VERTEX].present ? m_reflection[SHADER_TYPE_VERTEX].inputLocationMask : ~0u;
  // The mask covers locations 0 to 31 only. Higher ones are kept unchecked, which also avoids a
  // shift by 32 or more, undefined in C++. With inputs declared at 0 and 1, an element at location
  // 2 is dropped.
  for (uint32_t a = 0; a < std::min(p_desc.attributeCount, VulkanPipelineDesc::kMaxVertexAttributes); ++a)
    if (p_desc.attributes[a].location >= 32 || (declared & (1u << p_desc.attributes[a].location)))
      attributes[attributeCount++] = p_desc.attributes[a];
  vertexInput.vertexAttributeDescriptionCount = attributeCount;
  vertexInput.pVertexAttributeDescriptions = attributes;

  VkPipelineInputAssemblyStateCreateInfo inputAssembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  // Only the class matters here, since the exact topology is dynamic. This is what lets lists and
  // strips of one class share a pipeline.
  inputAssembly.topology = VkPrimitiveTopology(p_desc.topologyClass);
  VkPipelineTessellationStateCreateInfo tessellation{VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO};
  // The description holds 0 control points for anything but patches, and Vulkan demands at least
  // 1.
  tessellation.patchControlPoints = std::max(1u, p_desc.patchControlPoints);
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // The counts are part of the pipeline even though the rectangles themselves are dynamic.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.depthClampEnable = p_desc.depthClampEnable;
  raster.polygonMode = VkPolygonMode(p_desc.polygonMode);
  raster.cullMode = p_desc.cullMode;
  raster.frontFace = VkFrontFace(p_desc.frontFace);
  raster.depthBiasEnable = p_desc.depthBiasEnable;
  raster.depthBiasConstantFactor = p_desc.depthBiasConstant;
  raster.depthBiasClamp = p_desc.depthBiasClamp;
  raster.depthBiasSlopeFactor = p_desc.depthBiasSlope;
  // Other widths need an optional device feature.
  raster.lineWidth = 1.0f;

  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  // A sample count of 0 is taken as single-sampled, as Vulkan has no flag for zero samples.
  multisample.rasterizationSamples = VkSampleCountFlagBits(p_desc.samples ? p_desc.samples : 1);
  multisample.pSampleMask = &p_desc.sampleMask;
  multisample.alphaToCoverageEnable = p_desc.alphaToCoverage;

  // Without a depth or stencil attachment there is nothing to test or write.
  const bool depth = p_desc.depthFormat != VK_FORMAT_UNDEFINED;
  const bool stencil = p_desc.stencilFormat != VK_FORMAT_UNDEFINED;
  VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  depthStencil.depthTestEnable = depth && p_desc.depthTest;
  depthStencil.depthWriteEnable = depth && p_desc.depthWrite;
  depthStencil.depthCompareOp = VkCompareOp(p_desc.depthCompare);
  depthStencil.stencilTestEnable = stencil && p_desc.stencilTest;
  depthStencil.front = p_desc.stencilFront;
  depthStencil.back = p_desc.stencilBack;
  depthStencil.maxDepthBounds = 1.0f;

  // Used for both the blend state and the rendering formats, whose counts have to agree. The cap
  // keeps Vulkan from reading past the description's fixed arrays.
  const uint32_t colorCount = std::min(p_desc.colorCount, VulkanPipelineDesc::kMaxColorAttachments);
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = colorCount;
  blend.pAttachments = p_desc.blend;

  // The vertex stride must stay the last entry: it is left out by lowering the count from 6 to 5
  // when there are no vertex bindings.
  const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
                                          VK_DYNAMIC_STATE_BLEND_CONSTANTS,    VK_DYNAMIC_STATE_STENCIL_REFERENCE,
                                          VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  // Without vertex bindings there is no stride to set: a dynamic stride would demand a vertex
  // buffer bind before every draw, which draws that make their own vertices never do.
  dynamic.dynamicStateCount = uint32_t(std::size(dynamicStates)) - (bindingCount == 0 ? 1u : 0u);
  dynamic.pDynamicStates = dynamicStates;

  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = colorCount;
  rendering.pColorAttachmentFormats = p_desc.colorFormats;
  rendering.depthAttachmentFormat = p_desc.depthFormat;
  rendering.stencilAttachmentFormat = p_desc.stencilFormat;

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  // Chaining the attachment formats replaces a render pass object. The pipeline can therefore be
  // used with any rendering whose attachment formats and sample count match.
  info.pNext = &rendering;
  info.stageCount = stageCount;
  info.pStages = stages;
  info.pVertexInputState = &vertexInput;
  info.pInputAssemblyState = &inputAssembly;
  info.pTessellationState = m_stages[SHADER_TYPE_HULL].present ? &tessellation : nullptr;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depthStencil;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = m_layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkResult result = vkCreateGraphicsPipelines(ctx.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
  // A description without a single stage counts as a failure even if the call succeeded. A
  // pipeline destroyed here was never bound, so it needs no deferred release.
  if (result != VK_SUCCESS || stageCount == 0) {
    if (pipeline) vkDestroyPipeline(ctx.device, pipeline, nullptr);
    CPR_ERRORF(ERROR_SHADER_PIPELINE_FAILED, kFunction, "Graphics pipeline state creation failed (%d)", int(result));
    return VK_NULL_HANDLE;
  }
  return pipeline;
}

// Creates the pipeline on the first dispatch and keeps it. One is enough, as compute has no state
// that varies like the graphics description. A failure is remembered until onDestroy, so the
// creation error is reported once and later calls return null at once.
VkPipeline VulkanShader::computePipeline() {
  if (m_computePipeline || m_computeFailed || !m_compute) return m_computePipeline;
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = m_modules[SHADER_TYPE_COMPUTE];
  info.stage.pName = "main";
  info.layout = m_layout;
  VkResult result = vkCreateComputePipelines(vk::context().device, VK_NULL_HANDLE, 1, &info, nullptr, &m_computePipeline);
  if (result != VK_SUCCESS) {
    m_computePipeline = VK_NULL_HANDLE;
    m_computeFailed = true;
    CPR_ERRORF(ERROR_SHADER_PIPELINE_FAILED, "cpr::VulkanShader::computePipeline",
               "Compute pipeline state creation failed (%d)", int(result));
  }
  return m_computePipeline;
}

// Readies the shader for a draw and returns false if the draw must be skipped. A compute shader or
// one without a pipeline layout is turned down silently. The pipeline is looked up only when its
// dirty bit is set, so draws with unchanged state skip the hashing.
bool VulkanShader::prepareGraphicsPipeline(VkCommandBuffer p_commands, const char* p_function) {
  VulkanStateCache& state = vk::context().state;
  if (m_compute || !m_layout) return false;
  if (state.dirty & STATE_DIRTY_PIPELINE) {
    VkPipeline pipeline = findOrCreatePipeline(vk::currentPipelineDesc());
    if (!pipeline) {
      // The bit stays set: nothing of this shader is bound, and the next draw checks again.
      CPR_ERROR(ERROR_SHADER_PIPELINE_SKIPPED, p_function, "draw skipped, the pipeline state could not be created");
      return false;
    }
    vkCmdBindPipeline(p_commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    state.setGraphicsLayout(m_layout);
    // Cleared only after the bind. On the failing path above, each further draw finds the cached
    // null and reports that it was skipped, until the state changes to something that works.
    state.dirty &= ~uint32_t(STATE_DIRTY_PIPELINE);
  }
  // Runs even when the pipeline is unchanged, because constants can be set between draws without
  // touching the pipeline bit.
  syncSharedConstants();
  return true;
}

// The compute counterpart, with its own dirty bit, so switching compute shaders does not force a
// graphics rebind. Only one stage is present, so there are no shared constants to copy.
bool VulkanShader::prepareComputePipeline(VkCommandBuffer p_commands, const char* p_function) {
  VulkanStateCache& state = vk::context().state;
  if (!m_compute || !m_layout) return false;
  if (state.dirty & STATE_DIRTY_COMPUTE) {
    VkPipeline pipeline = computePipeline();
    if (!pipeline) {
      CPR_ERROR(ERROR_SHADER_PIPELINE_SKIPPED, p_function, "dispatch skipped, the pipeline state could not be created");
      return false;
    }
    vkCmdBindPipeline(p_commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    state.setComputeLayout(m_layout);
    state.dirty &= ~uint32_t(STATE_DIRTY_COMPUTE);
  }
  return true;
}

// Marks the pipeline for rebinding; null marks both kinds, as there is no shader to tell which one
// applies. It also empties the resource and sampler slots of all stages, so a shader cannot
// inherit bindings made for the previous one. Resources therefore have to be bound after this
// call.
void vk::bindShader(const VulkanShader* p_shader) {
  VulkanStateCache& state = vk::context().state;
  if (!p_shader)
    state.dirty |= STATE_DIRTY_PIPELINE | STATE_DIRTY_COMPUTE;
  else
    state.dirty |= p_shader->isCompute() ? STATE_DIRTY_COMPUTE : STATE_DIRTY_PIPELINE;
  for (auto& stage : state.resources)
    for (VulkanStateCache::ResourceSlot& slot : stage) slot = VulkanStateCache::ResourceSlot();
  for (auto& stage : state.samplers)
    for (SamplerRef& sampler : stage) sampler.reset();
}

// Splits a primitive number into a class, which is baked into the pipeline, and an exact topology,
// which is set dynamically. Going from 0 to 2, triangle list to strip, keeps the class and costs
// only a dynamic state change, while going from 0 to 4 needs another pipeline. Both tables are
// indexed by the same number and must keep the same order.
void vk::setPrimitiveTopology(uint32_t p_primitive, uint32_t p_controlPoints) {
  static const VkPrimitiveTopology kTopologies[10] = {
      VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST_WITH_ADJACENCY,
      VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP_WITH_ADJACENCY,
      VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_LIST_WITH_ADJACENCY,
      VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,    VK_PRIMITIVE_TOPOLOGY_LINE_STRIP_WITH_ADJACENCY,
      VK_PRIMITIVE_TOPOLOGY_POINT_LIST,    VK_PRIMITIVE_TOPOLOGY_PATCH_LIST};
  // Each class is named by its first topology: the pipeline fixes the class, the draw the rest.
  static const VkPrimitiveTopology kClasses[10] = {
      VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
      VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
      VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_LINE_LIST,     VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
      VK_PRIMITIVE_TOPOLOGY_PATCH_LIST};
  // A number beyond the tables leaves the earlier topology in force.
  if (p_primitive > 9) return;
  VulkanPipelineDesc& desc = vk::currentPipelineDesc();
  VulkanStateCache& state = vk::context().state;
  // Control points matter for patches only; the others use 0 so that a stray count cannot cause
  // another pipeline. For patches, 0 becomes 1 and 40 becomes 32.
  uint32_t points = p_primitive == 9 ? std::min(std::max(p_controlPoints, 1u), 32u) : 0;
  if (desc.topologyClass != uint32_t(kClasses[p_primitive]) || desc.patchControlPoints != points) {
    desc.topologyClass = kClasses[p_primitive];
    desc.patchControlPoints = points;
    state.dirty |= STATE_DIRTY_PIPELINE;
  }
  state.topology = kTopologies[p_primitive];
  state.dirty |= STATE_DIRTY_TOPOLOGY;
}

// Takes x, y, width and height with y measured from the bottom of the target, and flips it for
// Vulkan, whose y runs downwards. The viewport starts at the lower edge with a negative height,
// which turns the image upright. For the rectangle 10, 20, 100, 50 on a target 600 high, top is
// 530, so the viewport gets y 580 and height -50.
void vk::setViewportRect(const int32_t p_rect[4], uint32_t p_targetHeight) {
  VulkanStateCache& state = vk::context().state;
  // The 64-bit start keeps the subtraction from overflowing or wrapping below zero.
  float top = float(int64_t(p_targetHeight) - p_rect[1] - p_rect[3]);
  state.viewport = {float(p_rect[0]), top + float(p_rect[3]), float(p_rect[2]), -float(p_rect[3]), 0.0f, 1.0f};
  state.dirty |= STATE_DIRTY_VIEWPORT;
}

// Flips y like setViewportRect but keeps a positive height, since a scissor rectangle cannot be
// mirrored. The two have to use the same target height to stay aligned.
void vk::setScissorRect(const int32_t p_rect[4], uint32_t p_targetHeight) {
  VulkanStateCache& state = vk::context().state;
  // Vulkan refuses negative scissor offsets; the part of the rectangle outside the target
  // clips nothing anyway.
  int64_t left = p_rect[0], top = int64_t(p_targetHeight) - p_rect[1] - p_rect[3];
  // The far edges are fixed before the near ones are clamped, so cutting off the negative part
  // shrinks the rectangle instead of moving it. For x -10 and width 100, right is 90 and the
  // extent becomes 90, not 100. Negative sizes count as 0, and 64 bits hold the sums.
  int64_t right = left + std::max(p_rect[2], 0), bottom = top + std::max(p_rect[3], 0);
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  state.scissor.offset = {int32_t(left), int32_t(top)};
  // A rectangle wholly outside on the left or top has its far edge below 0, and the maximum turns
  // that into an empty extent. Without it the cast to unsigned would give a huge one.
  state.scissor.extent = {uint32_t(std::max<int64_t>(right - left, 0)), uint32_t(std::max<int64_t>(bottom - top, 0))};
  state.dirty |= STATE_DIRTY_SCISSOR;
}

namespace {

// Finds a parameter's name for an error message by searching all parameters for the stored slot
// plus one. An array is recorded under its first slot only, so an index further inside it yields
// "Unknown".
const char* parameterOfSlot(const Shader& p_shader, uint32_t p_stage, uint32_t p_index, bool p_sampler) {
  for (uint16_t i = 0; i < p_shader.getParameterCount(); ++i) {
    const ShaderParameter& parameter = p_shader.getParameter(i);
    const uint16_t* slots = p_sampler ? parameter.binding.stageSamplerSlots : parameter.binding.stageResourceSlots;
    if (p_stage < VulkanShader::kStages && slots[p_stage] == p_index + 1) return parameter.name;
  }
  return "Unknown";
}

}  // namespace

void vk::reportUnboundResource(const Shader& p_shader, uint32_t p_stage, uint32_t p_index) {
  CPR_ERRORF(ERROR_SHADER_UNBOUND_RESOURCE, "cpr::VulkanShader::catchResourceBindingException",
             "drawing with an unbound shader resource (\"%s\") at index %i",
             parameterOfSlot(p_shader, p_stage, p_index, false), int(p_index));
  // The callback comes after the report, so the application can react to the draw with the message
  // already issued.
  currentCallback().onUnboundResource();
}

// p_bound and p_read are words set into the message to describe the texture in the slot and the
// one the shader expects. The mismatch goes to the same callback as an unbound resource.
void vk::reportMismatchedResource(const Shader& p_shader, uint32_t p_stage, uint32_t p_index, const char* p_bound,
                                  const char* p_read) {
  CPR_ERRORF(ERROR_SHADER_RESOURCE_MISMATCH, "cpr::VulkanShader::catchResourceBindingException",
             "drawing with a %s texture for the shader resource (\"%s\") at index %i, which reads a %s texture", p_bound,
             parameterOfSlot(p_shader, p_stage, p_index, false), int(p_index), p_read);
  currentCallback().onUnboundResource();
}

// Covers a texture that would be read and rendered to in one draw, which Vulkan does not generally
// allow. The slot is filled, so the mismatch code is used and not the unbound one.
void vk::reportAttachedResource(const Shader& p_shader, uint32_t p_stage, uint32_t p_index) {
  CPR_ERRORF(ERROR_SHADER_RESOURCE_MISMATCH, "cpr::VulkanShader::catchResourceBindingException",
             "drawing with the shader resource (\"%s\") at index %i bound to a texture the current output renders into",
             parameterOfSlot(p_shader, p_stage, p_index, false), int(p_index));
  currentCallback().onUnboundResource();
}

// The search goes through the sampler slots, and since samplers are registered under their
// texture, the message shows the texture's name.
void vk::reportUnboundSampler(const Shader& p_shader, uint32_t p_stage, uint32_t p_index) {
  CPR_ERRORF(ERROR_SHADER_UNBOUND_RESOURCE, "cpr::VulkanShader::catchSamplerBindingException",
             "drawing with an unbound sampler (\"%s\") at index %i", parameterOfSlot(p_shader, p_stage, p_index, true),
             int(p_index));
  currentCallback().onUnboundResource();
}

// Gives only the index: load/store resources are never registered as parameters, so there is no
// name to look up and no shader is passed.
void vk::reportUnboundLoadStore(uint32_t p_index) {
  CPR_ERRORF(ERROR_SHADER_UNBOUND_RESOURCE, "cpr::VulkanShader::catchUAVBindingException",
             "drawing with an unbound UAV (typically a load/store buffer) at index %i", int(p_index));
  currentCallback().onUnboundResource();
}

}  // namespace cpr
