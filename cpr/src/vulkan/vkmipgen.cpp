/*
 * Fills the mip chain of a 2D texture with compute dispatches, each level sampled from the one
 * above it. The first request compiles the shader and creates the pipeline objects, which then
 * serve every texture until shutdown; a failed build is remembered so that later requests return
 * at once. Each request records into the current command buffer, moves one level at a time into
 * the writable state and puts the image back in the state it came in. Views and the descriptor
 * pool belong to one request and must outlive the recorded commands.
 */
#include "vulkan/vkmipgen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cpr/error.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"
#include "vulkan/vkformat.h"
#include "vulkan/vkshadercompiler.h"
#include "vulkan/vkspirv.h"
#include "vulkan/vktexture.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vkmipgen";

namespace {

// Each thread writes one texel of level i with the bilinear sample of level i - 1 at the
// texel's centre: for even sizes exactly the mean of the 2x2 texels below it. Threads past
// the level's edge (the last groups of sizes that are not multiples of 8) write nothing.
constexpr char kShaderSource[] =
    "Texture2D<float4> SrcTexture : register(t0);\n"
    "RWTexture2D<float4> DstTexture : register(u0);\n"
    "SamplerState BilinearClamp : register(s0);\n"
    "[numthreads(8, 8, 1)]\n"
    "void main(uint3 DTid : SV_DispatchThreadID)\n"
    "{\n"
    "  uint width, height;\n"
    "  DstTexture.GetDimensions(width, height);\n"
    "  if (DTid.x >= width || DTid.y >= height) return;\n"
    "  float2 uv = (float2(DTid.xy) + 0.5) / float2(width, height);\n"
    "  DstTexture[DTid.xy] = SrcTexture.SampleLevel(BilinearClamp, uv, 0);\n"
    "}\n";

// Serves both as the stage type given to the shader compiler and as the number of the descriptor
// set the shader's resources are bound in.
constexpr uint32_t kComputeStage = 5;
// Must equal the numthreads sizes in the shader text: with a larger number here, too few groups
// would be dispatched and the right and bottom texels would stay unwritten.
constexpr uint32_t kGroupSize = 8;

// One instance shared by all textures. The handles are either all valid, with built set, or all
// null, because a build that fails part way is torn down again.
struct MipGenerator {
  bool built = false;
  bool failed = false;  // building failed once: not tried again until shutdown
  VkDescriptorSetLayout emptyLayout = VK_NULL_HANDLE;
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  SamplerRef linearSampler;   // min/mag linear, mip point, clamp
  SamplerRef nearestSampler;  // for formats the device cannot filter linearly
  uint64_t dispatches = 0;
};

MipGenerator g_generator;

// Creates the objects in order of dependence and carries one result through: after the first
// failure the later steps are skipped and their handles stay null, which lets a single exit clean
// up.
bool build() {
  const char* kFunction = "cpr::VulkanMipGen::init";
  MipGenerator& gen = g_generator;
  VulkanContext& ctx = vk::context();
  SpirvCompileInput input;
  input.type = kComputeStage;
  input.text = kShaderSource;
  // Leaves out the terminating zero of the array, which is not part of the source text.
  input.length = sizeof(kShaderSource) - 1;
  input.sourceName = "Mipmap generator";
  std::vector<uint32_t> words;
  std::string diagnostics;
  if (!vk::compileHlslToSpirv(input, words, diagnostics)) {
    CPR_ERRORF(ERROR_MIPGEN_INIT_FAILED, kFunction, "cannot build the mipmap generator: %s", diagnostics.c_str());
    return false;
  }

  // Set 5 (the compute stage's) holds t0, u0 and s0 at their class offsets; sets 0-4 are
  // empty.
  VkDescriptorSetLayoutBinding bindings[3] = {
      {kSpirvShiftTexture, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
      {kSpirvShiftLoadStore, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
      {kSpirvShiftSampler, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
  };
  VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  // With no bindings set yet, this creates the empty layout; the same structure is then filled in
  // for the real one.
  VkResult result = vkCreateDescriptorSetLayout(ctx.device, &setInfo, nullptr, &gen.emptyLayout);
  setInfo.bindingCount = 3;
  setInfo.pBindings = bindings;
  if (result == VK_SUCCESS) result = vkCreateDescriptorSetLayout(ctx.device, &setInfo, nullptr, &gen.setLayout);
  VkDescriptorSetLayout sets[kComputeStage + 1];
  // A pipeline layout lists its sets from 0 without gaps, so the five below the compute set need a
  // layout even though the shader uses none of them.
  for (uint32_t i = 0; i < kComputeStage; ++i) sets[i] = gen.emptyLayout;
  sets[kComputeStage] = gen.setLayout;
  VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layoutInfo.setLayoutCount = kComputeStage + 1;
  layoutInfo.pSetLayouts = sets;
  if (result == VK_SUCCESS) result = vkCreatePipelineLayout(ctx.device, &layoutInfo, nullptr, &gen.layout);
  VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  moduleInfo.codeSize = words.size() * sizeof(uint32_t);
  moduleInfo.pCode = words.data();
  if (result == VK_SUCCESS) result = vkCreateShaderModule(ctx.device, &moduleInfo, nullptr, &gen.module);
  VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipelineInfo.stage.module = gen.module;
  pipelineInfo.stage.pName = "main";
  pipelineInfo.layout = gen.layout;
  if (result == VK_SUCCESS)
    result = vkCreateComputePipelines(ctx.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &gen.pipeline);

  // The view sampled holds a single level, so the mip mode never matters. Clamping keeps samples
  // at the border from blending in texels of the opposite edge.
  VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sampler.magFilter = VK_FILTER_LINEAR;
  sampler.minFilter = VK_FILTER_LINEAR;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.compareOp = VK_COMPARE_OP_NEVER;
  sampler.maxLod = VK_LOD_CLAMP_NONE;
  sampler.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
  if (result == VK_SUCCESS) gen.linearSampler = ctx.samplerPool.acquire(sampler, result);
  sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
  if (result == VK_SUCCESS) gen.nearestSampler = ctx.samplerPool.acquire(sampler, result);
  if (result != VK_SUCCESS) {
    CPR_ERRORF(ERROR_MIPGEN_INIT_FAILED, kFunction, "cannot build the mipmap generator: Vulkan error (0x%X)",
               static_cast<uint32_t>(result));
    vk::checkLost(result);
    // Destroys whatever was created before the failure. It also resets the whole generator, the
    // failed flag included, so generateMips sets that flag after build has returned.
    vk::shutdownMipgen();
    return false;
  }
  gen.built = true;
  return true;
}

}  // namespace

// Destroys the objects at once, not deferred, so no submitted work may still be using the
// pipeline. Null handles are skipped, which makes it fit for a half-finished build and for
// repeated calls.
void vk::shutdownMipgen() {
  MipGenerator& gen = g_generator;
  VkDevice device = vk::context().device;
  if (device) {
    if (gen.pipeline) vkDestroyPipeline(device, gen.pipeline, nullptr);
    if (gen.module) vkDestroyShaderModule(device, gen.module, nullptr);
    if (gen.layout) vkDestroyPipelineLayout(device, gen.layout, nullptr);
    if (gen.setLayout) vkDestroyDescriptorSetLayout(device, gen.setLayout, nullptr);
    if (gen.emptyLayout) vkDestroyDescriptorSetLayout(device, gen.emptyLayout, nullptr);
  }
  // The dispatch count outlives the reset, so mipgenDispatches keeps growing across a shutdown and
  // a rebuild.
  const uint64_t dispatches = gen.dispatches;
  // Assigning a fresh object also drops both sampler references and clears failed, so the next
  // request may try to build again.
  gen = MipGenerator();
  gen.dispatches = dispatches;
}

uint64_t vk::mipgenDispatches() { return g_generator.dispatches; }

// True means that every level below the top has been recorded, not that the GPU has written it. A
// texture with a single level succeeds without a dispatch.
bool vk::generateMips(VulkanTexture& p_texture) {
  const char* kFunction = "cpr::VulkanMipGen::generate";
  VulkanContext& ctx = vk::context();
  if (!p_texture.valid() || !ctx.initialized) return false;
  VulkanAllocation& image = *p_texture.allocation();
  // The views made below cover layer 0 only, so an array or a cube would have its other layers
  // left out.
  if (p_texture.type() != TEXTURE_2D || image.imageType != VK_IMAGE_TYPE_2D || image.arrayLayers != 1) {
    CPR_ERROR(ERROR_MIPGEN_NOT_2D, kFunction, "mipmap generation only functions with 2D textures in Vulkan");
    return false;
  }
  // Each level is written through a storage view, which Vulkan allows only on images created with
  // this usage. This case returns false without a report.
  if (!(image.imageUsage & VK_IMAGE_USAGE_STORAGE_BIT)) return false;
  MipGenerator& gen = g_generator;
  if (!gen.built && (gen.failed || !build())) {
    gen.failed = true;
    return false;
  }

  // Shaders read every level but the one being written; the level written is in the
  // unordered-access state for its dispatch only.
  VkCommandBuffer commands = vk::commandBuffer();
  // Barriers and dispatches are not allowed inside the rendering scope, so it is closed before the
  // first transition.
  ctx.commandList.closeRendering();
  const uint32_t before = image.currentState;
  // Keeps the pixel-shader bit if the image had it and adds the one compute needs: an image that
  // was a render target works in the non-pixel state alone, one read by pixel shaders in both.
  const uint32_t working =
      (before & RESOURCE_STATE_PIXEL_SHADER_RESOURCE) | RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
  vk::transitionResource(commands, &image, working);
  const uint32_t mips = image.mipLevels;
  bool ok = true;
  if (mips > 1) {
    // For an sRGB image both views take the UNORM form, so the encoded values are averaged as they
    // are stored and written back unconverted.
    const VkFormat format = vk::linearFormatOf(image.format);  // no gamma in the filter
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(ctx.adapter, format, &properties);
    // Linear filtering is only valid on formats with this feature. With the nearest sampler an
    // even-sized level gets one of the 2x2 texels instead of their mean.
    const bool linear = properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    const VkSampler sampler = (linear ? gen.linearSampler : gen.nearestSampler).get();

    // One set per level from a pool of this call, destroyed with the views once the GPU is done.
    VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, mips - 1},
                                     {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, mips - 1},
                                     {VK_DESCRIPTOR_TYPE_SAMPLER, mips - 1}};
    // Sized exactly, one set and one descriptor of each type per written level: 256x256 with 9
    // levels needs 8. The test for more than one level matters here, as a pool for zero sets is
    // invalid.
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.maxSets = mips - 1;
    poolInfo.poolSizeCount = 3;
    poolInfo.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkResult result = vkCreateDescriptorPool(ctx.device, &poolInfo, nullptr, &pool);
    if (result != VK_SUCCESS) {
      // Nothing has been bound yet, so restoring the image's state is all there is to undo.
      vk::transitionResource(commands, &image, before);
      vk::checkLost(result);
      return false;
    }
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, gen.pipeline);
    // The order is essential, since level 2 samples what level 1's dispatch wrote.
    for (uint32_t level = 1; level < mips; ++level) {
      // The view holds only level - 1, which the shader therefore addresses as LOD 0. The level
      // being written stays outside it.
      VkImageView source = vk::createImageView(image, VK_IMAGE_VIEW_TYPE_2D, format, VK_IMAGE_USAGE_SAMPLED_BIT,
                                             level - 1, 1, 0, 1);
      VkImageView target =
          vk::createImageView(image, VK_IMAGE_VIEW_TYPE_2D, format, VK_IMAGE_USAGE_STORAGE_BIT, level, 1, 0, 1);
      VkDescriptorSetAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
      allocateInfo.descriptorPool = pool;
      allocateInfo.descriptorSetCount = 1;
      allocateInfo.pSetLayouts = &gen.setLayout;
      VkDescriptorSet set = VK_NULL_HANDLE;
      // On failure the loop stops but the code after it still runs: dispatches recorded so far
      // keep their pool until the GPU is done, and the image returns to its first state. The
      // remaining levels are left as they were.
      if (!source || !target || vkAllocateDescriptorSets(ctx.device, &allocateInfo, &set) != VK_SUCCESS) {
        vk::releaseImageView(source);
        vk::releaseImageView(target);
        ok = false;
        break;
      }
      // The layouts named here have to match the states at the dispatch: the source is in the
      // shader-read state, the target in unordered access, which is the general layout.
      VkDescriptorImageInfo sampled{VK_NULL_HANDLE, source, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
      VkDescriptorImageInfo storage{VK_NULL_HANDLE, target, VK_IMAGE_LAYOUT_GENERAL};
      VkDescriptorImageInfo filter{sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
      VkWriteDescriptorSet writes[3] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}, {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET},
                                        {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
      const VkDescriptorType types[3] = {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                         VK_DESCRIPTOR_TYPE_SAMPLER};
      const uint32_t bindings[3] = {kSpirvShiftTexture, kSpirvShiftLoadStore, kSpirvShiftSampler};
      const VkDescriptorImageInfo* infos[3] = {&sampled, &storage, &filter};
      for (int i = 0; i < 3; ++i) {
        writes[i].dstSet = set;
        writes[i].dstBinding = bindings[i];
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = types[i];
        writes[i].pImageInfo = infos[i];
      }
      vkUpdateDescriptorSets(ctx.device, 3, writes, 0, nullptr);

      vk::transitionSubresource(commands, &image, working, RESOURCE_STATE_UNORDERED_ACCESS, level);
      vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, gen.layout, kComputeStage, 1, &set, 0,
                              nullptr);
      // A level of size 0 after the shift still gets one group.
      const uint32_t width = std::max(1u, image.extent.width >> level);
      // A 100x60 image has 50x30 texels at level 1. At level 6 the height shifts to 0, and the
      // clamp makes it 1.
      const uint32_t height = std::max(1u, image.extent.height >> level);
      // Rounds up so that the last texels are covered: 50x30 takes 7x4 groups, or 56x32 threads,
      // and the shader drops those past the edge.
      vkCmdDispatch(commands, (width + kGroupSize - 1) / kGroupSize, (height + kGroupSize - 1) / kGroupSize, 1);
      ++gen.dispatches;
      // The write has to be finished and visible before the next pass samples this level; the
      // transition after it returns the level to the state the source view expects.
      vk::uavBarrier(commands, &image);
      vk::transitionSubresource(commands, &image, RESOURCE_STATE_UNORDERED_ACCESS, working, level);
      vk::releaseImageView(source);
      vk::releaseImageView(target);
    }
    // The recorded commands still refer to sets from this pool, so it is handed over for later
    // destruction. Destroying it here would invalidate the command buffer.
    ctx.allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_POOL, reinterpret_cast<uint64_t>(pool));
  }
  // All levels are back in the working state by now, even after a break, because a level leaves it
  // only between its own two transitions. One transition of the whole image is therefore enough.
  vk::transitionResource(commands, &image, before);
  // The next draw or dispatch binds its own pipeline and descriptor sets again.
  ctx.state.dirty |= STATE_DIRTY_PIPELINE | STATE_DIRTY_COMPUTE;
  // The compute set was bound through the generator's own layout, so the remembered one no longer
  // describes the command buffer.
  ctx.state.computeLayout = VK_NULL_HANDLE;
  return ok;
}

}  // namespace cpr
