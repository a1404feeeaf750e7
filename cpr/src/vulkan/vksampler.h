// The Vulkan half of cpr::Sampler, also used for every texture's own sampler: a shared
// VkSampler made from a cpr::SamplerDesc.
//
// Mapping: minify/magnify filters and the mip filter as given; anisotropy 2 and more turns
// anisotropic filtering on (clamped to the device's limit); wrap clamp, repeat, mirror and
// mirror-once (mirror-clamp-to-edge) per axis; comparison samplers compare less-or-equal;
// LOD bias clamped to the device's limit; LOD range as given; border transparent black.
// A texture's own sampler falls back to point filtering when the texture's format cannot be
// filtered linearly (depth formats on some devices) and the sampler does not compare.
#pragma once

#include <cstdint>

#include "vulkan/vkdescriptorpool.h"
#include "vulkan/vkheaders.h"

namespace cpr {

struct SamplerDesc;

namespace vk {

// The sampler description for p_desc. p_linearFilter false turns linear filters into point
// filters (comparison samplers keep them).
VkSamplerCreateInfo samplerInfoOf(const SamplerDesc& p_desc, bool p_linearFilter = true);

}  // namespace vk

class VulkanSampler {
 public:
  // Replaces the held sampler; false (reported) when the device cannot create it.
  bool onCreate(const SamplerDesc& p_desc, bool p_linearFilter = true);
  void onDestroy() { m_sampler.reset(); }
  bool valid() const { return static_cast<bool>(m_sampler); }

  void bind(const SlotBinding& p_binding) const { vk::bindSamplerSlot(p_binding, m_sampler); }
  static void unbind(const SlotBinding& p_binding) { vk::unbindSamplerSlot(p_binding); }

  const SamplerRef& sampler() const { return m_sampler; }

 private:
  SamplerRef m_sampler;
};

}  // namespace cpr
