/*
 * Turns a SamplerDesc into Vulkan's sampler description and keeps a reference to the matching
 * sampler from the context's pool. samplerInfoOf does the translation, reading only the
 * description and the device's features and limits; onCreate passes its result to the pool and
 * reports a failure. The context must be initialized before onCreate can succeed.
 */
#include "vulkan/vksampler.h"

#include <algorithm>

#include "cpr/error.h"
#include "cpr/texture.h"
#include "vulkan/vkcontext.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/vulkan/vksampler";

namespace {

VkSamplerAddressMode addressModeOf(uint8_t p_wrap) {
  switch (p_wrap) {
    case WRAP_CLAMP:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case WRAP_MIRROR:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case WRAP_MIRROR_ONCE:
      // Without the feature the closest mode is a plain mirror.
      return vk::context().samplerMirrorClampToEdge ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE
                                               : VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}

}  // namespace

VkSamplerCreateInfo vk::samplerInfoOf(const SamplerDesc& p_desc, bool p_linearFilter) {
  const VulkanContext& ctx = vk::context();
  // Gates the three filters and anisotropy together, so a format without linear filtering loses
  // all of them at once.
  const bool linearAllowed = p_linearFilter || p_desc.compare;
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.minFilter = p_desc.minifyFilter == FILTER_LINEAR && linearAllowed ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.magFilter = p_desc.magnifyFilter == FILTER_LINEAR && linearAllowed ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode = p_desc.mipFilter == FILTER_LINEAR && linearAllowed ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                       : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = addressModeOf(p_desc.wrap[0]);
  info.addressModeV = addressModeOf(p_desc.wrap[1]);
  info.addressModeW = addressModeOf(p_desc.wrap[2]);
  const float maxBias = ctx.properties.limits.maxSamplerLodBias;
  info.mipLodBias = std::clamp(p_desc.lodBias, -maxBias, maxBias);
  // A limit of 1.0 stands for a device without the feature and makes the next test fail. With a
  // device limit of 8, a requested 16 becomes 8, while a requested 1 leaves anisotropy off.
  const float maxAnisotropy = ctx.features.samplerAnisotropy ? ctx.properties.limits.maxSamplerAnisotropy : 1.0f;
  info.anisotropyEnable = p_desc.anisotropy >= 2 && maxAnisotropy > 1.0f && linearAllowed ? VK_TRUE : VK_FALSE;
  info.maxAnisotropy = info.anisotropyEnable ? std::min<float>(p_desc.anisotropy, maxAnisotropy) : 1.0f;
  info.compareEnable = p_desc.compare ? VK_TRUE : VK_FALSE;
  info.compareOp = p_desc.compare ? VK_COMPARE_OP_LESS_OR_EQUAL : VK_COMPARE_OP_NEVER;
  info.minLod = p_desc.lodMin;
  info.maxLod = p_desc.lodMax;
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  info.unnormalizedCoordinates = VK_FALSE;
  return info;
}

bool VulkanSampler::onCreate(const SamplerDesc& p_desc, bool p_linearFilter) {
  // The old reference goes first, so after a failure valid() is false instead of answering for the
  // previous description.
  m_sampler.reset();
  VulkanContext& ctx = vk::context();
  if (!ctx.initialized) return false;
  VkResult result = VK_SUCCESS;
  m_sampler = ctx.samplerPool.acquire(vk::samplerInfoOf(p_desc, p_linearFilter), result);
  if (!m_sampler) {
    CPR_ERRORF(ERROR_SAMPLER_CREATE_FAILED, "cpr::VulkanSampler::onCreate", "cannot create sampler (0x%X)",
               static_cast<uint32_t>(result));
    // The failure code is also handed on here, because creation can fail through a lost device.
    vk::checkLost(result);
    return false;
  }
  return true;
}

}  // namespace cpr
