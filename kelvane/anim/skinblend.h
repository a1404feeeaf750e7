// The per-vertex pass of linear blend skinning, apart from the deformer's bookkeeping.
//
// Each vertex blends the 4x3 parts of its links' cluster matrices by weight, transforms its
// position by the blend and scales it (by the set's scale over the weight sum, or the plain
// scale for a single full link), and writes the blend's 3x3 part applied to its rest normal,
// tangent and bitangent, renormalised; a blend without length gives zero vectors. A link map
// that runs past its link count, or links to missing clusters, move nothing (they are refused
// when the data is read; the pass never reads past its arrays).
//
// On x86-64 the pass keeps the four matrix columns in SSE registers and normalises the three
// directions with one square root and one division; elsewhere it runs the same arithmetic in
// scalar code.
#pragma once

#include <cstdint>

#include "core/matrix.h"

namespace orvo {

struct SkinBlendPass {
  const float* source = nullptr;  // positions, 3 per vertex (never the output array)
  const float* restNormals = nullptr;
  const float* restTangents = nullptr;
  const float* restBitangents = nullptr;
  const uint8_t* linkCounts = nullptr;     // per vertex
  const uint16_t* linkClusters = nullptr;  // per link
  const float* linkWeights = nullptr;      // per link
  const matrix* clusterMatrices = nullptr; // per cluster
  const uint8_t* associateForm = nullptr;  // per cluster: the weight sum becomes 1 after its link
  uint32_t clusterCount = 0;
  uint32_t vertexCount = 0;
  uint32_t linkCount = 0;
  float scale = 1.0f;
  float* positions = nullptr;
  float* normals = nullptr;
  float* tangents = nullptr;
  float* bitangents = nullptr;
};

void runSkinBlendPass(const SkinBlendPass& p_pass);

}  // namespace orvo
