// Rebuilding the vertex set of a mesh: one vertex per triangle corner, merging identical
// vertices, and separating vertices shared by mirrored texture islands.
//
// Each takes the mesh as a shared reference, consumes it and returns a new mesh (the split
// returns its input when there are no texture coordinates); a missing input gives a missing
// result. The results keep the input's index counts, dynamic flag and polygon groups, and every
// attribute slot with its component count.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

// Vertex j of the result is the vertex at triangle index j; indices become 0, 1, 2, ...;
// wireframe indices point at the last triangle corner that used their vertex (0 for none).
SmartReference<Mesh> expandMeshVertices(SmartReference<Mesh> p_mesh);

// One vertex per distinct set of attribute bytes (slots whose bit 1 << slot is set in
// p_ignoreMask are not compared; 0.0 and -0.0 differ), numbered in order of first appearance,
// each copied whole (ignored slots included) from its first source vertex.
SmartReference<Mesh> weldMeshVertices(SmartReference<Mesh> p_mesh, uint32_t p_ignoreMask);

// Corners whose triangle winds the other way in texture space than the first triangle to use
// their position and texture coordinate get vertices of their own with negated bitangents;
// the result is welded again.
SmartReference<Mesh> splitMirroredVertices(SmartReference<Mesh> p_mesh);

}  // namespace orvo
