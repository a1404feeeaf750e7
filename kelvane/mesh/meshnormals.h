// Filling and repairing per-vertex directions of a mesh in place: vertex normals from the
// triangles, smooth normals shared across texture seams, the smooth cage normals of the baker
// (slot 7) and the clean-up of non-finite or zero tangent frames.
//
// Each takes the mesh as a shared reference and releases it when done. Positions of fewer than
// 3 components and normals of fewer than 3 count as absent.
#pragma once

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

// Slot 4 from the unweighted average of the face normals around each vertex; (0, 1, 0) where
// it vanishes. False without positions.
bool computeVertexNormals(SmartReference<Mesh> p_mesh);
// Slot 4 averaged per position through the fused index map, quads (polygon groups of 2
// triangles) by the cross product of their diagonals. Needs 3-component normals.
bool computeFusedNormals(SmartReference<Mesh> p_mesh);
// Slot 7: angle-weighted face normals averaged per position, reflected to the side of each
// vertex's own normal. False without positions or normals.
bool computeSmoothCageNormals(SmartReference<Mesh> p_mesh);
// Non-finite components become 0 and zero vectors the slot's axis: tangent (1, 0, 0),
// bitangent (0, 1, 0), normal (0, 0, 1). Only slot 4 with p_normalsOnly.
bool sanitizeTangentFrame(SmartReference<Mesh> p_mesh, bool p_normalsOnly);
// Every non-finite (NaN or infinite) component of every slot becomes 0; a tangent, bitangent or
// normal left all zero by that becomes the slot's axis as above. Finite values, and vectors that
// were zero already, keep their bits. For meshes read from files that nothing checked; returns
// the number of components replaced.
uint64_t repairNonFiniteAttributes(Mesh& r_mesh);

}  // namespace orvo
