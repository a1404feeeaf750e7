#include "rasterstate.h"

#include "error.h"
#include "render.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/rasterstate";

RasterState::RasterState(RasterState&& p_other) noexcept { *this = static_cast<RasterState&&>(p_other); }

RasterState& RasterState::operator=(RasterState&& p_other) noexcept {
  if (this == &p_other) return *this;
  destroy();
  m_desc = p_other.m_desc;
  m_created = p_other.m_created;
  p_other.destroy();
  return *this;
}

bool RasterState::create(const RasterStateDesc& p_desc) {
  destroy();
  if (!p_desc.valid(true)) {
    CPR_ERROR(ERROR_RASTER_STATE_INVALID_DESC, "cpr::RasterState::create", "invalid descriptor");
    return false;
  }
  m_desc = p_desc;
  m_created = 1;
  return true;
}

void RasterState::destroy() {
  // A state that failed to create may still sit on a stack (setters do not validate).
  Render::unbind(this);
  m_created = 0;
  m_desc = RasterStateDesc();
}

bool RasterState::valid(bool p_report) const {
  if (m_created) return true;
  if (p_report) CPR_ERROR(ERROR_RASTER_STATE_NOT_CREATED, "cpr::RasterState::valid", "raster state has not been successfully created");
  return false;
}

}  // namespace cpr
