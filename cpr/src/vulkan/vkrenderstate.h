// The back end of render states and vertex layouts: applying a state writes its part of the
// graphics pipeline description (vkpipelinedesc.h) in Vulkan's values, mapped from the front
// end's enumerations, and sets dirty bits of the state cache (vkstatecache.h): the pipeline
// bit for states, 0x100 for blend constants and the stencil reference, the scissor bit when
// the raster state's scissor test flips. Making a vertex layout current fills the input
// layout of the description and the cache's index and vertex buffers.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "vulkan/vkheaders.h"

namespace cpr {

struct BlendStateDesc;
struct DepthStencilStateDesc;
struct RasterStateDesc;
struct VertexLayoutDesc;
struct VulkanVertexLayout;

namespace vk {

// Enumeration mappings from the front end's values (out of range: the first entry).
VkBlendFactor blendFactorOf(uint8_t p_factor);
VkBlendOp blendOpOf(uint8_t p_op);
VkCompareOp compareOpOf(uint8_t p_func);
VkStencilOp stencilOpOf(uint8_t p_op);

// Applying render states and dynamic values.
void applyBlendState(const BlendStateDesc& p_desc);
void applyBlendFactor(const float p_color[4]);
void applyRasterState(const RasterStateDesc& p_desc);
void applyDepthStencilState(const DepthStencilStateDesc& p_desc);
void applyStencilRef(uint8_t p_reference);

// Makes a vertex layout current: the input layout of the pipeline description from the
// description's attributes (location = designator, binding = vertex buffer), the index buffer
// and the vertex buffers with the description's strides; slots past the layout's buffers are
// cleared. Sets the pipeline and buffer bits.
void bindVertexLayout(const VulkanVertexLayout& p_layout, const VertexLayoutDesc& p_desc);
// Before each draw with a current vertex layout: its index buffer into the index-buffer state,
// every vertex buffer into the vertex-buffer state.
void prepareVertexLayout(VkCommandBuffer p_commands, const VulkanVertexLayout& p_layout);
// Makes no vertex layout current: empty input layout, every vertex-buffer slot and the index
// buffer cleared. Sets the pipeline and buffer bits.
void unbindVertexLayout();

}  // namespace vk

}  // namespace cpr
