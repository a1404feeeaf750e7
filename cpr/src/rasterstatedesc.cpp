/*
 * Checks a raster state descriptor field by field and, when asked, reports the first field that
 * fails.
 */
#include "cpr/rasterstatedesc.h"

#include <cmath>

#include "cpr/error.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/rasterstatedesc";

bool RasterStateDesc::valid(bool p_report) const {
  const char* message = nullptr;
  if (polyWinding > WINDING_CCW)
    message = "invalid value (polyWinding)";
  else if (fillMode > FILL_SOLID)
    message = "invalid value (fillMode)";
  else if (std::isnan(depthOffset))
    message = "invalid value (depthOffset)";
  else if (std::isnan(depthSlopeOffset))
    message = "invalid value (depthSlopeOffset)";
  if (!message) return true;
  if (p_report) CPR_ERROR(ERROR_RASTER_STATE_VALUE, "cpr::RasterStateDesc::valid", message);
  return false;
}

}  // namespace cpr
