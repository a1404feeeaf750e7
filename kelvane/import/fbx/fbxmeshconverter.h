// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// FBXMeshConverter: the mesh of one FBX node as the program's indexed triangle mesh.
//
// Polygon corners are welded into render vertices by a 76-byte key (position, control point,
// normal, two texture-coordinate sets, colour, set count) through the shared weld table;
// polygons are triangulated (quads along the shorter diagonal, larger polygons as fans, with a
// polygon group each), edges become the wireframe, and triangles are grouped into one section
// per material index, sorted by index. Normals, up to two UV sets and the first layer's colours
// are read from the layer elements; a mesh with a skin or blend-shape deformer also gets the
// map from each render vertex back to its control point.
//
// Damaged geometry never crashes the conversion: a corner naming a control point that does not
// exist takes the zero position (one warning per mesh), one- and two-corner polygons are
// skipped, and layer values that cannot be read keep their preset (zero normal and UV, white).
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class FBXScene;
class SharedBufferData;

class FBXMeshConverter {
 public:
  // Converts the geometry of node record p_node (its attribute must be a mesh) into r_data
  // (sections, flags, radii, maps) and returns the mesh, or null when the node has none.
  // p_nodeGlobalScale is the largest scale component of the node's global transform.
  static SmartReference<Mesh> loadAndIndexMeshData(SharedBufferData& r_data, const FBXScene& p_scene, uint32_t p_node,
                                                   double p_nodeGlobalScale, bool p_importMaterials);
};

}  // namespace orvo
