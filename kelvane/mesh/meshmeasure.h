// Measurements of one mesh, per-axis scaling and the square plane mesh.
//
// Each function takes the mesh as a shared reference and releases it before returning.
#pragma once

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

// The box of the positions of every vertex an index names (of every vertex without indices);
// indices not below the vertex count are skipped. False (outputs untouched) without vertices or
// without positions of exactly 3 components.
bool computeMeshBounds(SmartReference<Mesh> p_mesh, float r_min[3], float r_max[3]);

// The rectangle (u, v, 0) of the first texture coordinates of every index entry (every vertex
// without indices), leaving out outliers farther than 100 from the origin. True when fewer than
// 10 % of the visits were outliers; false also without vertices or texture coordinates.
bool computeTexCoordBounds(SmartReference<Mesh> p_mesh, float r_min[3], float r_max[3]);

struct TexCoordAreaRatio {
  double ratio = -1.0;  // texture area (capped at the unit square) per surface area
  double area = 0.0;    // twice the summed texture area of the counted triangles
};
// Triangles with a degenerate texture mapping do not count; (-1, 0) when it cannot be computed.
TexCoordAreaRatio computeTexCoordAreaRatio(SmartReference<Mesh> p_mesh);

// Scales positions by (sx, sy, sz); with unequal factors tangents, bitangents and normals are
// transformed as normals and renormalised. False when the mesh is missing or every factor is 1.
bool scaleMesh(SmartReference<Mesh> p_mesh, float p_sx, float p_sy, float p_sz);
bool scaleMeshUniform(SmartReference<Mesh> p_mesh, float p_scale);

// A square of edge p_size in the y = 0 plane facing +y: 4 vertices, 2 triangles, 4 wireframe edges.
SmartReference<Mesh> createPlaneMesh(float p_size);

}  // namespace orvo
