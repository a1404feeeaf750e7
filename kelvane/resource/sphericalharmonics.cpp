// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "resource/sphericalharmonics.h"

#include <cmath>

namespace orvo {

// Picks the cube face by the direction's largest component, divides the other two by it to get
// face coordinates from -1 to 1, and samples there; a zero direction or an unreadable face gives
// zeros.
RGBAFloat sampleCubeDirection(const CubeImageAccessor& p_cube, const float* p_d) {
  const float x = p_d[0], y = p_d[1], z = p_d[2];
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  uint32_t face;
  float s, t;
  // The inverse of cubeFaceDirection: the major axis picks the face.
  if (ax >= ay && ax >= az) {
    if (ax == 0.0f) return {0, 0, 0, 0};
    face = x > 0 ? 0 : 1;
    s = x > 0 ? -z / ax : z / ax;
    t = -y / ax;
  } else if (ay >= az) {
    face = y > 0 ? 2 : 3;
    s = x / ay;
    t = y > 0 ? z / ay : -z / ay;
  } else {
    face = z > 0 ? 4 : 5;
    s = z > 0 ? x / az : -x / az;
    t = -y / az;
  }
  const ImagePixelAccessor& pixels = p_cube.faces[face + 1];
  if (!pixels.reader) return {0, 0, 0, 0};
  // Direction (2, 1, 0) gives face 0, s = 0, t = -0.5, so it samples at (0.5, 0.25).
  return pixels.sampleBilinear((s + 1.0f) * 0.5f, (t + 1.0f) * 0.5f);
}

}  // namespace orvo
