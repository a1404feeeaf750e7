#include "blendstate.h"

#include "error.h"
#include "render.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/blendstate";

namespace {

// The alpha channel blends alphas: a colour factor given for it stands for its alpha form.
uint8_t alphaFactor(uint8_t p_factor) {
  switch (p_factor) {
    case BLEND_SRC_COLOR: return BLEND_SRC_ALPHA;
    case BLEND_ONE_MINUS_SRC_COLOR: return BLEND_ONE_MINUS_SRC_ALPHA;
    case BLEND_DST_COLOR: return BLEND_DST_ALPHA;
    case BLEND_ONE_MINUS_DST_COLOR: return BLEND_ONE_MINUS_DST_ALPHA;
    case BLEND_CONSTANT_COLOR: return BLEND_CONSTANT_ALPHA;
    case BLEND_ONE_MINUS_CONSTANT_COLOR: return BLEND_ONE_MINUS_CONSTANT_ALPHA;
    default: return p_factor;
  }
}

}  // namespace

BlendState::BlendState(BlendState&& p_other) noexcept { *this = static_cast<BlendState&&>(p_other); }

BlendState& BlendState::operator=(BlendState&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  m_desc = p_other.m_desc;
  m_created = p_other.m_created;
  p_other.destroy();
  return *this;
}

bool BlendState::create(const BlendStateDesc& p_desc) {
  destroy();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create", "invalid descriptor");
    return false;
  }
  m_desc = p_desc;
  m_desc.srcAlpha = alphaFactor(m_desc.srcAlpha);
  m_desc.dstAlpha = alphaFactor(m_desc.dstAlpha);
  m_created = 1;
  return true;
}

void BlendState::destroy() {
  // A state that failed to create may still sit on a stack (setters do not validate).
  Render::unbind(this);
  m_created = 0;
  m_desc = BlendStateDesc();
}

bool BlendState::valid(bool p_report) const {
  if (m_created) return true;
  if (p_report) CPR_ERROR(ERROR_BLEND_STATE_NOT_CREATED, "cpr::BlendState::valid", "blend state has not been successfully created");
  return false;
}

}  // namespace cpr
