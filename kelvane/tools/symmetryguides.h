// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The symmetry guides of the paint tools in the current scene view: for a mirror the lines
// where the plane cuts the project's meshes and the plane as a translucent rectangle sized to
// the meshes, for radial symmetry a disc about the axis; filled at alpha / 2, outlined at alpha.
#pragma once

#include <cstddef>

#include "core/matrix.h"
#include "paint/brushsymmetrysettings.h"

namespace orvo {

// A zero or non-finite axis draws nothing. The mirror cuts are cached process-wide, keyed on
// the settings' hash and the project's change counter; radial mode keeps them for later.
void drawSymmetryGuides(const BrushSymmetrySettings& p_symmetry, float p_alpha);
// The mirror cuts in the cache (what the last rebuild found).
size_t symmetrySegmentCount();

// The plane through p_origin with normal p_axis (world space) in the space of a mesh placed by
// p_world (row vectors): its point and unit normal there. False for a singular matrix.
bool symmetryPlaneInMeshSpace(const matrix& p_world, const float* p_origin, const float* p_axis, float* r_origin,
                              float* r_axis);

// Where a triangle (corners of four floats) crosses the plane through p_point with normal
// p_normal: false when it does not; a corner on the plane with the opposite edge crossing
// gives the longest of the three pairs.
bool intersectTrianglePlane(const float* p_a, const float* p_b, const float* p_c, const float* p_point,
                            const float* p_normal, float* r_from, float* r_to);

}  // namespace orvo
