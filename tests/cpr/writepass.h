// A compute pass that writes id * 3 + 7 into word id of a storage buffer, so that tests can
// read back what a shader wrote. Source (HLSL), compiled with
//   glslangValidator -D -V --target-env vulkan1.1 -S comp -e main --vn kWriteShaderCode write.hlsl
//
//   [[vk::binding(0, 0)]] RWByteAddressBuffer gOut : register(u0);
//   [numthreads(64, 1, 1)]
//   void main(uint3 id : SV_DispatchThreadID) { gOut.Store(id.x * 4u, id.x * 3u + 7u); }
#pragma once

#include <cstdint>

#include "vulkan/vkcontext.h"

namespace cprtest {

// Supplies a small compute shader as SPIR-V words, together with the Vulkan objects needed to run
// it over one storage buffer. The order of use is create with the target buffer, dispatch while
// the library's command buffer can record, then release. The words have to stay in step with the
// HLSL above: the descriptor binding, the entry point name and the group size of 64 are relied on
// below. For example, word 5 of the buffer ends up as 5 * 3 + 7 = 22.
inline constexpr uint32_t kWriteShaderCode[] = {
  0x07230203,0x00010300,0x0008000b,0x00000039,0x00000000,0x00020011,0x00000001,0x0006000b,
  0x00000001,0x4c534c47,0x6474732e,0x3035342e,0x00000000,0x0003000e,0x00000000,0x00000001,
  0x0006000f,0x00000005,0x00000004,0x6e69616d,0x00000000,0x00000028,0x00060010,0x00000004,
  0x00000011,0x00000040,0x00000001,0x00000001,0x00030003,0x00000005,0x000001f4,0x00040005,
  0x00000004,0x6e69616d,0x00000000,0x00040005,0x00000019,0x74754f67,0x00000000,0x00050006,
  0x00000019,0x00000000,0x74616440,0x00000061,0x00040005,0x0000001b,0x74754f67,0x00000000,
  0x00030005,0x00000028,0x00006469,0x00040047,0x00000018,0x00000006,0x00000004,0x00050048,
  0x00000019,0x00000000,0x00000023,0x00000000,0x00030047,0x00000019,0x00000003,0x00040047,
  0x0000001b,0x00000022,0x00000000,0x00040047,0x0000001b,0x00000021,0x00000000,0x00040047,
  0x00000028,0x0000000b,0x0000001c,0x00020013,0x00000002,0x00030021,0x00000003,0x00000002,
  0x00040015,0x00000006,0x00000020,0x00000000,0x00040017,0x00000007,0x00000006,0x00000003,
  0x00040015,0x0000000d,0x00000020,0x00000001,0x0004002b,0x00000006,0x00000014,0x00000004,
  0x0004002b,0x0000000d,0x00000016,0x00000002,0x0003001d,0x00000018,0x00000006,0x0003001e,
  0x00000019,0x00000018,0x00040020,0x0000001a,0x00000002,0x00000019,0x0004003b,0x0000001a,
  0x0000001b,0x00000002,0x0004002b,0x0000000d,0x0000001c,0x00000000,0x0004002b,0x00000006,
  0x00000020,0x00000003,0x0004002b,0x00000006,0x00000022,0x00000007,0x00040020,0x00000024,
  0x00000002,0x00000006,0x00040020,0x00000027,0x00000001,0x00000007,0x0004003b,0x00000027,
  0x00000028,0x00000001,0x00050036,0x00000002,0x00000004,0x00000000,0x00000003,0x000200f8,
  0x00000005,0x0004003d,0x00000007,0x00000029,0x00000028,0x00050051,0x00000006,0x00000030,
  0x00000029,0x00000000,0x00050084,0x00000006,0x00000031,0x00000030,0x00000014,0x000500c2,
  0x0000000d,0x00000032,0x00000031,0x00000016,0x00050051,0x00000006,0x00000035,0x00000029,
  0x00000000,0x00050084,0x00000006,0x00000036,0x00000035,0x00000020,0x00050080,0x00000006,
  0x00000037,0x00000036,0x00000022,0x00060041,0x00000024,0x00000038,0x0000001b,0x0000001c,
  0x00000032,0x0003003e,0x00000038,0x00000037,0x000100fd,0x00010038
};

// Pipeline, layout and one descriptor set over a storage buffer range.
struct WritePass {
  // Null handles mean nothing has been created. Release returns the struct to this state, after
  // which create can fill it again.
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;

