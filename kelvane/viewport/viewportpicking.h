// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The geometry of a viewport pick after the object-ID buffer named the triangle: the fallback
// hit for a pixel whose exact ray just misses its triangle, and the surface values at a hit.
#pragma once

#include <cstdint>

namespace orvo {

class SubMeshSceneObject;

// The hit a ray that missed the triangle a, b, c is given: the point where the ray meets the
// triangle's plane (the ray origin when it runs parallel, |n . d| <= 1e-6) is moved to the
// nearest point of the nearest edge; that edge's two corners get 1 - t and t, the third 0, each
// pulled just inside as w x 0.9999 + 3.3333e-5; r_distance = |plane point - origin|. False (and
// nothing written) for a triangle of no area (|n|^2 < 1e-9).
bool refineTriangleHit(const float (&p_a)[3], const float (&p_b)[3], const float (&p_c)[3], const float (&p_origin)[3],
                       const float (&p_direction)[3], float (&r_weights)[3], float& r_distance);

// The surface at barycentric weights of a triangle (numbered in the whole mesh) of a sub-mesh:
// the interpolated first texture coordinate (0, 0 without texture coordinates) and the world
// position (w = 1). False when the sub-mesh has no mesh or the triangle is not in it.
bool getSurfaceData(SubMeshSceneObject& r_subMesh, uint32_t p_triangle, const float (&p_weights)[3], float (&r_uv)[2],
                    float (&r_position)[4]);

}  // namespace orvo
