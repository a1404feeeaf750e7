/*
 * Range-checks the four factors and two operations of a blend description, each against the
 * highest value accepted for its kind. The tests form one chain, so only the first bad field is
 * named: with srcAlpha and blendOpColor both too large, the message is about srcAlpha.
 */
#include "cpr/blendstatedesc.h"

#include "cpr/error.h"

namespace cpr {

static constexpr const char* kSource = "cpr/src/blendstatedesc";

bool BlendStateDesc::valid(bool p_report) const {
  const char* message = nullptr;
  if (srcColor > BLEND_ONE_MINUS_CONSTANT_ALPHA)
    message = "invalid value (srcColor)";
  else if (srcAlpha > BLEND_ONE_MINUS_CONSTANT_ALPHA)
    message = "invalid value (srcAlpha)";
  else if (dstColor > BLEND_ONE_MINUS_CONSTANT_ALPHA)
    message = "invalid value (dstColor)";
  else if (dstAlpha > BLEND_ONE_MINUS_CONSTANT_ALPHA)
    message = "invalid value (dstAlpha)";
  else if (blendOpColor > BLEND_OP_MAX)
    message = "invalid value (blendOpColor)";
  else if (blendOpAlpha > BLEND_OP_MAX)
    message = "invalid value (blendOpAlpha)";
  if (!message) return true;
  if (p_report) CPR_ERROR(ERROR_BLEND_STATE_VALUE, "cpr::BlendStateDesc::valid", message);
  return false;
}

}  // namespace cpr
