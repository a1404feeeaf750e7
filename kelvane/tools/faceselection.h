// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// What the face, UV-island and mesh selection tools pick on a mesh object: triangles marked
// per mesh object, a triangle's polygon as modelled, the floods over the triangles connected
// through shared texture coordinates (a UV island) or through shared mesh edges (a mesh chunk),
// the cut to the sub-meshes of the current texture project, the polygon's outline loop, and the
// click counter that turns presses into single, double and triple clicks.
//
// A triangle's index is its first index position divided by 3, in the mesh object's current
// mesh. Nothing here draws or touches the project's selection. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/smartreference.h"
#include "core/vector.h"
#include "mesh/mesh.h"

namespace orvo {

class MeshSceneObject;
class SubMeshSceneObject;

// Marked triangles per mesh object (by address, not owned), each set in ascending order.
using MarkedTriangles = std::map<MeshSceneObject*, std::set<uint32_t>>;

struct PolygonRange {
  uint32_t firstTriangle = 0;
  uint32_t count = 1;
};

// The polygon ranges of the object's displayed mesh: its subdivision's when that has any, else
// the mesh's own (empty: every triangle is its own polygon).
const std::vector<PolyGroup>& polygonRangesOf(const MeshSceneObject& p_object);
// The range holding triangle t (first / 3 <= t < first / 3 + count), else t alone.
PolygonRange findPolygon(const std::vector<PolyGroup>& p_ranges, uint32_t p_triangle);

// Marks the triangles connected to p_seed into r_marked (the seed included, unless it is
// already marked: then nothing happens). By texture coordinates a neighbour is connected when
// at least two of its texture coordinates equal one of the current triangle's (|du| + |dv| <
// 0.001), so the flood stops at UV seams; otherwise every edge neighbour is connected. Each
// neighbour is examined a bounded number of times; a triangle whose neighbours or corners
// cannot be read stops the flood there only.
void floodSelectTriangles(const SmartReference<Mesh>& p_mesh, uint32_t p_seed, bool p_byTextureCoordinates,
                          std::set<uint32_t>& r_marked);

// Keeps, per mesh object, only the marked triangles inside the index ranges of the given
// sub-meshes (the current project's); every mesh object of those sub-meshes gets an entry,
// empty or not. No sub-meshes: nothing stays marked.
MarkedTriangles restrictToSubMeshes(const MarkedTriangles& p_marked,
                                    const std::vector<SmartReference<SubMeshSceneObject>>& p_subMeshes);

// The outline of triangle t's polygon on the object: positions (x, y, z, 1) in object space, or
// texture coordinates (u, v, 0, 0). On a subdivided object the polygon is the base mesh's
// polygon the displayed triangle came from (a triangle without origin logs a warning and keeps
// the displayed mesh's). Empty when the polygon's triangles do not chain into a loop.
std::vector<Vector4> polygonOutline(MeshSceneObject& p_object, uint32_t p_triangle, bool p_textureSpace);

// Presses within 0.4 s of the previous one count as a double click, within 0.4 s of the last
// double click as a triple click. Times are seconds of the GUI clock, each the press's own time
// (ToolInput::time, currentPressTime), so that a slow pass between two presses neither splits
// nor makes a double click.
class ClickCounter {
 public:
  static constexpr double kInterval = 0.4;
  enum Level { SINGLE = 1, DOUBLE = 2, TRIPLE = 3 };

  // The level of a press at p_now (seconds); remembers the press.
  Level press(double p_now);

  // Long before any press, so that the first one is a single click however early it comes.
  double lastClick = -1.0e9;
  double lastDoubleClick = -1.0e9;
};

}  // namespace orvo
