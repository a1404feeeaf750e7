// A compute pipeline over one storage buffer (binding 0 of set 0), with its layouts and one
// descriptor set, for tests and tools that run a small shader of their own on the GPU
// library's device.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vulkan/vulkan.h>

#include "vulkan/vkcontext.h"

namespace platform {

struct StorageBufferPass {
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;

  // p_code is SPIR-V of p_codeSize bytes with entry point "main"; the set sees p_range bytes
  // of p_buffer from its start (VK_WHOLE_SIZE for all of it).
  bool create(VkDevice p_device, const uint32_t* p_code, size_t p_codeSize, VkBuffer p_buffer,
              VkDeviceSize p_range) {
    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.bindingCount = 1;
    setInfo.pBindings = &binding;
    if (vkCreateDescriptorSetLayout(p_device, &setInfo, nullptr, &setLayout) != VK_SUCCESS) return false;
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    if (vkCreatePipelineLayout(p_device, &layoutInfo, nullptr, &layout) != VK_SUCCESS) return false;
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    moduleInfo.codeSize = p_codeSize;
    moduleInfo.pCode = p_code;
    if (vkCreateShaderModule(p_device, &moduleInfo, nullptr, &module) != VK_SUCCESS) return false;
    VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = layout;
    if (vkCreateComputePipelines(p_device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline) != VK_SUCCESS)
      return false;
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1};
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (vkCreateDescriptorPool(p_device, &poolInfo, nullptr, &pool) != VK_SUCCESS) return false;
    VkDescriptorSetAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout;
    if (vkAllocateDescriptorSets(p_device, &allocateInfo, &set) != VK_SUCCESS) return false;
    VkDescriptorBufferInfo bufferInfo{p_buffer, 0, p_range};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(p_device, 1, &write, 0, nullptr);
    return true;
  }

  // Records the dispatch into p_commands (the buffer must be in the unordered-access state).
  void dispatch(VkCommandBuffer p_commands, uint32_t p_groups) const {
    vkCmdBindPipeline(p_commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(p_commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
    vkCmdDispatch(p_commands, p_groups, 1, 1);
  }

  // Destroyed once the GPU has finished with them.
  void release() {
    cpr::VulkanAllocator& allocator = cpr::vulkan().allocator;
    allocator.releaseDeferred(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline));
    allocator.releaseDeferred(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(module));
    allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_POOL, reinterpret_cast<uint64_t>(pool));
    allocator.releaseDeferred(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<uint64_t>(layout));
    allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<uint64_t>(setLayout));
    *this = StorageBufferPass();
  }
};

}  // namespace platform
