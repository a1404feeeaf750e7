#include "sampler.h"

#include <utility>

#include "error.h"
#include "render.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/sampler";

Sampler::Sampler(Sampler&& p_other) noexcept { *this = std::move(p_other); }

Sampler& Sampler::operator=(Sampler&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  Render::unbind(&p_other);
  m_desc = p_other.m_desc;
  m_gpu = std::move(p_other.m_gpu);
  p_other.m_desc = SamplerDesc();
  p_other.m_gpu = VulkanSampler();
  return *this;
}

bool Sampler::create(const SamplerDesc& p_desc) {
  m_gpu.onDestroy();
  if (!p_desc.valid(false)) {
    CPR_ERROR(ERROR_SAMPLER_INVALID_DESC, "cpr::Sampler::create", "invalid SamplerDesc");
    return false;
  }
  m_desc = p_desc;
  return Render::isInitialized() && m_gpu.onCreate(p_desc);
}

void Sampler::destroy() {
  Render::unbind(this);
  m_gpu.onDestroy();
  m_desc = SamplerDesc();
}

}  // namespace cpr
