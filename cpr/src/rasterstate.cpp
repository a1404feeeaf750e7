/*
 * Forwards creation, move, destruction and the validity check of a raster state to RenderStateOps,
 * with kReports supplying the error codes and texts for failures.
 */
#include "cpr/rasterstate.h"

#include "cpr/error.h"
#include "renderstateobject.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/rasterstate";
static constexpr RenderStateReports kReports = {kSource, ERROR_RASTER_STATE_INVALID_DESC, "cpr::RasterState::create",
                                                ERROR_RASTER_STATE_NOT_CREATED, "cpr::RasterState::valid",
                                                "raster state has not been successfully created"};

// Assigns into the object under construction, so both moves share one path.
RasterState::RasterState(RasterState&& p_other) noexcept { *this = static_cast<RasterState&&>(p_other); }

RasterState& RasterState::operator=(RasterState&& p_other) noexcept { return RenderStateOps::move(*this, p_other); }

bool RasterState::create(const RasterStateDesc& p_desc) {
  // __LINE__ is expanded here so that it gives a position in this file.
  return RenderStateOps::create(*this, p_desc, kReports, __LINE__);
}

void RasterState::destroy() { RenderStateOps::destroy(*this); }

bool RasterState::valid(bool p_report) const { return RenderStateOps::valid(*this, p_report, kReports, __LINE__); }

}  // namespace cpr
