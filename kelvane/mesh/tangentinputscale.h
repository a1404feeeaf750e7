// Positions for the tangent generators of meshes whose coordinates come near the float range.
//
// Every tangent convention depends only on the directions of a triangle's edges, so positions
// scaled by a power of two give the same frames to the bit, as long as no difference, product
// or squared length on the way leaves the float range. Products of two edges and their squared
// lengths do leave it for coordinates past about 2^31 (and the edges themselves for coordinates
// near 3.4e38), which turned such frames into NaN. Meshes with a coordinate of 2^29 or more are
// therefore read through a copy scaled so that every coordinate stays below 2^29; others are read
// in place. Values that are not finite stay as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "mesh/mesh.h"

namespace orvo {

// True and r_scaled filled (3 floats a vertex) when p_mesh's positions need the scaled copy.
inline bool scaledTangentPositions(const Mesh& p_mesh, std::unique_ptr<float[]>& r_scaled) {
  constexpr int kLimitExponent = 29;
  const uint32_t stride = p_mesh.components(MESH_ATTR_POSITION), vertices = p_mesh.numVertices();
  const float* positions = p_mesh.attribute(MESH_ATTR_POSITION);
  if (!positions || stride < 3) return false;
  float largest = 0.0f;
  for (uint32_t v = 0; v < vertices; ++v) {
    for (int a = 0; a < 3; ++a) {
      const float c = std::fabs(positions[size_t(stride) * v + a]);
      if (c < std::numeric_limits<float>::infinity()) largest = std::max(largest, c);
    }
  }
  if (!(largest >= std::ldexp(1.0f, kLimitExponent))) return false;
  // largest lies in [2^e, 2^(e+1)): scaled by 2^(limit - 1 - e) it lies in [2^(limit-1), 2^limit).
  const int shift = kLimitExponent - 1 - std::ilogb(largest);
  r_scaled.reset(new float[3 * size_t(vertices)]);
  for (uint32_t v = 0; v < vertices; ++v) {
    for (int a = 0; a < 3; ++a) r_scaled[3 * size_t(v) + a] = std::ldexp(positions[size_t(stride) * v + a], shift);
  }
  return true;
}

}  // namespace orvo
