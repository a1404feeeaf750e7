#include "mesh/subdivision/meshsubdivision.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "core/log.h"
#include "mesh/skinblend.h"
#include "mesh/skinrig.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "mesh/subdivision/subdivisionowner.h"
#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

namespace {

constexpr uint32_t kUnset = 0xFFFFFFFFu;

bool generateLevels(MeshSubdivisionDescriptor& r_desc) {
  SubDivLevelList levels;
  if (!SubDivLevel::setupSubdivLevels(r_desc, levels)) {
    logWarning("MeshSubdivision::generateMesh - !setupSubdivLevels");
    return false;
  }
  if (r_desc.adaptiveMesh) {
    r_desc.adaptiveMesh->clear(false, false);
  } else {
    r_desc.adaptiveMesh = std::make_unique<AdaptiveMesh>();
  }
  r_desc.skinRig.reset();
  r_desc.displayedRig.reset();
  r_desc.reducedIndexOfVertex.clear();  // new records: the next reduced mesh numbers them
  const bool ok = SubDivLevel::processSubdivLevels(r_desc, levels);
  if (!ok) logWarning("MeshSubdivision::generateMesh - !processSubdivLevels");
  levels.clear();
  return ok;
}

// Gives every index's record (or its fused representative with p_fused) the next new index
// when it has none yet.
void numberVertices(std::vector<AdaptiveVertex>& r_records, const std::vector<uint32_t>& p_indices, bool p_fused,
                    std::vector<uint32_t>& r_oldIndex) {
  const size_t count = r_records.size();
  for (uint32_t index : p_indices) {
    if (index >= count) continue;
    uint32_t target = index;
    if (p_fused) {
      target = r_records[index].fusedIndex;
      if (target == index || target >= count) continue;
    }
    AdaptiveVertex& record = r_records[target];
    if (record.used) continue;
    record.used = 1;
    record.reducedIndex = uint32_t(r_oldIndex.size());
    r_oldIndex.push_back(target);
  }
}

// Copies a stream of the full mesh into the new mesh at the kept vertices.
void copyStream(const Mesh& p_full, Mesh& r_reduced, uint32_t p_slot, uint32_t p_components,
                const std::vector<uint32_t>& p_oldIndex) {
  float* out = r_reduced.setVertexAttribute(p_slot, p_components);
  const float* in = p_full.components(p_slot) == p_components ? p_full.attribute(p_slot) : nullptr;
  if (!out) return;
  if (!in) {
    std::fill_n(out, p_oldIndex.size() * p_components, 0.0f);
    return;
  }
  for (size_t n = 0; n < p_oldIndex.size(); ++n)
    std::memcpy(out + n * p_components, in + size_t(p_oldIndex[n]) * p_components, p_components * sizeof(float));
}

// The coincident-vertex groups of the reduced mesh, in the order their representatives are
// first met; each group its representative first.
void buildCoincidentGroups(const std::vector<AdaptiveVertex>& p_records, const std::vector<uint32_t>& p_oldIndex,
                           Mesh& r_mesh) {
  std::vector<uint32_t> groupOf(p_oldIndex.size(), kUnset);
  std::vector<std::vector<uint32_t>>& groups = r_mesh.sharedVertexPositions;
  groups.clear();
  for (size_t n = 0; n < p_oldIndex.size(); ++n) {
    const AdaptiveVertex& record = p_records[p_oldIndex[n]];
    if (record.fusedIndex == p_oldIndex[n] || record.fusedIndex >= p_records.size()) continue;
    const AdaptiveVertex& representative = p_records[record.fusedIndex];
    if (!representative.used) {
      logWarning("MeshSubdivision::createReducedMesh - fused index %i not registered - not fusing vertex %i of %i",
                 int(record.fusedIndex), int(n), int(p_oldIndex.size()));
      continue;
    }
    uint32_t& group = groupOf[representative.reducedIndex];
    if (group == kUnset) {
      group = uint32_t(groups.size());
      groups.push_back({representative.reducedIndex});
    }
    groups[group].push_back(uint32_t(n));
  }
}

// The rig's vertices that the reduced mesh uses, in its order: links and rest arrays gathered
// at the old indices.
std::unique_ptr<PosedSkinRig> gatherRig(const PosedSkinRig& p_rig, const std::vector<uint32_t>& p_oldIndex) {
  const uint32_t vertices = p_rig.vertexCount;
  const size_t floats = size_t(vertices) * 3;
  if (p_rig.linkCounts.size() != vertices || p_rig.restPositions.size() != floats || p_rig.restNormals.size() != floats ||
      p_rig.restTangents.size() != floats || p_rig.restBitangents.size() != floats ||
      p_rig.linkClusters.size() < p_rig.linkCount || p_rig.linkWeights.size() < p_rig.linkCount)
    return nullptr;
  std::vector<uint32_t> firstLink(vertices);
  uint64_t at = 0;
  for (uint32_t v = 0; v < vertices; ++v) {
    firstLink[v] = uint32_t(std::min<uint64_t>(at, p_rig.linkCount));
    at += p_rig.linkCounts[v];
  }
  if (at != p_rig.linkCount) return nullptr;
  auto rig = std::make_unique<PosedSkinRig>();
  rig->clusters.resize(p_rig.clusterCount());
  rig->allocateVertexArrays(uint32_t(p_oldIndex.size()));
  rig->linkCounts.resize(p_oldIndex.size());
  const std::pair<const std::vector<float>*, std::vector<float>*> rest[4] = {
      {&p_rig.restPositions, &rig->restPositions},
      {&p_rig.restNormals, &rig->restNormals},
      {&p_rig.restTangents, &rig->restTangents},
      {&p_rig.restBitangents, &rig->restBitangents}};
  for (size_t n = 0; n < p_oldIndex.size(); ++n) {
    const uint32_t v = p_oldIndex[n];
    if (v >= vertices) return nullptr;
    const uint32_t links = p_rig.linkCounts[v];
    rig->linkCounts[n] = uint8_t(links);
    rig->linkClusters.insert(rig->linkClusters.end(), p_rig.linkClusters.begin() + firstLink[v],
                             p_rig.linkClusters.begin() + firstLink[v] + links);
    rig->linkWeights.insert(rig->linkWeights.end(), p_rig.linkWeights.begin() + firstLink[v],
                            p_rig.linkWeights.begin() + firstLink[v] + links);
    for (const auto& [from, to] : rest) std::memcpy(to->data() + n * 3, from->data() + size_t(v) * 3, 12);
  }
  rig->linkCount = uint32_t(rig->linkClusters.size());
  return rig;
}

}  // namespace

