// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// UVSeamsMap: where a texel of the current texture project continues across a UV seam (the
// table and its links, mesh/uvseamstable.h), built from the project's linked meshes.
//
// The program keeps one shared map, rebuilt by refresh() whenever the project's linked-meshes
// hash or size changes (an edit of texture coordinates that the hash does not cover leaves it
// stale; a refresh per fill is free otherwise). Seams are found per mesh: an edge between two
// duplicated vertices (fused representative other than itself) is matched against the triangles
// around its far end's representative that run the other way over other vertices, and the two
// texture segments are sampled at two points per texel and linked both ways. Main thread only;
// the shared map has no lock.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/uvseamstable.h"

namespace orvo {

class LayerProject;
class Mesh;

class UVSeamsMap : public UVSeamsTable {
 public:
  struct Segment {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };

  // The one map of the program (empty until the first refresh with a project).
  static UVSeamsMap& shared();

  // Without a project: a map with a size becomes empty; false. With one: rebuilt when its
  // linked-meshes hash, width or height differ from the stored ones; true either way.
  bool refresh(const LayerProject* p_project);
  // What refresh does with the project's meshes: the key stored, the table sized and reset, the
  // seams of each mesh linked, the link list collected.
  void rebuild(const std::vector<Mesh*>& p_meshes, uint32_t p_width, uint32_t p_height, uint64_t p_key);
  // Adds the seams of one mesh (its fused index and vertex valence maps generated when
  // missing); false when the valence map cannot be made, the mesh then contributes nothing.
  bool linkMeshSeams(Mesh& r_mesh);
  // The seam edge from vertex a to vertex b against every triangle around b's fused
  // representative whose edge runs from b's position to a's over other vertices. Needs the
  // mesh's fused index map (one entry per vertex) and vertex valence map.
  void linkSeamEdge(const Mesh& p_mesh, uint32_t p_a, uint32_t p_b);
  // Samples both segments at trunc(2 L + 4) points (L the longest extent in texels of either
  // segment) and links the texels met at the same parameter.
  void linkUVSegments(const Segment& p_a, const Segment& p_b);
  void linkUVSegments(const Segment& p_a, const Segment& p_b, uint32_t p_samples);

  uint64_t key() const { return m_key; }

 private:
  uint64_t m_key = 0;  // the linked-meshes hash the table was built for
};

}  // namespace orvo
