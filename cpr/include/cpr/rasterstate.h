// cpr::RasterState: an immutable, validated copy of a cpr::RasterStateDesc with a created flag; it has no GPU
// part of its own. The render state keeps a stack of them (Render::setRasterState, pushRasterState,
// popRasterState) and hands the record on top to the back end, which folds it into the next
// pipeline state.
//
// Destroying (or re-creating, or moving from) a state that is on the stack replaces it there
// by the default state, applied at once when it was on top.
#pragma once

#include <cstdint>

#include "cpr/rasterstatedesc.h"

namespace cpr {

struct RenderStateOps;

class RasterState {
 public:
  RasterState() = default;
  ~RasterState() { destroy(); }
  RasterState(RasterState&& p_other) noexcept;
  RasterState& operator=(RasterState&& p_other) noexcept;
  RasterState(const RasterState&) = delete;
  RasterState& operator=(const RasterState&) = delete;

  // Empties the state, validates p_desc with reporting (then "invalid descriptor" on
  // failure) and keeps a copy of it.
  bool create(const RasterStateDesc& p_desc);
  void destroy();
  // The created flag; with p_report set a state that is not created is reported
  // ("raster state has not been successfully created").
  bool valid(bool p_report = false) const;
  const RasterStateDesc& getDesc() const { return m_desc; }

 private:
  friend struct RenderStateOps;

  RasterStateDesc m_desc;
  uint8_t m_created = 0;
};

}  // namespace cpr
