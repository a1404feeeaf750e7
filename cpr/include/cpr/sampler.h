// cpr::Sampler: a stand-alone sampler for shaders that sample several textures the same way
// (every texture also carries its own). Empty until create obtained a sampler; bound with
// the render state's sampler parameters. Slots that hold it keep it alive after destroy.
#pragma once

#include <memory>
#include "cpr/texture.h"

namespace cpr {

class VulkanSampler;

class Sampler {
 public:
  Sampler();
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  Sampler(Sampler&& p_other) noexcept;
  Sampler& operator=(Sampler&& p_other) noexcept;

  // Validates without reporting; an invalid record reports "invalid SamplerDesc".
  bool create(const SamplerDesc& p_desc);
  void destroy();
  bool valid() const;
  // -1 when no sampler is held.
  int32_t getIndex() const;

  const SamplerDesc& getDesc() const { return m_desc; }
  const VulkanSampler& gpu() const { return *m_gpu; }

 private:
  SamplerDesc m_desc;
  std::unique_ptr<VulkanSampler> m_gpu;  // the back end's half, never null
};

}  // namespace cpr
