/*
 * Implements the blend state object on top of RenderStateOps, which does the work of creating,
 * moving, destroying and checking it. What is added here is one step after a successful create:
 * the stored alpha factors are rewritten to their alpha forms.
 */
#include "cpr/blendstate.h"

#include "cpr/error.h"
#include "renderstateobject.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/blendstate";
// The error codes, function names and text that the shared operations report under for this class.
static constexpr RenderStateReports kReports = {kSource, ERROR_BLEND_STATE_INVALID_DESC, "cpr::BlendState::create",
                                                ERROR_BLEND_STATE_NOT_CREATED, "cpr::BlendState::valid",
                                                "blend state has not been successfully created"};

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
    // Factors without a colour form to replace, alpha factors among them, pass through unchanged.
    default: return p_factor;
  }
}

}  // namespace

BlendState::BlendState(BlendState&& p_other) noexcept { *this = static_cast<BlendState&&>(p_other); }

BlendState& BlendState::operator=(BlendState&& p_other) noexcept { return RenderStateOps::move(*this, p_other); }

bool BlendState::create(const BlendStateDesc& p_desc) {
  if (!RenderStateOps::create(*this, p_desc, kReports, __LINE__)) return false;
  // Only the stored copy changes; p_desc and the colour factors stay as given. A srcAlpha of
  // BLEND_SRC_COLOR, for example, is kept as BLEND_SRC_ALPHA.
  m_desc.srcAlpha = alphaFactor(m_desc.srcAlpha);
  m_desc.dstAlpha = alphaFactor(m_desc.dstAlpha);
  return true;
}

void BlendState::destroy() { RenderStateOps::destroy(*this); }

bool BlendState::valid(bool p_report) const { return RenderStateOps::valid(*this, p_report, kReports, __LINE__); }

}  // namespace cpr
