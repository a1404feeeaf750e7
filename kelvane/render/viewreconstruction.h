// The constants screen-space passes use to rebuild view-space positions from a pixel's texture
// coordinate (0..1) and its depth: scale and offset that map the coordinate to view-space x and y
// at unit distance (perspective) or to view-space x and y directly (orthographic).
//
// The projection is 16 floats, row-major as the renderer stores it; read are P[0][0], P[1][1],
// P[2][0], P[2][1] (perspective) and P[3][0], P[3][1] (orthographic). With the y-direction flag
// F set (the device's image rows run downwards in clip space), the y terms change sign.
#pragma once

namespace orvo {

struct ViewReconstruction {
  float scaleX = 0.0f;
  float scaleY = 0.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

// Reads the y-direction flag from the render device's platform information.
ViewReconstruction computeViewReconstruction(bool p_perspective, const float* p_projection);

// Perspective: (-2 / P00, ±2 / P11, (1 - P20) / P00, (∓1 - P21) / P11), upper signs with F set.
ViewReconstruction computeViewReconstructionPerspective(const float* p_projection, bool p_flipVertical);
// Orthographic: (2 / P00, ∓2 / P11, -(P30 + 1) / P00, (±1 - P31) / P11), upper signs with F set.
ViewReconstruction computeViewReconstructionOrthographic(const float* p_projection, bool p_flipVertical);

}  // namespace orvo
