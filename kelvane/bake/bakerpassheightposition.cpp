// The height and position pass's drawing: its cleared values, its shading group and the
// parameters of the intersection program.
#include "bake/bakerpassheightposition.h"

#include "cpr/render.h"

namespace orvo {

// Draws height and position from one trace, with a separate clear for each of the two targets
// because their background values differ. setIntersectionParams then passes the height remap, the
// dither amount, the normalisation mode and the bounds of the bake to the shader.
void BakerPassHeightPosition::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.5f, 0.5f,
                     0.5f, 0.0f, 1.0f, 0);
  cpr::Render::clear((cpr::Render::CLEAR_COLOR0 << 1) | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0.0f,
                     0.0f, 0.0f, 0.0f, 1.0f, 0);
}

void BakerPassHeightPosition::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeHeightPosition", {}});
}

void BakerPassHeightPosition::heightScaleBias(float r_scaleBias[2]) const {
  const float span = innerDistance - outerDistance;
  if (span == 0.0f) {
    r_scaleBias[0] = 0.0f;
    r_scaleBias[1] = 0.5f;
    return;
  }
  // For inner -0.2 and outer 0.6 the span is -0.8, the scale -1.25 and the bias 0.25; bias - scale
  // * h is then 0 at the inner distance and 1 at the outer.
  r_scaleBias[0] = 1.0f / span;
  r_scaleBias[1] = innerDistance / span;
}

void BakerPassHeightPosition::setIntersectionParams(RaycastCallContext& r_call) {
  float scaleBias[2];
  heightScaleBias(scaleBias);
  cpr::Render::setVec2Array("uHeightScaleBias", scaleBias, 1);
  // An amount of 0 switches dithering off without needing another shader variant.
  cpr::Render::setFloat("uDitherScaleHeight", dither ? ditherAmount(*r_call.context) : 0.0f);
  cpr::Render::setInt("uNormalizationMode", int32_t(positionNormalization));
  cpr::Render::setVec3Array("uPositionMin", r_call.context->boundsMin, 1);
  cpr::Render::setVec3Array("uPositionMax", r_call.context->boundsMax, 1);
}

}  // namespace orvo
