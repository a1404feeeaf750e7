// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SkinRig: the per-vertex half of linear blend skinning, as geometry code reads it.
//
// A rig binds every vertex to up to kMaxLinksPerVertex clusters through a vertex-major link map
// (links per vertex, then cluster and weight per link) and keeps the rest pose the clusters'
// skinning matrices move: positions, normals, tangents and bitangents, 3 floats per vertex. The
// animation library's skeleton deformer is such a rig and fills it from imported skins; the
// subdivision makes its own over the subdivided vertices (PosedSkinRig, with a copy of the
// deformer's cluster poses) and poses them through it. The record does not check itself:
// readers compare the array sizes with the counts before use.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix.h"

namespace orvo {

struct SkinRig {
  static constexpr uint32_t kMaxLinksPerVertex = 255;

  uint32_t vertexCount = 0;
  uint32_t linkCount = 0;
  // A rig whose single cluster moves every vertex with weight 1: it keeps no per-vertex data.
  bool rigid = false;
  int32_t tan = -2;  // carried with the rig, not used by skinning
  std::vector<uint8_t> linkCounts;     // per vertex
  std::vector<uint16_t> linkClusters;  // per link
  std::vector<float> linkWeights;      // per link
  std::vector<float> restPositions;    // 3 per vertex
  std::vector<float> restNormals;
  std::vector<float> restTangents;
  std::vector<float> restBitangents;

  // Vertex count n and four zeroed rest arrays of n x 3 floats.
  void allocateVertexArrays(uint32_t p_count) {
    vertexCount = p_count;
    for (std::vector<float>* rest : {&restPositions, &restNormals, &restTangents, &restBitangents})
      rest->assign(size_t(p_count) * 3, 0.0f);
  }
};

// One cluster as posing leaves it: its skinning matrix and its form (1: associate form).
struct SkinClusterPose {
  matrix skinningMatrix = matrix::identity();
  int32_t linkMode = 0;
};

// A rig with its clusters' poses.
struct PosedSkinRig : SkinRig {
  std::vector<SkinClusterPose> clusters;
  uint32_t clusterCount() const { return uint32_t(clusters.size()); }
};

}  // namespace orvo