bool MeshSubdivision::generateMesh(MeshSubdivisionDescriptor& r_desc) {
  r_desc.separateUVTopology = r_desc.interpolateUVs || ownerHasDeformer(r_desc, SUBDIVISION_ANY_DEFORMER);
  if (r_desc.mode == SUBDIVISION_PN_TRIANGLES) {
    // The surface is set up once and reused for later levels; it never touches the adaptive mesh.
    if (!r_desc.pnTriangleMesh) {
      r_desc.pnTriangleMesh = std::make_unique<PNTriangleMesh>();
      if (!r_desc.pnTriangleMesh->initFromMesh(r_desc)) {
        logWarning("MeshSubdivision::generateMesh - !PNTriangleMesh::initFromMesh");
        r_desc.pnTriangleMesh.reset();
        return false;
      }
    }
    r_desc.skinRig.reset();  // the generation makes the rig of a skinned owner anew
    r_desc.displayedRig.reset();
    try {
      r_desc.fullSubdivisionMesh = r_desc.pnTriangleMesh->generateMesh(r_desc);
    } catch (const std::bad_alloc&) {
      logWarning("MeshSubdivision::generateMesh - not enough memory for PN tessellation %i", int(r_desc.pnTessellation));
      r_desc.fullSubdivisionMesh = nullptr;
    } catch (const std::length_error&) {
      logWarning("MeshSubdivision::generateMesh - PN tessellation %i is too large", int(r_desc.pnTessellation));
      r_desc.fullSubdivisionMesh = nullptr;
    }
    return bool(r_desc.fullSubdivisionMesh);
  }
  return generateLevels(r_desc);
}

