/*
 * Translates pixel formats to Vulkan formats through one constant table, and answers questions
 * about a VkFormat through switches. Lookups by pixel format check the index first, so a value
 * past the enum gives VK_FORMAT_UNDEFINED and not a read beyond the table. The switches do not
 * consult the table: a format new to the table also needs a case in formatBlock, and one in
 * linearFormatOf or formatAspects if it is sRGB or depth. Nothing here keeps state or asks the
 * device what it supports.
 */
#include "vulkan/vkformat.h"

namespace cpr {

namespace {

// srgb is VK_FORMAT_UNDEFINED where no sRGB form is given, which textureFormatOf takes as the sign
// to use format. The rows must follow the enum's order: a surplus row does not compile, but a
// missing one is zero-filled, which reads as VK_FORMAT_UNDEFINED.
struct FormatRow {
  VkFormat format;
  VkFormat srgb;
};

// Indexed by cpr::PixelFormat. RGB5_A1 and RGB10_A2 name their channels from bit 0 up
// (blue in bits 0-4 and alpha in bit 15; red in bits 0-9), which Vulkan spells from the top.
constexpr FormatRow kFormats[PIXEL_FORMAT_COUNT] = {
    {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB},      // BGRA8
    {VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_UNDEFINED},      // RGBA16
    {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_UNDEFINED},     // RGBA_FLOAT16
    {VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_UNDEFINED},     // RGBA_FLOAT32
    {VK_FORMAT_A1R5G5B5_UNORM_PACK16, VK_FORMAT_UNDEFINED},   // RGB5_A1
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_UNDEFINED},  // RGB10_A2
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},  // BC1
    {VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK},            // BC2
    {VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK},            // BC3
    {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_UNDEFINED},                 // BC4
    {VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_UNDEFINED},                 // BC5
    {VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_UNDEFINED},               // BC6H
    {VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK},            // BC7
    {VK_FORMAT_R8_UNORM, VK_FORMAT_UNDEFINED},                        // R8
    {VK_FORMAT_R16_UNORM, VK_FORMAT_UNDEFINED},                       // R16
    {VK_FORMAT_R8G8_UNORM, VK_FORMAT_UNDEFINED},                      // RG8
    {VK_FORMAT_R16G16_UNORM, VK_FORMAT_UNDEFINED},                    // RG16
    {VK_FORMAT_R16_SFLOAT, VK_FORMAT_UNDEFINED},                      // R_FLOAT16
    {VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_UNDEFINED},                   // RG_FLOAT16
    {VK_FORMAT_R32_SFLOAT, VK_FORMAT_UNDEFINED},                      // R_FLOAT32
    {VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_UNDEFINED},                   // RG_FLOAT32
    {VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_FORMAT_UNDEFINED},         // R11G11B10_FLOAT
    {VK_FORMAT_D16_UNORM, VK_FORMAT_UNDEFINED},                       // DEPTH16
    {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_UNDEFINED},               // DEPTH24
    {VK_FORMAT_D32_SFLOAT, VK_FORMAT_UNDEFINED},                      // DEPTH32_FLOAT
    {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_UNDEFINED},               // DEPTH24_STENCIL8
};

}  // namespace

VkFormat vk::formatOf(uint32_t p_format) {
  return p_format < PIXEL_FORMAT_COUNT ? kFormats[p_format].format : VK_FORMAT_UNDEFINED;
}

VkFormat vk::srgbFormatOf(uint32_t p_format) {
  return p_format < PIXEL_FORMAT_COUNT ? kFormats[p_format].srgb : VK_FORMAT_UNDEFINED;
}

// Rendering uses the image's own format, so DEPTH24 renders as D24_UNORM_S8_UINT and carries a
// stencil aspect as well.
VkFormat vk::renderFormatOf(uint32_t p_format) { return vk::formatOf(p_format); }

VkFormat vk::textureFormatOf(uint32_t p_format, bool p_sRGB) {
  // The sRGB flag is a preference, not a demand: BGRA8 gives B8G8R8A8_SRGB, while R8 has no such
  // form and stays R8_UNORM without an error.
  VkFormat srgb = p_sRGB ? vk::srgbFormatOf(p_format) : VK_FORMAT_UNDEFINED;
  return srgb != VK_FORMAT_UNDEFINED ? srgb : vk::formatOf(p_format);
}

VkFormat vk::linearFormatOf(VkFormat p_format) {
  // Undoes the srgb column of the table, and also covers the R8G8B8A8 pair, which no pixel format
  // maps to.
  switch (p_format) {
    case VK_FORMAT_B8G8R8A8_SRGB:
      return VK_FORMAT_B8G8R8A8_UNORM;
    case VK_FORMAT_R8G8B8A8_SRGB:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
      return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case VK_FORMAT_BC2_SRGB_BLOCK:
      return VK_FORMAT_BC2_UNORM_BLOCK;
    case VK_FORMAT_BC3_SRGB_BLOCK:
      return VK_FORMAT_BC3_UNORM_BLOCK;
    case VK_FORMAT_BC7_SRGB_BLOCK:
      return VK_FORMAT_BC7_UNORM_BLOCK;
    default:
      return p_format;
  }
}

vk::FormatBlock vk::formatBlock(VkFormat p_format) {
  // A level's size is its extent in blocks, rounded up, times the bytes: 10x10 texels in BC1 cover
  // 3x3 blocks of 8 bytes, 72 bytes in all, against 100 in R8.
  switch (p_format) {
    case VK_FORMAT_R8_UNORM:
      return {1, 1, 1};
    case VK_FORMAT_R16_UNORM:
    case VK_FORMAT_R8G8_UNORM:
    case VK_FORMAT_R16_SFLOAT:
    case VK_FORMAT_A1R5G5B5_UNORM_PACK16:
    case VK_FORMAT_D16_UNORM:
      return {1, 1, 2};
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
    case VK_FORMAT_R16G16_UNORM:
    case VK_FORMAT_R16G16_SFLOAT:
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_B10G11R11_UFLOAT_PACK32:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
      return {1, 1, 4};
    case VK_FORMAT_R16G16B16A16_UNORM:
    case VK_FORMAT_R16G16B16A16_SFLOAT:
    case VK_FORMAT_R32G32_SFLOAT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
      return {1, 1, 8};
    case VK_FORMAT_R32G32B32A32_SFLOAT:
      return {1, 1, 16};
    case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
    case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
    case VK_FORMAT_BC4_UNORM_BLOCK:
      return {4, 4, 8};
    case VK_FORMAT_BC2_UNORM_BLOCK:
    case VK_FORMAT_BC2_SRGB_BLOCK:
    case VK_FORMAT_BC3_UNORM_BLOCK:
    case VK_FORMAT_BC3_SRGB_BLOCK:
    case VK_FORMAT_BC5_UNORM_BLOCK:
    case VK_FORMAT_BC6H_UFLOAT_BLOCK:
    case VK_FORMAT_BC7_UNORM_BLOCK:
    case VK_FORMAT_BC7_SRGB_BLOCK:
      return {4, 4, 16};
    default:
      // Zero bytes marks the unknown format, while the 1x1 extent keeps a division by the block
      // size valid. Test bytes before computing a size with it.
      return {1, 1, 0};
  }
}

VkImageAspectFlags vk::formatAspects(VkFormat p_format) {
  // Combined formats report both aspects. A view that a shader samples may name only one of them,
  // so code that builds such a view has to pick a bit from this result. Whatever is not listed
  // counts as colour, VK_FORMAT_UNDEFINED included.
  switch (p_format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
      return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
      return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    default:
      return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

}  // namespace cpr
