// Pixel formats on Vulkan: which VkFormat stands for each cpr::PixelFormat, its sRGB form,
// and the texel-block geometry that copies and footprints need.
#pragma once

#include <cstdint>

#include "cpr/pixelformat.h"
#include "vulkan/vkheaders.h"

namespace cpr {

namespace vk {

// The image format of a pixel format (VK_FORMAT_UNDEFINED past the end). Depth formats give
// their depth/stencil format, which is also the format used for rendering.
VkFormat formatOf(uint32_t p_format);
// The sRGB form, or VK_FORMAT_UNDEFINED when the format has none.
VkFormat srgbFormatOf(uint32_t p_format);
// The format used when rendering to (or writing depth into) the pixel format.
VkFormat renderFormatOf(uint32_t p_format);

// The format of a texture's image: the sRGB form when asked for and available.
VkFormat textureFormatOf(uint32_t p_format, bool p_sRGB);
// The linear (UNORM) form of an sRGB format; other formats are returned unchanged.
VkFormat linearFormatOf(VkFormat p_format);

// Texel blocks: 1x1 for uncompressed formats, 4x4 for BC; bytes per block.
struct FormatBlock {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t bytes = 0;  // 0: a format this table does not know
};

FormatBlock formatBlock(VkFormat p_format);
// Which aspects an image of the format has (colour, or depth with stencil where present).
VkImageAspectFlags formatAspects(VkFormat p_format);

}  // namespace vk

}  // namespace cpr