namespace {

SmartReference<Mesh> buildReducedMesh(MeshSubdivisionDescriptor& r_desc) {
  if (r_desc.mode == SUBDIVISION_PN_TRIANGLES) {
    // Shown as generated; groups of an earlier level generation no longer describe it.
    r_desc.polyGroupRanges.clear();
    r_desc.polyGroupOrigins.clear();
    return r_desc.fullSubdivisionMesh;
  }
  if (!r_desc.adaptiveMesh) {
    logWarning("MeshSubdivision::createReducedMesh - no adaptive mesh");
    return nullptr;
  }
  if (!r_desc.fullSubdivisionMesh) {
    logWarning("MeshSubdivision::createReducedMesh - no full subdivision mesh");
    return nullptr;
  }
  AdaptiveMesh& adaptive = *r_desc.adaptiveMesh;
  const Mesh& full = *r_desc.fullSubdivisionMesh;
  r_desc.polyGroupRanges.clear();
  r_desc.polyGroupOrigins.clear();
  std::vector<uint32_t> triangles, lines;
  std::vector<PolyGroup> groups;
  if (!adaptive.generateIndices(r_desc, triangles, lines, groups, r_desc.polyGroupRanges, r_desc.polyGroupOrigins))
    return nullptr;
  if (triangles.size() > UINT32_MAX || lines.size() > UINT32_MAX) {
    logWarning("MeshSubdivision::createReducedMesh - %llu indices are more than 32-bit indices address",
               static_cast<unsigned long long>(std::max(triangles.size(), lines.size())));
    return nullptr;
  }
  std::vector<AdaptiveVertex>& records = adaptive.vertices;
  for (AdaptiveVertex& record : records) record.used = 0;
  // Representatives first, so that each precedes the vertices fused to it.
  std::vector<uint32_t> oldIndex;
  oldIndex.reserve(records.size());
  numberVertices(records, triangles, true, oldIndex);
  numberVertices(records, lines, true, oldIndex);
  numberVertices(records, triangles, false, oldIndex);
  numberVertices(records, lines, false, oldIndex);

  MeshDesc desc;
  desc.numIndices = uint32_t(triangles.size());
  desc.numVertices = uint32_t(oldIndex.size());
  desc.numWireframeIndices = uint32_t(lines.size());
  desc.dynamic = 1;
  SmartReference<Mesh> mesh(new Mesh(desc));
  mesh->polyGroups = std::move(groups);
  auto renumber = [&](const std::vector<uint32_t>& p_from, uint32_t* r_to) {
    for (size_t i = 0; i < p_from.size(); ++i) r_to[i] = p_from[i] < records.size() ? records[p_from[i]].reducedIndex : 0;
  };
  renumber(triangles, mesh->indices());
  renumber(lines, mesh->wireframeIndices());
  for (uint32_t slot : {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT})
    copyStream(full, *mesh, slot, 3, oldIndex);
  copyStream(full, *mesh, MESH_ATTR_TEXCOORD0, 2, oldIndex);
  if (const uint32_t components = full.components(MESH_ATTR_COLOR))
    copyStream(full, *mesh, MESH_ATTR_COLOR, components, oldIndex);
  if (full.components(MESH_ATTR_TEXCOORD1) == 2) copyStream(full, *mesh, MESH_ATTR_TEXCOORD1, 2, oldIndex);
  buildCoincidentGroups(records, oldIndex, *mesh);
  r_desc.reducedIndexOfVertex.assign(records.size(), kNoDestination);
  for (size_t n = 0; n < oldIndex.size(); ++n) r_desc.reducedIndexOfVertex[oldIndex[n]] = uint32_t(n);
  r_desc.displayedRig = r_desc.skinRig ? gatherRig(*r_desc.skinRig, oldIndex) : nullptr;
  return mesh;
}

}  // namespace

