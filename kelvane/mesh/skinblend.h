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
//
// The subdivision driver poses the used vertices of a subdivided mesh into its displayed mesh
// through the same pass, with a destination index per vertex.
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
  // Optional: per vertex its index in the output arrays, kNoDestination to skip it; without it
  // vertex v writes entry v.
  const uint32_t* destinations = nullptr;
  uint32_t destinationCount = 0;  // entries of the output arrays (with destinations)
  // A vertex without links, or whose links all weigh 0, keeps its source position times the
  // scale and its directions as they are in the output (instead of zero vectors at the origin).
  bool keepUnlinked = false;
};

constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

void runSkinBlendPass(const SkinBlendPass& p_pass);

}  // namespace orvo
