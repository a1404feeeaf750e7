// cpr::Sampler: a stand-alone sampler for shaders that sample several textures the same way
// (every texture also carries its own). Empty until create obtained a sampler; bound with
// the render state's sampler parameters. Slots that hold it keep it alive after destroy.
#pragma once

#include "texture.h"
#include "vulkan/vksampler.h"

namespace cpr {

class Sampler {
 public:
  Sampler() = default;
  ~Sampler() { destroy(); }
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  Sampler(Sampler&& p_other) noexcept;
  Sampler& operator=(Sampler&& p_other) noexcept;

  // Validates without reporting; an invalid record reports "invalid SamplerDesc".
  bool create(const SamplerDesc& p_desc);
  void destroy();
  bool valid() const { return m_gpu.valid(); }
  // -1 when no sampler is held.
  int32_t getIndex() const { return m_gpu.valid() ? 0 : -1; }

  const SamplerDesc& getDesc() const { return m_desc; }
  const VulkanSampler& gpu() const { return m_gpu; }

 private:
  SamplerDesc m_desc;
  VulkanSampler m_gpu;
};

}  // namespace cpr
