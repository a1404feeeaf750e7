// The level chain: building it from the base mesh and running it into the full mesh.
#include "mesh/subdivision/subdivlevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/log.h"
#include "core/systemmemory.h"
#include "mesh/skinrig.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/catmullclarksubdivision.h"
#include "mesh/subdivision/meshsubdivision.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivisionowner.h"

namespace orvo {

namespace {

constexpr uint64_t kIndexLimit = 0xffffffffull;

// Refuses a chain whose deepest mesh would need more indices or vertices than 32-bit indices
// address. Every count is taken in 64 bits from level 0's tables: each level has four faces
// per face above and at most vertices + faces + corners vertices below.
bool chainFits(const SubDivLevel& p_level0, uint32_t p_levels) {
  uint64_t faces = p_level0.numSubQuads;
  uint64_t vertices = p_level0.numDstVertices;
  for (uint32_t k = 1; k < p_levels && faces <= kIndexLimit; ++k) {
    vertices += faces * 5;
    faces *= 4;
  }
  const uint64_t lines = faces * 8;
  if (faces * 6 > kIndexLimit || lines > kIndexLimit || vertices > kIndexLimit) {
    logWarning("SubDivLevel::setupSubdivLevels - level %i needs %llu faces and up to %llu vertices, more than 32-bit indices address",
               int(p_levels), static_cast<unsigned long long>(faces), static_cast<unsigned long long>(vertices));
    return false;
  }
  return true;
}

// Bytes a face of the full subdivision mesh costs while a mesh object is subdivided, measured
// on the whole step: the level chain, the full mesh with its frames (MikkTSpace's working copy
// included), the adaptive surfaces, the displayed mesh and its buffers.
constexpr uint64_t kBytesPerFinalFace = 768;

// Refuses a chain whose full mesh needs more memory than the process can still take: the
// system hands out address space freely and ends the process when the pages run out, so a
// failed allocation cannot be relied on to stop a level that is too deep.
bool chainFitsMemory(const SubDivLevel& p_level0, uint32_t p_levels) {
  uint64_t faces = p_level0.numSubQuads;
  for (uint32_t k = 1; k < p_levels && faces <= kIndexLimit; ++k) faces *= 4;
  const uint64_t needed = faces * kBytesPerFinalFace, available = availableProcessMemory();
  if (needed <= available) return true;
  logWarning("SubDivLevel::setupSubdivLevels - not enough memory for level %i: it needs about %llu MB, %llu MB are available",
             int(p_levels), static_cast<unsigned long long>(needed >> 20),
             static_cast<unsigned long long>(available >> 20));
  return false;
}

void allocateOutputs(SubDivLevel& r_level, const SubDivLevel& p_level0, const MeshSubdivisionDescriptor& p_desc) {
  const size_t count = r_level.numDstVertices;
  r_level.ownPositionsOut.assign(count * 3, 0.0f);
  r_level.positionsOut = r_level.ownPositionsOut.data();
  r_level.texcoords0Out = r_level.texcoords1Out = r_level.extraStreamOut = nullptr;
  if (!p_desc.interpolateUVs) return;
  r_level.ownTexcoords0Out.assign(count * 2, 0.0f);
  r_level.texcoords0Out = r_level.ownTexcoords0Out.data();
  if (p_level0.texcoords1) {
    r_level.ownTexcoords1Out.assign(count * 2, 0.0f);
    r_level.texcoords1Out = r_level.ownTexcoords1Out.data();
  }
  if (p_level0.extraStream) {
    r_level.ownExtraStreamOut.assign(count * p_level0.extraComponents, 0.0f);
    r_level.extraStreamOut = r_level.ownExtraStreamOut.data();
  }
}

// The owner's skeleton deformer when it skins the base mesh per vertex; with it, the vertices
// its blend shapes move become the affected vertices. Null (skinning off) otherwise.
const SkinRig* skinOfLevels(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh, uint32_t& r_clusterCount) {
  r_desc.affectedVertices.clear();
  const SkinRig* skeleton = MeshSubdivision::ownerSkeleton(r_desc, r_clusterCount);
  if (!skeleton || skeleton->rigid || r_clusterCount == 0) return nullptr;
  // The bind pose stands in for the mesh's positions: it must describe the same vertices.
  if (skeleton->vertexCount != p_mesh.numVertices() || skeleton->restPositions.size() != size_t(p_mesh.numVertices()) * 3 ||
      skeleton->linkCounts.size() != skeleton->vertexCount) {
    logWarning("SubDivLevel::setupSubdivLevels - the skin has %i vertices, the mesh %i: not skinned",
               int(skeleton->vertexCount), int(p_mesh.numVertices()));
    return nullptr;
  }
  r_desc.owner->blendShapeVertices(r_desc.affectedVertices);
  return skeleton;
}

// True when the base mesh holds the skin's rest positions with only blend-shape vertices moved:
// the blend-shape deformer writes its result there, unskinned, while the mesh is subdivided.
// A base mesh that the skin posed (subdivision just switched on, a clip without shapes) differs
// from the rest positions at other vertices too.
bool baseHoldsShapedRest(const Mesh& p_mesh, const SkinRig& p_skin, const std::vector<uint32_t>& p_shaped) {
  const float* base = p_mesh.attribute(MESH_ATTR_POSITION);
  if (p_shaped.empty() || !base || p_mesh.components(MESH_ATTR_POSITION) != 3) return false;
  const float* rest = p_skin.restPositions.data();
  size_t next = 0;
  for (uint32_t v = 0; v < p_mesh.numVertices(); ++v) {
    while (next < p_shaped.size() && p_shaped[next] < v) ++next;
    if (next < p_shaped.size() && p_shaped[next] == v) continue;
    if (std::memcmp(base + size_t(v) * 3, rest + size_t(v) * 3, 3 * sizeof(float)) != 0) return false;
  }
  return true;
}

// Dense skin weights of level 0 and the clusters that touch each polygon.
void takeSkinWeights(SubDivLevel& r_level0, const SkinRig& p_skin, uint32_t p_clusterCount) {
  r_level0.numClusters = p_clusterCount;
  r_level0.clusterWeights.assign(size_t(r_level0.numClusters) * p_skin.vertexCount, 0.0f);
  std::vector<uint32_t> offsets(p_skin.vertexCount, 0);
  MeshSubdivision::getVertexClusterWeights(p_skin, p_clusterCount, r_level0.clusterWeights.data(), offsets.data());
  // Clusters are listed per vertex; a link map that does not add up lists none.
  uint64_t links = 0;
  for (uint8_t n : p_skin.linkCounts) links += n;
  if (links <= p_skin.linkClusters.size())
    SubDivLevel::getVertexClusterWeights(r_level0, p_skin.linkCounts.data(), p_skin.linkClusters.data(), offsets.data());
}

bool buildLevels(MeshSubdivisionDescriptor& r_desc, SubDivLevelList& r_levels) {
  const uint32_t requested = r_desc.requestedLevel;
  if (requested == 0) {
    logWarning("SubDivLevel::setupSubdivLevels - requested subdiv level == 0");
    return false;
  }
  if (!r_desc.baseMesh) {
    logWarning("SubDivLevel::setupSubdivLevels - no base mesh");
    return false;
  }
  Mesh& mesh = *r_desc.baseMesh;
  uint32_t skinClusters = 0;
  const SkinRig* skin = mesh.isDynamic() ? skinOfLevels(r_desc, mesh, skinClusters) : nullptr;
  if (!r_desc.adaptiveMesh) r_desc.adaptiveMesh = std::make_unique<AdaptiveMesh>();
  AdaptiveMesh& adaptive = *r_desc.adaptiveMesh;

  r_levels.clear();
  if (adaptive.baseInputLevel) {
    std::unique_ptr<SubDivLevel> level0 = std::move(adaptive.baseInputLevel);
    level0->positions = mesh.attribute(MESH_ATTR_POSITION);
    if (r_desc.separateUVTopology) {
      level0->texcoords0 = mesh.components(MESH_ATTR_TEXCOORD0) == 2 ? mesh.attribute(MESH_ATTR_TEXCOORD0) : nullptr;
      level0->texcoords1 = mesh.components(MESH_ATTR_TEXCOORD1) == 2 ? mesh.attribute(MESH_ATTR_TEXCOORD1) : nullptr;
      level0->extraStream = level0->extraComponents ? mesh.attribute(MESH_ATTR_COLOR) : nullptr;
    }
    r_levels.push_back(std::move(level0));
  } else {
    auto level0 = std::make_unique<SubDivLevel>();
    if (!level0->setupInput(r_desc, r_desc.baseMesh, r_desc.polygonMaterials)) {
      logInfo("SubDivLevel::setupSubdivLevels - !setupInput");
      return false;
    }
    if (skin) takeSkinWeights(*level0, *skin, skinClusters);
    r_levels.push_back(std::move(level0));
  }
  SubDivLevel& level0 = *r_levels[0];
  // A skinned mesh is subdivided in its bind pose, with its blend shapes when the base mesh holds
  // them: the posed subdivided mesh starts from the shaped rest positions.
  if (skin && !baseHoldsShapedRest(mesh, *skin, r_desc.affectedVertices)) level0.positions = skin->restPositions.data();
  bool ok = chainFits(level0, requested) && chainFitsMemory(level0, requested);
  for (uint32_t k = 1; ok && k < requested; ++k) {
    r_levels.push_back(std::make_unique<SubDivLevel>());
    r_levels.back()->level = k;
  }
  for (uint32_t j = 0; ok && j + 1 < requested; ++j) {
    allocateOutputs(*r_levels[j], level0, r_desc);
    if (!SubDivLevel::setupNextIntermediateLayer(r_desc, level0, *r_levels[j], *r_levels[j + 1])) {
      logWarning("SubDivLevel::setupSubdivLevels - !setupNextIntermediateLayer %i of %i", int(j), int(requested));
      ok = false;
    }
  }
  if (!ok) {
    adaptive.baseInputLevel = std::move(r_levels[0]);
    r_levels.clear();
    return false;
  }
  adaptive.baseInputLevel.reset();
  return true;
}

}  // namespace

bool SubDivLevel::setupSubdivLevels(MeshSubdivisionDescriptor& r_desc, SubDivLevelList& r_levels) {
  // A deep level of a large mesh can need more memory than there is: that level is refused and
  // the caller keeps what it shows.
  try {
    return buildLevels(r_desc, r_levels);
  } catch (const std::bad_alloc&) {
    logWarning("SubDivLevel::setupSubdivLevels - not enough memory for level %i", int(r_desc.requestedLevel));
  } catch (const std::length_error&) {
    logWarning("SubDivLevel::setupSubdivLevels - level %i is too large", int(r_desc.requestedLevel));
  }
  r_levels.clear();
  if (r_desc.adaptiveMesh) r_desc.adaptiveMesh->baseInputLevel.reset();
  return false;
}

bool SubDivLevel::setupNextIntermediateLayer(MeshSubdivisionDescriptor& r_desc, SubDivLevel& r_level0,
                                             SubDivLevel& r_above, SubDivLevel& r_below) {
  SubDivLevel& b = r_below;
  b.positions = r_above.positionsOut;
  b.texcoords0 = r_above.texcoords0Out;
  b.texcoords1 = r_above.texcoords1Out;
  b.extraStream = r_above.extraStreamOut;
  b.extraComponents = r_above.extraStreamOut ? r_above.extraComponents : 0;
  b.quads = r_above.subQuads.data();
  b.uvQuads = r_above.uvSubQuads.empty() ? nullptr : r_above.uvSubQuads.data();
  b.quadOrigins = r_above.subQuadOrigins.empty() ? nullptr : r_above.subQuadOrigins.data();
  b.numVertices = r_above.numDstVertices;
  b.numQuads = r_above.numSubQuads;
  b.numClusters = r_above.numClusters;
  b.sharpenCorners = r_above.sharpenCorners;
  b.markUVCorners = r_above.markUVCorners;

  b.edgeDstVertices.assign(size_t(b.numQuads) * 4, 0);
  b.cornerWeights.assign(b.numVertices, 0.0f);
  if (b.uvQuads) {
    b.uvEdgeDstVertices.assign(size_t(b.numQuads) * 4, 0);
    b.uvCornerWeights.assign(b.numVertices, 0.0f);
    b.uvEdgeNeighbours = r_above.uvSubQuadNeighbours.empty() ? nullptr : r_above.uvSubQuadNeighbours.data();
    b.numUVCorners = r_above.nextNumUVCorners;
    b.numUVInnerHalfEdges = r_above.nextNumUVInnerHalfEdges;
    b.numUVBorderHalfEdges = r_above.nextNumUVBorderHalfEdges;
  }
  // Vertex points keep their index on every level, so the fixed vertices of level 0 stay fixed:
  // the marked corners and the corners of hard edges kept apart.
  for (uint32_t v : r_level0.cornerVertices) {
    if (v < b.numVertices) b.cornerWeights[v] = 1.0f;
  }
  for (uint32_t v = 0; v < r_level0.numVertices && v < b.numVertices; ++v) {
    if (r_level0.cornerWeights[v] == 1.0f) b.cornerWeights[v] = 1.0f;
  }
  if (b.uvQuads) {
    for (uint32_t v : r_level0.uvCornerVertices) {
      if (v < b.numVertices) b.uvCornerWeights[v] = 1.0f;
    }
  }
  if (!b.generateValenceInfo(r_desc)) {
    logWarning("SubDivLevel::generateValenceInfo - !");
    logWarning("setupNextIntermediateLayer - !generateValenceInfo");
    return false;
  }
  b.edgeNeighbours = r_above.subQuadNeighbours.data();
  b.numCorners = r_above.nextNumCorners;
  b.numInnerHalfEdges = r_above.nextNumInnerHalfEdges;
  b.numBorderHalfEdges = r_above.nextNumBorderHalfEdges;
  if (b.uvQuads && !b.uvEdgeNeighbours) b.uvQuads = nullptr;  // no texture topology to follow
  if (!r_above.uvSeamVertices.empty() && b.uvQuads) b.findUVSeamEnds();
  if (!b.assignSharedDstVerticesAllQuads(r_desc)) {
    logWarning("setupNextIntermediateLayer - !assignSharedDstVertices");
    return false;
  }
  if (!b.getNeighboringSubQuads(r_desc, b.level + 1 >= r_desc.requestedLevel)) {
    logWarning("setupNextIntermediateLayer - !generateSubQuadIndices");
    return false;
  }
  b.isSetUp = 1;
  return true;
}

bool SubDivLevel::getVertexClusterWeights(SubDivLevel& r_level0, const uint8_t* p_influenceCounts,
                                          const uint16_t* p_influenceClusters, const uint32_t* p_offsets) {
  const uint32_t polygons = uint32_t(r_level0.polySize.size());
  r_level0.polyClusters.assign(polygons, {});
  for (uint32_t v = 0; v < r_level0.numVertices && v < r_level0.valence.size(); ++v) {
    const uint32_t influences = p_influenceCounts[v];
    for (uint32_t e = r_level0.vertexFaceStart[v], end = e + r_level0.valence[v]; e < end; ++e) {
      const uint32_t face = r_level0.vertexFaces[e];
      if (face >= polygons) {
        logWarning("SubDivLevel::getVertexClusterWeights - poly index %i exceeds %i", int(face), int(polygons));
        continue;
      }
      std::vector<uint32_t>& clusters = r_level0.polyClusters[face];
      for (uint32_t i = 0; i < influences; ++i) {
        const uint32_t cluster = p_influenceClusters[p_offsets[v] + i];
        if (std::find(clusters.begin(), clusters.end(), cluster) == clusters.end()) clusters.push_back(cluster);
      }
    }
  }
  return true;
}

}  // namespace orvo