SmartReference<Mesh> MeshSubdivision::createReducedMesh(MeshSubdivisionDescriptor& r_desc) {
  try {
    return buildReducedMesh(r_desc);
  } catch (const std::bad_alloc&) {
    logWarning("MeshSubdivision::createReducedMesh - not enough memory");
  } catch (const std::length_error&) {
    logWarning("MeshSubdivision::createReducedMesh - the mesh is too large");
  }
  r_desc.polyGroupRanges.clear();
  r_desc.polyGroupOrigins.clear();
  return nullptr;
}

bool MeshSubdivision::getVertexClusterWeights(const SkinRig& p_skeleton, uint32_t p_clusterCount, float* r_weights,
                                              uint32_t* r_offsets) {
  const uint32_t clusters = p_clusterCount;
  const uint32_t vertices = std::min<uint32_t>(p_skeleton.vertexCount, uint32_t(p_skeleton.linkCounts.size()));
  const uint32_t total = std::min<uint32_t>(
      p_skeleton.linkCount, uint32_t(std::min(p_skeleton.linkClusters.size(), p_skeleton.linkWeights.size())));
  struct Entry {
    uint32_t vertex;
    float weight;
  };
  std::vector<std::vector<Entry>> lists(clusters);
  uint64_t offset = 0;
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint32_t n = p_skeleton.linkCounts[v];
    r_offsets[v] = uint32_t(std::min<uint64_t>(offset, UINT32_MAX));
    for (uint32_t j = 0; j < n; ++j) {
      const uint64_t at = offset + j;
      if (at >= total) {
        logWarning("MeshSubdivision::getVertexClusterWeights - Generating aux skinrig cluster offset + j %i exceeds totalEntries %i",
                   int(at), int(total));
        continue;
      }
      const uint32_t cluster = p_skeleton.linkClusters[at];
      if (cluster >= clusters) {
        logWarning("MeshSubdivision::getVertexClusterWeights - Generating aux skinrig cluster index %i exceeds numClusters %i",
                   int(cluster), int(clusters));
        continue;
      }
      lists[cluster].push_back({v, p_skeleton.linkWeights[at]});
    }
    offset += n;
  }
  for (uint32_t c = 0; c < clusters; ++c) {
    for (const Entry& e : lists[c]) r_weights[size_t(e.vertex) * clusters + c] = e.weight;
  }
  return true;
}

std::unique_ptr<PosedSkinRig> createAuxSkinRig(const float* p_weights, uint32_t p_vertexCount, uint32_t p_clusterCount) {
  auto rig = std::make_unique<PosedSkinRig>();
  rig->rigid = false;
  rig->tan = -2;
  rig->clusters.resize(p_clusterCount);
  rig->allocateVertexArrays(p_vertexCount);
  rig->linkCounts.assign(p_vertexCount, 0);
  rig->linkClusters.clear();
  rig->linkWeights.clear();
  for (uint32_t v = 0; v < p_vertexCount; ++v) {
    const float* row = p_weights + size_t(v) * p_clusterCount;
    uint32_t links = 0;
    for (uint32_t c = 0; c < p_clusterCount && links < SkinRig::kMaxLinksPerVertex; ++c) {
      if (!(row[c] > 0.0f)) continue;
      rig->linkClusters.push_back(uint16_t(c));
      rig->linkWeights.push_back(row[c]);
      ++links;
    }
    rig->linkCounts[v] = uint8_t(links);
  }
  rig->linkCount = uint32_t(rig->linkClusters.size());
  return rig;
}

