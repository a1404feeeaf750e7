/*
 * Inverts a projection's scale and offset terms, so that one multiply and add takes a texture
 * coordinate to view space.
 */
#include "render/viewreconstruction.h"

#include "cpr/render.h"

namespace orvo {

ViewReconstruction computeViewReconstructionPerspective(const float* p, bool p_flipVertical) {
  ViewReconstruction r;
  // P00 and P11 must not be 0. With P00 = 2 and P20 = 0, coordinates 0, 0.5 and 1 give x = 0.5, 0
  // and -0.5.
  r.scaleX = -2.0f / p[0];
  r.scaleY = (p_flipVertical ? 2.0f : -2.0f) / p[5];
  r.offsetX = (1.0f - p[8]) / p[0];
  r.offsetY = ((p_flipVertical ? -1.0f : 1.0f) - p[9]) / p[5];
  return r;
}

ViewReconstruction computeViewReconstructionOrthographic(const float* p, bool p_flipVertical) {
  ViewReconstruction r;
  // With P00 = 0.1 and P30 = 0 the scale is 20 and the offset -10, so coordinates 0..1 span x =
  // -10..10.
  r.scaleX = 2.0f / p[0];
  r.scaleY = (p_flipVertical ? -2.0f : 2.0f) / p[5];
  r.offsetX = -(p[12] + 1.0f) / p[0];
  r.offsetY = ((p_flipVertical ? 1.0f : -1.0f) - p[13]) / p[5];
  return r;
}

ViewReconstruction computeViewReconstruction(bool p_perspective, const float* p_projection) {
  const bool flip = cpr::Render::getPlatformInfo().flipVertical != 0;
  return p_perspective ? computeViewReconstructionPerspective(p_projection, flip)
                       : computeViewReconstructionOrthographic(p_projection, flip);
}

}  // namespace orvo
