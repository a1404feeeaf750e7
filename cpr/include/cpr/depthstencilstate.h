// cpr::DepthStencilState: an immutable, validated copy of a cpr::DepthStencilStateDesc with a created flag; it has no GPU
// part of its own. The render state keeps a stack of them (Render::setDepthStencilState, pushDepthStencilState,
// popDepthStencilState) and hands the record on top to the back end, which folds it into the next
// pipeline state.
//
// Destroying (or re-creating, or moving from) a state that is on the stack replaces it there
// by the default state, applied at once when it was on top.
#pragma once

#include <cstdint>

#include "cpr/depthstencilstatedesc.h"

namespace cpr {

struct RenderStateOps;

class DepthStencilState {
 public:
  DepthStencilState() = default;
  ~DepthStencilState() { destroy(); }
  DepthStencilState(DepthStencilState&& p_other) noexcept;
  DepthStencilState& operator=(DepthStencilState&& p_other) noexcept;
  DepthStencilState(const DepthStencilState&) = delete;
  DepthStencilState& operator=(const DepthStencilState&) = delete;

  // Empties the state, validates p_desc with reporting (then "invalid descriptor" on
  // failure) and keeps a copy of it.
  bool create(const DepthStencilStateDesc& p_desc);
  void destroy();
  // The created flag; with p_report set a state that is not created is reported
  // ("depth/stencil state has not been successfully created").
  bool valid(bool p_report = false) const;
  const DepthStencilStateDesc& getDesc() const { return m_desc; }

 private:
  friend struct RenderStateOps;

  DepthStencilStateDesc m_desc;
  uint8_t m_created = 0;
};

}  // namespace cpr
