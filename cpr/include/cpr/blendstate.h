// cpr::BlendState: an immutable, validated copy of a cpr::BlendStateDesc with a created flag; it has no GPU
// part of its own. The render state keeps a stack of them (Render::setBlendState, pushBlendState,
// popBlendState) and hands the record on top to the back end, which folds it into the next
// pipeline state.
//
// Destroying (or re-creating, or moving from) a state that is on the stack replaces it there
// by the default state, applied at once when it was on top.
#pragma once

#include <cstdint>

#include "cpr/blendstatedesc.h"

namespace cpr {

struct RenderStateOps;

class BlendState {
 public:
  BlendState() = default;
  ~BlendState() { destroy(); }
  BlendState(BlendState&& p_other) noexcept;
  BlendState& operator=(BlendState&& p_other) noexcept;
  BlendState(const BlendState&) = delete;
  BlendState& operator=(const BlendState&) = delete;

  // Empties the state, validates p_desc with reporting (then "invalid descriptor" on
  // failure) and keeps a copy of it. Colour factors given for
  // srcAlpha or dstAlpha become their alpha counterparts (BLEND_SRC_COLOR becomes
  // BLEND_SRC_ALPHA, BLEND_CONSTANT_COLOR becomes BLEND_CONSTANT_ALPHA, ...).
  bool create(const BlendStateDesc& p_desc);
  void destroy();
  // The created flag; with p_report set a state that is not created is reported
  // ("blend state has not been successfully created").
  bool valid(bool p_report = false) const;
  const BlendStateDesc& getDesc() const { return m_desc; }

 private:
  friend struct RenderStateOps;

  BlendStateDesc m_desc;
  uint8_t m_created = 0;
};

}  // namespace cpr
