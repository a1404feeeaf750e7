/*
 * Pairs a sampler description with a Vulkan sampler; validity is asked of the GPU part, as there
 * is no separate created flag.
 */
#include "cpr/sampler.h"

#include <memory>
#include <utility>

#include "cpr/error.h"
#include "cpr/render.h"
#include "vulkan/vksampler.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/sampler";

Sampler::Sampler() : m_gpu(std::make_unique<VulkanSampler>()) {}

Sampler::~Sampler() { destroy(); }

bool Sampler::valid() const { return m_gpu->valid(); }

int32_t Sampler::getIndex() const { return m_gpu->valid() ? 0 : -1; }

Sampler::Sampler(Sampler&& p_other) noexcept : Sampler() { *this = std::move(p_other); }

Sampler& Sampler::operator=(Sampler&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  // Bindings to the source are dropped, since they name its address, not this object's.
  Render::unbind(&p_other);
  m_desc = p_other.m_desc;
  *m_gpu = std::move(*p_other.m_gpu);
  p_other.m_desc = SamplerDesc();
  *p_other.m_gpu = VulkanSampler();
  return *this;
}

// The old sampler is released before the check, so a rejected description leaves the object empty
// with its former m_desc.
bool Sampler::create(const SamplerDesc& p_desc) {
  m_gpu->onDestroy();
  if (!p_desc.valid(false)) {
    CPR_ERROR(ERROR_SAMPLER_INVALID_DESC, "cpr::Sampler::create", "invalid SamplerDesc");
    return false;
  }
  m_desc = p_desc;
  return Render::isInitialized() && m_gpu->onCreate(p_desc);
}

void Sampler::destroy() {
  Render::unbind(this);
  m_gpu->onDestroy();
  m_desc = SamplerDesc();
}

}  // namespace cpr
