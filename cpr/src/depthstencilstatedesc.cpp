/*
 * Range-checks a depth/stencil description before a state is built from it.
 */
#include "cpr/depthstencilstatedesc.h"

#include "cpr/error.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/depthstencilstatedesc";

bool DepthStencilStateDesc::valid(bool p_report) const {
  // Only upper bounds are tested, so COMPARE_ALWAYS and STENCIL_INVERT must remain the largest
  // accepted values of their enums.
  bool ok = depthTestFunc <= COMPARE_ALWAYS;
  for (int face = 0; face < 2 && ok; ++face)
    ok = stencilFail[face] <= STENCIL_INVERT && stencilDepthFail[face] <= STENCIL_INVERT &&
         stencilPass[face] <= STENCIL_INVERT && stencilFunc[face] <= COMPARE_ALWAYS;
  if (!ok && p_report)
    CPR_ERROR(ERROR_DEPTH_STENCIL_STATE_VALUE, "cpr::DepthStencilStateDesc::valid", "invalid value (depthTestFunc)");
  return ok;
}

}  // namespace cpr
