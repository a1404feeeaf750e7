/*
 * Runs one compute shader over one storage buffer, bound at set 0, binding 0. The public create()
 * first releases what the pass held, takes a reference to the buffer's allocation and then makes
 * the Vulkan objects; if a step fails, those already made are released again. The descriptor set
 * is written once at that time, so dispatch() has nothing to update and just records into the
 * current command buffer. Handles go through the allocator's deferred release, because recorded
 * commands may still use them.
 */
#include "cpr/storagebufferpass.h"

#include "cpr/buffer.h"
#include "cpr/render.h"
#include "vulkan/vkbuffer.h"
#include "vulkan/vkcontext.h"

namespace cpr {

// Holds the Vulkan handles of a pass and a reference to its buffer, which keeps the allocation
// alive for as long as the descriptor set names it.
struct StorageBufferPassState {
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  AllocationRef buffer;

  // Builds the objects in dependency order. An early return leaves the earlier handles in their
  // fields for the caller to release, and buffer must be set beforehand because its handle goes
  // into the descriptor.
  bool create(VkDevice p_device, const uint32_t* p_code, size_t p_codeSize, VkDeviceSize p_range) {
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
    // Room for a single set. The set is not freed on its own but goes with the pool, which is why
    // release() does not list it.
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    if (vkCreateDescriptorPool(p_device, &poolInfo, nullptr, &pool) != VK_SUCCESS) return false;
    VkDescriptorSetAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocateInfo.descriptorPool = pool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout;
    if (vkAllocateDescriptorSets(p_device, &allocateInfo, &set) != VK_SUCCESS) return false;
    VkDescriptorBufferInfo bufferInfo{buffer->buffer, 0, p_range};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(p_device, 1, &write, 0, nullptr);
    return true;
  }

  // Handles that were never made are null and skipped by the deferred release.
  void release() {
    // Without an initialized context there is no device to release the handles on, so the reset
    // below simply forgets them.
    if (vk::context().initialized) {
      VulkanAllocator& allocator = vk::context().allocator;
      allocator.releaseDeferred(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<uint64_t>(pipeline));
      allocator.releaseDeferred(VK_OBJECT_TYPE_SHADER_MODULE, reinterpret_cast<uint64_t>(module));
      allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_POOL, reinterpret_cast<uint64_t>(pool));
      allocator.releaseDeferred(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<uint64_t>(layout));
      allocator.releaseDeferred(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, reinterpret_cast<uint64_t>(setLayout));
    }
    *this = StorageBufferPassState();
  }
};

StorageBufferPass::StorageBufferPass() : m_state(std::make_unique<StorageBufferPassState>()) {}

StorageBufferPass::~StorageBufferPass() { release(); }

bool StorageBufferPass::create(const uint32_t* p_code, size_t p_codeSize, const Buffer& p_buffer, uint64_t p_range) {
  release();
  if (!Render::isInitialized() || !p_code || p_codeSize == 0 || !p_buffer.valid() || !p_buffer.gpu().allocation())
    return false;
  m_state->buffer = p_buffer.gpu().allocation();
  // A range of 0 binds from offset 0 to the end of the buffer; a range of 256 binds bytes 0 to
  // 255.
  if (!m_state->create(vk::context().device, p_code, p_codeSize, p_range ? p_range : VK_WHOLE_SIZE)) {
    release();
    return false;
  }
  return true;
}

void StorageBufferPass::dispatch(uint32_t p_groups) {
  if (!valid()) return;
  // Vulkan forbids a dispatch inside a dynamic rendering scope, so an open one is ended before the
  // pass records anything.
  vk::context().commandList.closeRendering();
  VkCommandBuffer commands = vk::commandBuffer();
  vk::transitionResource(commands, m_state->buffer.get(), RESOURCE_STATE_UNORDERED_ACCESS);
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, m_state->pipeline);
  vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, m_state->layout, 0, 1, &m_state->set, 0, nullptr);
  vkCmdDispatch(commands, p_groups, 1, 1);
}

void StorageBufferPass::release() { m_state->release(); }

// The set is the last handle create() obtains, so a pass that was only partly built does not pass
// this test.
bool StorageBufferPass::valid() const { return m_state->pipeline != VK_NULL_HANDLE && m_state->set != VK_NULL_HANDLE; }

}  // namespace cpr