  // Builds the objects in dependency order and returns false at the first failure, keeping the
  // handles made so far in the members. The buffer stays the caller's and must outlive the GPU
  // work that uses it. Calling this again without release would overwrite the old handles and lose
  // them.
  bool create(VkBuffer p_buffer, VkDeviceSize p_size) {
    VkDevice device = cpr::vulkan().device;
    // Binding 0, one storage buffer, visible to the compute stage: this must match the shader's
    // declaration of gOut.
    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.bindingCount = 1;
    setInfo.pBindings = &binding;
    if (vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout) != VK_SUCCESS) return false;
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    // The same set layout is used for the descriptor set below, which makes that set compatible
    // with the pipeline at bind time.
    layoutInfo.pSetLayouts = &setLayout;
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout) != VK_SUCCESS) return false;
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes, not in words, and it must be a multiple of 4; sizeof the
    // word array gives both.
    moduleInfo.codeSize = sizeof(kWriteShaderCode);
    moduleInfo.pCode = kWriteShaderCode;
    if (vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS) return false;
    VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    // The nested structure needs its own type tag. The braces also zero its remaining fields, such
    // as the specialization pointer.
    pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    // Must equal the entry point name compiled into the module.
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = layout;
    if (vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline) != VK_SUCCESS)
      return false;
    // Room for exactly the one set allocated below, with its single storage buffer descriptor.
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1};
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool) != VK_SUCCESS) return false;
    VkDescriptorSetAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout;
    if (vkAllocateDescriptorSets(device, &allocateInfo, &set) != VK_SUCCESS) return false;
    // Covers the first p_size bytes of the buffer. The shader writes 4 bytes per invocation, so a
    // dispatch of n groups needs 256 * n bytes.
    VkDescriptorBufferInfo bufferInfo{p_buffer, 0, p_size};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &bufferInfo;
    // Done once, before the set is bound in any command buffer, because a set must not be updated
    // this way while pending GPU work uses it. A pass therefore stays tied to the buffer given to
    // create.
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    return true;
  }

  // Records the dispatch (the buffer must be in the unordered-access state).
  void dispatch(uint32_t p_groups) {
    // Commands are only recorded here. The values can be read once the work was submitted and has
    // finished, and the caller has to add the barrier that makes the writes visible, as none is
    // recorded.
    VkCommandBuffer commands = cpr::vulkan_commands();
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    // Bound as set 0, the set index in the shader's binding; there are no dynamic offsets.
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    // Counts groups, not words: 4 groups run ids 0 to 255 and fill 1024 bytes, the last word being
    // 255 * 3 + 7 = 772.
    vkCmdDispatch(commands, p_groups, 1, 1);
  }

  // Destroyed once the GPU has finished with them.
  void release() {
    cpr::VulkanAllocator& allocator = cpr::vulkan().allocator;
    // One function takes the different handle types, so each goes in as a 64-bit integer with its
    // object type beside it. The two must agree, or the wrong destroy call would be made.
    allocator.releaseDeferred(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline));
    allocator.releaseDeferred(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(module));
    // Destroying the pool also frees the descriptor set allocated from it, so the set is not
    // released by itself.
    allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_POOL, reinterpret_cast<uint64_t>(pool));
    allocator.releaseDeferred(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<uint64_t>(layout));
    allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<uint64_t>(setLayout));
    *this = WritePass();
  }
};

}  // namespace cprtest