bool MeshSubdivision::updateVertexBuffers(MeshSubdivisionDescriptor& r_desc, float p_scale) {
  if (!r_desc.skinRig) {
    logWarning("MeshSubdivision::updateVertexBuffers - no skinning rig");
    return false;
  }
  uint32_t skeletonClusters = 0;
  if (!ownerSkeleton(r_desc, skeletonClusters)) {
    logWarning("MeshSubdivision::updateVertexBuffers - no matching skin deformer");
    return false;
  }
  PosedSkinRig& rig = *r_desc.skinRig;
  if (rig.clusterCount() != skeletonClusters) {
    logWarning("MeshSubdivision::updateVertexBuffers - expected %i clusters, got %i", int(rig.clusterCount()),
               int(skeletonClusters));
    return false;
  }
  for (uint32_t c = 0; c < rig.clusterCount(); ++c) r_desc.owner->skeletonClusterPose(c, rig.clusters[c]);
  deformAdaptiveMesh(r_desc, rig, p_scale);
  return true;
}

bool MeshSubdivision::deformAdaptiveMesh(MeshSubdivisionDescriptor& r_desc, const PosedSkinRig& p_rig, float p_scale) {
  SubdivisionOwner* object = r_desc.owner;
  Mesh* displayed = object ? object->displayedMesh() : nullptr;
  if (!displayed || !object->hasDisplayBuffers()) {
    logWarning("MeshSubdivision::deformAdaptiveMesh - no subdiv mesh or buffer");
    return false;
  }
  const bool pn = r_desc.mode == SUBDIVISION_PN_TRIANGLES;
  const AdaptiveMesh* adaptive = r_desc.adaptiveMesh.get();
  if (!pn && (!adaptive || adaptive->vertices.empty())) {
    logWarning("MeshSubdivision::deformAdaptiveMesh - use mapped indices - no adaptive vertices");
    return false;
  }
  Mesh* full = r_desc.fullSubdivisionMesh.get();
  const size_t floats = size_t(p_rig.vertexCount) * 3;
  if (!full || p_rig.linkCounts.size() != p_rig.vertexCount || p_rig.restPositions.size() != floats ||
      p_rig.restNormals.size() != floats || p_rig.restTangents.size() != floats ||
      p_rig.restBitangents.size() != floats || p_rig.linkClusters.size() < p_rig.linkCount ||
      p_rig.linkWeights.size() < p_rig.linkCount) {
    logWarning("MeshSubdivision::deformAdaptiveMesh - the rig does not describe the subdivided mesh");
    return false;
  }
  const uint32_t count = std::min({p_rig.vertexCount, full->numVertices(), pn ? displayed->numVertices() : UINT32_MAX});
  // In PN mode the displayed mesh is the full mesh; otherwise a vertex the reduced mesh uses
  // goes to its new index (kept flat by createReducedMesh, else read from the records).
  std::vector<uint32_t> mapped;
  const uint32_t* destinations = nullptr;
  if (!pn && r_desc.reducedIndexOfVertex.size() >= count) {
    destinations = r_desc.reducedIndexOfVertex.data();
  } else if (!pn) {
    mapped.assign(count, kNoDestination);
    for (uint32_t d = 0; d < count && d < adaptive->vertices.size(); ++d)
      if (adaptive->vertices[d].used) mapped[d] = adaptive->vertices[d].reducedIndex;
    destinations = mapped.data();
  }
  SkinBlendPass pass;
  // The descriptor's rig in the reduced mesh's order poses the same vertices front to back.
  const PosedSkinRig* ordered = r_desc.displayedRig.get();
  const bool inOrder = !pn && &p_rig == r_desc.skinRig.get() && ordered && r_desc.affectedVertices.empty() &&
                       ordered->vertexCount == displayed->numVertices() && ordered->clusterCount() == p_rig.clusterCount();
  const PosedSkinRig& links = inOrder ? *ordered : p_rig;
  // Moved base vertices (blend shapes under the skin) reach the pose through the full mesh.
  pass.source = !r_desc.affectedVertices.empty() && full->components(MESH_ATTR_POSITION) == 3 && !pn
                    ? full->attribute(MESH_ATTR_POSITION)
                    : links.restPositions.data();
  pass.restNormals = links.restNormals.data();
  pass.restTangents = links.restTangents.data();
  pass.restBitangents = links.restBitangents.data();
  pass.linkCounts = links.linkCounts.data();
  pass.linkClusters = links.linkClusters.data();
  pass.linkWeights = links.linkWeights.data();
  std::vector<matrix> matrices(p_rig.clusterCount());
  std::vector<uint8_t> associate(p_rig.clusterCount());
  for (uint32_t c = 0; c < p_rig.clusterCount(); ++c) {
    matrices[c] = p_rig.clusters[c].skinningMatrix;
    associate[c] = p_rig.clusters[c].linkMode == 1;
  }
  pass.clusterMatrices = matrices.data();
  pass.associateForm = associate.data();
  pass.clusterCount = p_rig.clusterCount();
  pass.vertexCount = inOrder ? ordered->vertexCount : count;
  pass.linkCount = links.linkCount;
  pass.scale = p_scale;
  pass.positions = displayed->setVertexAttribute(MESH_ATTR_POSITION, 3);
  pass.normals = displayed->setVertexAttribute(MESH_ATTR_NORMAL, 3);
  pass.tangents = displayed->setVertexAttribute(MESH_ATTR_TANGENT, 3);
  pass.bitangents = displayed->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
  pass.destinations = inOrder ? nullptr : destinations;
  pass.destinationCount = displayed->numVertices();
  pass.keepUnlinked = true;
  if (!pass.positions || !pass.normals || !pass.tangents || !pass.bitangents) return false;
  runSkinBlendPass(pass);
  return true;
}

