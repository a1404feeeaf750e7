// Running the level chain into the full subdivision mesh.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/log.h"
#include "mesh/skinrig.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/catmullclarksubdivision.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

namespace {

// The full mesh of the deepest level: 6 indices per face, its wire indices and every stream,
// zero-filled; the level's outputs point at the streams.
SmartReference<Mesh> createOutputMesh(const MeshSubdivisionDescriptor& p_desc, SubDivLevel& r_last) {
  const uint64_t faces = r_last.numSubQuads;
  uint64_t lines = faces * 8;
  if (p_desc.wireframeMode == SUBDIVISION_WIRE_ISOLINES) {
    const uint64_t levelFaces = faces >> (2 * r_last.level);
    lines = levelFaces * 4 * (uint64_t(1) << r_last.level);
  }
  MeshDesc desc;
  desc.numIndices = uint32_t(faces * 6);
  desc.numVertices = r_last.numDstVertices;
  desc.numWireframeIndices = uint32_t(lines);
  desc.dynamic = 1;
  SmartReference<Mesh> mesh(new Mesh(desc));
  std::fill_n(mesh->indices(), desc.numIndices, 0u);
  std::fill_n(mesh->wireframeIndices(), desc.numWireframeIndices, 0u);
  auto zeroed = [&](uint32_t p_slot, uint32_t p_components) {
    std::fill_n(mesh->setVertexAttribute(p_slot, p_components), size_t(desc.numVertices) * p_components, 0.0f);
  };
  for (uint32_t slot : {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) zeroed(slot, 3);
  zeroed(MESH_ATTR_TEXCOORD0, 2);
  if (r_last.texcoords1) zeroed(MESH_ATTR_TEXCOORD1, 2);
  if (r_last.extraStream && r_last.extraComponents) zeroed(MESH_ATTR_COLOR, r_last.extraComponents);
  mesh->polyGroups.clear();

  // With a separate texture topology the positions are first staged by position vertex in the
  // tangent stream and spread over the output vertices afterwards.
  r_last.positionsOut = mesh->attribute(p_desc.separateUVTopology ? MESH_ATTR_TANGENT : MESH_ATTR_POSITION);
  r_last.texcoords0Out = r_last.texcoords1Out = r_last.extraStreamOut = nullptr;
  if (p_desc.interpolateUVs) {
    r_last.texcoords0Out = mesh->attribute(MESH_ATTR_TEXCOORD0);
    r_last.texcoords1Out = mesh->attribute(MESH_ATTR_TEXCOORD1);
    r_last.extraStreamOut = mesh->components(MESH_ATTR_COLOR) ? mesh->attribute(MESH_ATTR_COLOR) : nullptr;
  }
  return mesh;
}

// Detail thresholds: how far each edge point of the deepest level lies from its edge's
// midpoint, at the quartiles of the sorted measures.
void measureThresholds(const SubDivLevel& p_last, std::vector<float>& r_thresholds) {
  std::vector<float> measures;
  measures.reserve(p_last.numSubQuads);
  const float* p = p_last.positionsOut;
  const uint32_t* corners = p_last.cornerVertexArray();
  for (uint32_t f = 0; f < p_last.faceCount(); ++f) {
    const uint32_t s = p_last.faceStart(f), n = p_last.faceSize(f);
    for (uint32_t i = 0; i < n; ++i) {
      if (p_last.edgeNeighbours[s + i] < f) continue;
      const float* a = p + size_t(corners[s + i]) * 3;
      const float* b = p + size_t(corners[s + (i + 1) % n]) * 3;
      const float* e = p + size_t(p_last.edgeDstVertices[s + i]) * 3;
      float d2 = 0.0f;
      for (int c = 0; c < 3; ++c) {
        const float d = 0.5f * (a[c] + b[c]) - e[c];
        d2 += d * d;
      }
      // An edge with a coordinate that is not a number has no measure: it would make the
      // quartiles, and so the reduction of the whole mesh, meaningless.
      if (std::isfinite(d2)) measures.push_back(std::sqrt(d2));
    }
  }
  // The values the sorted list holds at its quartiles, without sorting all of it.
  r_thresholds.assign(1, 0.0f);
  const size_t n = measures.size();
  if (n > 3) {
    auto begin = measures.begin();
    for (size_t q = 1; q <= 3; ++q) {
      std::nth_element(begin, measures.begin() + q * (n / 4), measures.end());
      begin = measures.begin() + q * (n / 4);
      r_thresholds.push_back(*begin);
    }
  }
}

// Spreads the staged positions over the output vertices and answers, per output vertex, the
// first output vertex of its position vertex.
void mapOutputVertices(const MeshSubdivisionDescriptor& p_desc, const SubDivLevel& p_last, Mesh& r_mesh,
                       std::vector<uint32_t>& r_fused) {
  const uint32_t vertices = r_mesh.numVertices();
  r_fused.resize(vertices);
  for (uint32_t i = 0; i < vertices; ++i) r_fused[i] = i;
  const bool separate = p_desc.separateUVTopology && !p_last.uvSubQuads.empty();
  if (!separate) return;
  std::vector<uint32_t> positionVertex(vertices);
  for (uint32_t i = 0; i < vertices; ++i) positionVertex[i] = i;
  const size_t corners = size_t(p_last.numSubQuads) * 4;
  for (size_t c = 0; c < corners; ++c) positionVertex[p_last.uvSubQuads[c]] = p_last.subQuads[c];
  float* positions = r_mesh.attribute(MESH_ATTR_POSITION);
  float* staged = r_mesh.attribute(MESH_ATTR_TANGENT);
  std::vector<uint32_t> firstOutput(vertices, UINT32_MAX);
  for (uint32_t i = 0; i < vertices; ++i) {
    const uint32_t v = positionVertex[i];
    std::memcpy(positions + size_t(i) * 3, staged + size_t(v) * 3, 12);
    if (firstOutput[v] == UINT32_MAX) firstOutput[v] = i;
    r_fused[i] = firstOutput[v];
  }
  std::fill_n(staged, size_t(vertices) * 3, 0.0f);  // the tangents are generated later
}

// The auxiliary rig of a skinned mesh: level 0's weights spread over the subdivided vertices,
// its rest pose the full mesh as generated.
void buildSkinRig(MeshSubdivisionDescriptor& r_desc, AdaptiveMesh& r_adaptive) {
  uint32_t clusters = 0;
  const SkinRig* skeleton = MeshSubdivision::ownerSkeleton(r_desc, clusters);
  Mesh& full = *r_desc.fullSubdivisionMesh;
  if (skeleton && clusters == r_adaptive.baseInputLevel->numClusters) {
    const uint32_t vertices = full.numVertices();
    std::vector<float> weights(size_t(clusters) * vertices, 0.0f);
    if (r_adaptive.interpolateClusterWeights(r_desc, weights.data()))
      r_desc.skinRig = createAuxSkinRig(weights.data(), vertices, clusters);
  }
  if (!r_desc.skinRig) {
    logWarning("SubDivLevel::processSubdivLevels - no skinning rig created");
    return;
  }
  PosedSkinRig& rig = *r_desc.skinRig;
  const size_t floats = size_t(full.numVertices()) * 3;
  const std::pair<uint32_t, std::vector<float>*> streams[4] = {{MESH_ATTR_POSITION, &rig.restPositions},
                                                               {MESH_ATTR_NORMAL, &rig.restNormals},
                                                               {MESH_ATTR_TANGENT, &rig.restTangents},
                                                               {MESH_ATTR_BITANGENT, &rig.restBitangents}};
  for (const auto& [slot, rest] : streams) {
    if (full.components(slot) == 3 && rest->size() == floats) std::memcpy(rest->data(), full.attribute(slot), floats * 4);
  }
}

bool processLevels(MeshSubdivisionDescriptor& r_desc, SubDivLevelList& r_levels) {
  if (r_levels.empty() || !r_levels[0]) {
    logWarning("SubDivLevel::processSubdivLevels - no levels!");
    return false;
  }
  if (!r_desc.adaptiveMesh) r_desc.adaptiveMesh = std::make_unique<AdaptiveMesh>();
  AdaptiveMesh& adaptive = *r_desc.adaptiveMesh;
  SubDivLevel& level0 = *r_levels[0];
  SubDivLevel& last = *r_levels.back();
  const uint32_t n = uint32_t(r_levels.size());

  SmartReference<Mesh> mesh = createOutputMesh(r_desc, last);
  r_desc.fullSubdivisionMesh = mesh;

  if (r_desc.mode == SUBDIVISION_CATMULL_CLARK) {
    CatmullClarkContext context;
    for (std::unique_ptr<SubDivLevel>& level : r_levels) {
      CatmullClarkSubdivision::subdivPolygons(context, r_desc, *level);
      if (r_desc.interpolateUVs) level->fixUVSeamMidpoints();
    }
    measureThresholds(last, adaptive.reductionThresholds);
  } else {
    adaptive.reductionThresholds.assign(1, 0.0f);
  }

  const uint64_t scale = uint64_t(1) << (2 * (n - 1));
  uint32_t indexStart = 0, lineStart = 0;
  for (size_t m = 0; m < r_desc.subMeshRanges.size(); ++m) {
    const uint64_t c = (m < level0.materialSubQuadCount.size() ? level0.materialSubQuadCount[m] : 0) * scale;
    r_desc.subMeshRanges[m] = {indexStart, uint32_t(6 * c), lineStart, uint32_t(8 * c)};
    indexStart += uint32_t(6 * c);
    lineStart += uint32_t(8 * c);
  }
  r_desc.levelSubMeshRanges = r_desc.subMeshRanges;

  std::vector<uint32_t> faceCounts;
  faceCounts.push_back(level0.faceCount());
  for (std::unique_ptr<SubDivLevel>& level : r_levels) faceCounts.push_back(level->numSubQuads);

  std::vector<uint32_t> fused;
  mapOutputVertices(r_desc, last, *mesh, fused);

  if (!adaptive.setupSurfaceGrids(r_desc, r_levels, fused.data())) {
    logWarning("SubDivLevel::processSubdivLevels - !setupSurfaceGrids");
    adaptive.clear(false, false);
    last.positionsOut = last.texcoords0Out = last.texcoords1Out = last.extraStreamOut = nullptr;
    r_desc.fullSubdivisionMesh = nullptr;
    return false;
  }
  adaptive.levelInfo = std::move(faceCounts);
  adaptive.generateFullIndices(r_desc, mesh->indices(), mesh->wireframeIndices(), mesh->numIndices(),
                               mesh->numWireframeIndices(), mesh->polyGroups);
  adaptive.baseInputLevel = std::move(r_levels[0]);
  if (!r_desc.affectedVertices.empty()) {
    std::vector<uint32_t> affected;
    adaptive.findAffectedSurfaces(r_desc.affectedVertices, affected);
    for (uint32_t i : affected) {
      AdaptiveSurface& s = adaptive.surfaces[i];
      s.adaptive = 0;
      if (!s.hasGrid()) {
        if (AdaptiveSurface* first = adaptive.subQuadSurface(s, 0)) first->adaptive = 0;
      }
    }
  }
  if (r_desc.mode != SUBDIVISION_CATMULL_CLARK) {
    adaptive.generateNormalsTangentsRegular(r_desc);
  } else {
    adaptive.generateNormalsTangentsCatmullClark(r_desc);
  }
  if (!adaptive.baseInputLevel->clusterWeights.empty()) buildSkinRig(r_desc, adaptive);

  Mesh& result = *r_desc.fullSubdivisionMesh;
  result.setDynamic(r_desc.baseMesh && r_desc.baseMesh->isDynamic());
  // The mesh owns the streams the deepest level wrote.
  last.positionsOut = last.texcoords0Out = last.texcoords1Out = last.extraStreamOut = nullptr;
  return true;
}

}  // namespace

bool SubDivLevel::processSubdivLevels(MeshSubdivisionDescriptor& r_desc, SubDivLevelList& r_levels) {
  try {
    return processLevels(r_desc, r_levels);
  } catch (const std::bad_alloc&) {
    logWarning("SubDivLevel::processSubdivLevels - not enough memory for level %i", int(r_levels.size()));
  } catch (const std::length_error&) {
    logWarning("SubDivLevel::processSubdivLevels - level %i is too large", int(r_levels.size()));
  }
  // Nothing half-built stays behind: the levels, the grids and the output mesh go.
  if (r_desc.adaptiveMesh) r_desc.adaptiveMesh->clear(false, false);
  r_desc.fullSubdivisionMesh = nullptr;
  r_desc.skinRig.reset();
  for (std::unique_ptr<SubDivLevel>& level : r_levels) {
    if (level) level->positionsOut = level->texcoords0Out = level->texcoords1Out = level->extraStreamOut = nullptr;
  }
  r_levels.clear();
  return false;
}

}  // namespace orvo
