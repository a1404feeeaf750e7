// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Footprint reach: where on a triangle laid out in texture space a splot of the paint stroke pass
// can take paint, worked out on the CPU so that the pass draws each batch under a scissor of the
// texels it can reach instead of over the whole target.
//
// The paint stage takes a splot's footprint point q from the texel's world position: q.xy =
// post x (combined x world) and the depth combined x world .z for surface footprints, or, for
// screen-aligned ones, the point divided by w first (in front of the eye only, no depth test).
// A compensation lookup then moves q.xy; the texel is painted only while the moved point is within
// the unit square. These functions bound that set exactly up to a small margin for the float work
// of the shader stages: a box they return holds every texel the pass can paint, never fewer.
// They do not bound what the stencil, the tip texture or the falloff take away again.
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

namespace orvo::LayerPainter {

// The footprint points (before the lookup moves them) that can take paint: [x0, x1] x [y0, y1],
// the unit square at least.
struct FootprintReach {
  float x0 = -1.0f, x1 = 1.0f, y0 = -1.0f, y1 = 1.0f;
};

// One splot as the stroke pass takes it: world into brush space (combined, placement x brush),
// brush space into the footprint (post), and the reach of its lookup.
struct BatchFootprint {
  matrix combined = matrix::identity(), post = matrix::identity();
  FootprintReach reach;
};

// A little beyond the footprint's reach, for the float work of the shader stages.
constexpr float kFootprintMargin = 1.001f;

// The UV box (u0, v0, u1, v1) of the part of one triangle (world corners with w = 1, their
// texture coordinates) that a surface footprint can paint; false when it paints none of it.
bool planarTriangleBox(const BatchFootprint& p_footprint, const Vector4 p_world[3], const float* const p_uv[3],
                       float r_box[4]);
// The same for a screen-aligned footprint (the divide by w).
bool screenTriangleBox(const BatchFootprint& p_footprint, const Vector4 p_world[3], const float* const p_uv[3],
                       float r_box[4]);

// The reach of a compensation lookup of p_size x p_size texels (four floats each, red and green
// the move of the footprint point; rows bottom up, as a read-back gives them). The paint stage
// samples it at saturate(q * 0.5 + 0.5), so points beyond the square read its outermost texels,
// and a move there can bring such a point back into the square. False for a border move that is
// not finite (the reach is then unknown).
bool lookupBorderReach(const float* p_texels, int32_t p_size, FootprintReach& r_reach);

}  // namespace orvo::LayerPainter