bool MeshSubdivision::polyGroupOriginStartTriangle(const MeshSubdivisionDescriptor& p_desc, uint32_t p_triangle,
                                                   uint32_t& r_startTriangle) {
  const SubdivisionOwner* object = p_desc.owner;
  const bool subdivided = object ? object->displayedMesh() != p_desc.baseMesh.get() : p_desc.appliedLevel > 0;
  if (subdivided) {
    const size_t n = std::min(p_desc.polyGroupRanges.size(), p_desc.polyGroupOrigins.size());
    for (size_t i = 0; i < n; ++i) {
      const uint64_t first = p_desc.polyGroupRanges[i].indexStart / 3;
      if (p_triangle >= first && p_triangle < first + p_desc.polyGroupRanges[i].triangleCount) {
        r_startTriangle = p_desc.polyGroupOrigins[i];
        return true;
      }
    }
  }
  logWarning("MeshSubdivision::polyGroupOriginStartTriangle - no origin for triangle %i", int(p_triangle));
  return false;
}

// ---- The owner ----

bool MeshSubdivision::ownerHasDeformer(const MeshSubdivisionDescriptor& p_desc, uint32_t p_kind) {
  return p_desc.owner && p_desc.owner->hasDeformer(p_kind);
}

const SkinRig* MeshSubdivision::ownerSkeleton(const MeshSubdivisionDescriptor& p_desc, uint32_t& r_clusterCount) {
  r_clusterCount = 0;
  return p_desc.owner ? p_desc.owner->skeletonRig(r_clusterCount) : nullptr;
}

int32_t MeshSubdivision::ownerTangentMethod(const MeshSubdivisionDescriptor& p_desc) {
  return p_desc.owner ? p_desc.owner->tangentMethod() : 0;
}

Mesh* MeshSubdivision::displayedMesh(const MeshSubdivisionDescriptor& p_desc) {
  return p_desc.owner ? p_desc.owner->displayedMesh() : nullptr;
}

}  // namespace orvo
