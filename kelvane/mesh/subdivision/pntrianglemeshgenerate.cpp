// PNTriangleMesh: the output mesh of a level. Every base triangle has Z slots, one per pattern
// sample (slot t * Z + s); slots on seamless shared edges map to the earlier neighbour's slot,
// the others to themselves, and every mapped slot gets an output vertex on first use.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/systemmemory.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "mesh/subdivision/subdivisionowner.h"
#include "mesh/tangentgenerator.h"

namespace orvo {

namespace {

constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();

// Bytes a small triangle of the tessellation costs while a mesh object shows it, measured on the
// whole step: the slot tables, the tessellated mesh with its frames, the displayed mesh and its
// buffers.
constexpr uint64_t kBytesPerSmallTriangle = 256;

}  // namespace

bool PNTriangleMesh::levelCounts(uint32_t p_level, uint32_t p_triangles, uint64_t& r_slots, uint64_t& r_small) {
  r_small = uint64_t(p_level + 1) * (p_level + 1) * p_triangles;
  r_slots = uint64_t(p_level + 2) * (p_level + 3) / 2 * p_triangles;
  // Slot numbers stay below the unset marker; wire indices are the largest list.
  return r_small * 6 <= std::numeric_limits<uint32_t>::max() && r_slots < kUnset;
}

bool PNTriangleMesh::mapSlots(std::vector<uint32_t>& r_seams) {
  const uint32_t z = samplesPerTriangle;
  const uint64_t slots = uint64_t(z) * triangleCount;
  // Slots joined across seamless edges form sets led by their lowest slot. Joining sets rather
  // than pointing a slot at its neighbour's keeps a corner whole when its triangle meets two
  // earlier triangles that were not yet joined to each other.
  std::vector<uint32_t>& map = m_slotMap;
  map.resize(slots);
  for (uint64_t i = 0; i < slots; ++i) map[i] = uint32_t(i);
  auto find = [&map](uint32_t p_slot) {
    while (map[p_slot] != p_slot) p_slot = map[p_slot] = map[map[p_slot]];
    return p_slot;
  };
  std::vector<uint32_t> table[3];
  for (uint32_t e = 0; e < 3; ++e) table[e] = edgeSampleOrder(level, e);
  const uint32_t last = level + 1;
  r_seams.clear();
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const PNTriangle& tri = triangles[t];
    for (uint32_t k = 0; k < 3; ++k) {
      if (!(tri.sharedEdges & (1u << k))) continue;
      const uint32_t n = tri.fusedNeighbour[k] - 1, e = tri.fusedNeighbourEdge[k];
      const bool seamless = (tri.seamlessEdges & (1u << k)) != 0;
      for (uint32_t i = 0; i <= last; ++i) {
        const uint32_t slot = t * z + table[k][i];
        const uint32_t other = find(n * z + table[e][last - i]);
        if (seamless) {
          const uint32_t mine = find(slot);
          map[std::max(mine, other)] = std::min(mine, other);
        } else {
          r_seams.insert(r_seams.end(), {slot, other});
        }
      }
    }
  }
  for (uint64_t i = 0; i < slots; ++i) map[i] = find(uint32_t(i));
  // Numbering in the order the small triangles use the slots.
  std::vector<uint32_t> number(slots, kUnset);
  m_outputVertices = 0;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    for (uint32_t s : patternTriangles) {
      uint32_t& n = number[map[size_t(t) * z + s]];
      if (n == kUnset) n = m_outputVertices++;
    }
  }
  m_slotVertex.resize(slots);
  for (uint64_t i = 0; i < slots; ++i) m_slotVertex[i] = number[map[i]];
  for (size_t i = 0; i < r_seams.size(); i += 2) {
    const uint32_t a = m_slotVertex[r_seams[i]], b = m_slotVertex[r_seams[i + 1]];
    if (a == kUnset || b == kUnset) {
      logWarning("PNTriangleMesh::generateMesh - uv seams vertices not mapped?");
      r_seams[i] = r_seams[i + 1] = 0;
    } else {
      r_seams[i] = a;
      r_seams[i + 1] = b;
    }
  }
  return true;
}

void PNTriangleMesh::processVertices() {
  const uint32_t z = samplesPerTriangle;
  const size_t total = size_t(z) * triangleCount;
  evalVertices.clear();
  evalTriangles.clear();
  evalSamples.clear();
  evalVertices.reserve(total);
  evalTriangles.reserve(total);
  evalSamples.reserve(total);
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const uint32_t seamless = triangles[t].seamlessEdges;
    for (uint32_t s = 0; s < z; ++s) {
      // The earlier neighbour produces the samples of a seamless edge; a vertex is evaluated
      // once, by the slot that leads its set.
      if ((sampleEdges[s] & seamless) || m_slotMap[size_t(t) * z + s] != size_t(t) * z + s) continue;
      const uint32_t vertex = m_slotVertex[size_t(t) * z + s];
      if (vertex == kUnset) {
        logWarning("PNTriangleMesh::processVertices - used vertex not mapped?");
        continue;
      }
      evalVertices.push_back(vertex);
      evalTriangles.push_back(t);
      evalSamples.push_back(s);
    }
  }
}

void PNTriangleMesh::fillVertices(const MeshSubdivisionDescriptor& p_desc, Mesh& r_mesh) const {
  if (!p_desc.interpolateUVs) {
    for (uint32_t slot : {MESH_ATTR_TEXCOORD0, MESH_ATTR_TEXCOORD1, MESH_ATTR_COLOR}) {
      if (float* values = r_mesh.attribute(slot)) {
        std::fill(values, values + size_t(r_mesh.numVertices()) * r_mesh.components(slot), 0.0f);
      }
    }
  }
  PNEvaluator evaluator(*this, p_desc.baseMesh.get(), p_desc.interpolateUVs, r_mesh);
  for (uint32_t i = 0; i < uint32_t(evalVertices.size()); ++i) evaluator.evaluateVertex(i);
  float* positions = r_mesh.attribute(MESH_ATTR_POSITION);
  for (size_t i = 0; i < seamPairs.size(); i += 2) {
    std::memmove(positions + size_t(seamPairs[i]) * 3, positions + size_t(seamPairs[i + 1]) * 3, 3 * sizeof(float));
  }
}

void PNTriangleMesh::setSubMeshRanges(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh) const {
  const uint32_t small = (level + 1) * (level + 1);
  std::vector<SubMeshRange>& ranges = r_desc.subMeshRanges;
  if (ranges.size() == 1) {
    ranges[0].indexCount = p_mesh.numIndices();
    ranges[0].lineCount = p_mesh.numWireframeIndices();
    return;
  }
  // Every base triangle's tessellation stands where the triangle stood, so each sub-mesh keeps
  // its own triangles whatever order, gaps or empty ranges its base ranges have.
  for (size_t j = 0; j < ranges.size(); ++j) {
    const SubMeshRange base = j < r_desc.baseSubMeshRanges.size() ? r_desc.baseSubMeshRanges[j] : SubMeshRange{};
    ranges[j] = {base.indexStart * small, base.indexCount * small, base.indexStart * small * 2, base.indexCount * small * 2};
  }
}

bool PNTriangleMesh::buildSkinRig(MeshSubdivisionDescriptor& r_desc, const Mesh& p_final) {
  SubdivisionOwner* owner = r_desc.owner;
  const uint32_t clusters = owner ? owner->skinClusterCount() : 0;
  if (!clusters) return false;
  const uint32_t baseVertices = r_desc.baseMesh->numVertices();
  std::vector<float> base(size_t(baseVertices) * clusters, 0.0f);
  if (!owner->skinVertexWeights(base.data(), baseVertices)) {
    logWarning("PNTriangleMesh::generateMesh - no skinning rig created");
    return false;
  }
  // Rows of the numbered vertices: the corners' rows mixed by the sample's barycentrics.
  std::vector<float> rows(size_t(m_outputVertices) * clusters, 0.0f);
  const uint32_t z = samplesPerTriangle;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const uint32_t* c = triangles[t].corners;
    const float* r0 = base.data() + size_t(c[0]) * clusters;
    const float* r1 = base.data() + size_t(c[1]) * clusters;
    const float* r2 = base.data() + size_t(c[2]) * clusters;
    for (uint32_t s = 0; s < z; ++s) {
      const uint32_t vertex = m_slotVertex[size_t(t) * z + s];
      if (vertex == kUnset) continue;
      const float u = barycentrics[s * 3], v = barycentrics[s * 3 + 1], w = barycentrics[s * 3 + 2];
      float* row = rows.data() + size_t(vertex) * clusters;
      for (uint32_t k = 0; k < clusters; ++k) row[k] = u * r1[k] + v * r0[k] + w * r2[k];
    }
  }
  // A tangent generator that re-welded the vertices numbers them anew: each row follows.
  if (!m_finalSource.empty()) {
    std::vector<float> moved(size_t(p_final.numVertices()) * clusters, 0.0f);
    for (uint32_t v = 0; v < p_final.numVertices(); ++v) {
      if (m_finalSource[v] != kUnset) {
        std::copy_n(rows.data() + size_t(m_finalSource[v]) * clusters, clusters, moved.data() + size_t(v) * clusters);
      }
    }
    rows.swap(moved);
  }
  if (!owner->createSkinRig(r_desc, rows.data(), p_final.numVertices(), clusters)) {
    logWarning("PNTriangleMesh::generateMesh - no skinning rig created");
    return false;
  }
  return true;
}

// The numbered output mesh with its streams and index lists, before evaluation.
static SmartReference<Mesh> makeOutputMesh(const Mesh& p_base, uint32_t p_indices, uint32_t p_vertices,
                                           uint32_t p_wires) {
  MeshDesc desc;
  desc.numIndices = p_indices;
  desc.numVertices = p_vertices;
  desc.numWireframeIndices = p_wires;
  desc.dynamic = 1;
  SmartReference<Mesh> mesh(new Mesh(desc));
  auto zeroed = [&](uint32_t p_slot, uint32_t p_components) {
    float* values = mesh->setVertexAttribute(p_slot, p_components);
    std::fill(values, values + size_t(p_vertices) * p_components, 0.0f);
  };
  for (uint32_t slot : {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT}) zeroed(slot, 3);
  zeroed(MESH_ATTR_TEXCOORD0, 2);
  if (p_base.components(MESH_ATTR_TEXCOORD1) == 2) zeroed(MESH_ATTR_TEXCOORD1, 2);
  const uint32_t colors = p_base.components(MESH_ATTR_COLOR);
  if (colors >= 1 && colors <= 4) zeroed(MESH_ATTR_COLOR, colors);
  return mesh;
}

SmartReference<Mesh> PNTriangleMesh::generateMesh(MeshSubdivisionDescriptor& r_desc) {
  if (!r_desc.baseMesh || !sourcePositions || triangles.size() != triangleCount) {
    logWarning("PNTriangleMesh::generateMesh - mesh not setup");
    return {};
  }
  if (smoothing != r_desc.pnSmoothing) updateSmoothing(r_desc);
  const uint32_t l = std::min(r_desc.pnTessellation, kMaxLevel);
  uint64_t slots = 0, small = 0;
  if (!levelCounts(l, triangleCount, slots, small)) {
    logWarning("PNTriangleMesh::generateMesh - level %u of %u triangles needs %llu wire indices, beyond 32-bit indices",
               l, triangleCount, static_cast<unsigned long long>(small * 6));
    return {};
  }
  // The system hands out address space freely and ends the process when the pages run out, so
  // a tessellation past the memory there is must be refused before it is filled.
  const uint64_t needed = small * kBytesPerSmallTriangle, available = availableProcessMemory();
  if (needed > available) {
    logWarning("PNTriangleMesh::generateMesh - not enough memory for level %u: it needs about %llu MB, %llu MB are available", l,
               static_cast<unsigned long long>(needed >> 20), static_cast<unsigned long long>(available >> 20));
    return {};
  }
  if (level != l || barycentrics.empty()) buildTessellationPattern(l);
  mapSlots(seamPairs);
  processVertices();
  SmartReference<Mesh> mesh =
      makeOutputMesh(*r_desc.baseMesh, uint32_t(small * 3), m_outputVertices, uint32_t(small * 6));
  const uint32_t z = samplesPerTriangle;
  const uint32_t perTriangle = uint32_t(patternTriangles.size());
  const uint32_t wiresPerTriangle = uint32_t(patternWires.size());
  uint32_t* indices = mesh->indices();
  uint32_t* wires = mesh->wireframeIndices();
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const uint32_t* slotVertex = m_slotVertex.data() + size_t(t) * z;
    uint32_t* out = indices + size_t(t) * perTriangle;
    for (uint32_t i = 0; i < perTriangle; ++i) {
      const uint32_t vertex = slotVertex[patternTriangles[i]];
      if (vertex == kUnset) {
        logWarning("PNTriangleMesh::generateMesh - vertex %i of %i not mapped?", int(t * z + patternTriangles[i]),
                   int(slots));
        out[i] = 0;  // keeps the list inside the vertex range
      } else {
        out[i] = vertex;
      }
    }
    uint32_t* wout = wires + size_t(t) * wiresPerTriangle;
    for (uint32_t i = 0; i < wiresPerTriangle; ++i) {
      const uint32_t vertex = slotVertex[patternWires[i]];
      wout[i] = vertex == kUnset ? 0 : vertex;
    }
  }
  setSubMeshRanges(r_desc, *mesh);
  fillVertices(r_desc, *mesh);
  // Tangents by the owner's method; the generator's mesh replaces the output.
  const int32_t method = r_desc.owner ? r_desc.owner->tangentMethod() : TANGENT_METHOD_PELLIVAR;
  SmartReference<Mesh> numbered = mesh;
  SmartReference<Mesh> result = createTangentGenerator(method)->generate(mesh, false);
  if (!result) result = numbered;  // a generator that refuses the mesh leaves zero tangents
  result->setDynamic(true);
  // A generator that welds its own vertices (MikkTSpace) may split or join some: remember the
  // numbered vertex behind every final one, through the corners the two index lists share.
  m_finalSource.clear();
  m_finalVertices = result->numVertices();
  const bool kept = result.get() == numbered.get() ||
                    (result->numVertices() == numbered->numVertices() && result->numIndices() == numbered->numIndices() &&
                     std::equal(result->indices(), result->indices() + result->numIndices(), numbered->indices()));
  if (!kept) {
    m_finalSource.assign(result->numVertices(), kUnset);
    const uint32_t* before = numbered->indices();
    const uint32_t* after = result->indices();
    for (uint32_t i = 0; i < std::min(result->numIndices(), numbered->numIndices()); ++i) {
      if (after[i] < m_finalVertices) m_finalSource[after[i]] = before[i];
    }
  }
  if (buildSkinRig(r_desc, *result)) r_desc.owner->copySkinRigRest(r_desc, *result, false);
  return result;
}

bool PNTriangleMesh::updateMesh(MeshSubdivisionDescriptor& r_desc, Mesh& r_mesh) {
  if (!sourcePositions || controlPoints.empty() || evalVertices.empty() || !r_desc.baseMesh) {
    logWarning("PNTriangleMesh::updateMesh - mesh not setup");
    return false;
  }
  if (r_mesh.numVertices() != m_finalVertices || r_mesh.components(MESH_ATTR_POSITION) != 3 ||
      r_mesh.components(MESH_ATTR_NORMAL) != 3) {
    logWarning("PNTriangleMesh::updateMesh - the mesh does not have the generated layout (%u vertices, expected %u)",
               r_mesh.numVertices(), m_finalVertices);
    return false;
  }
  if (smoothing != r_desc.pnSmoothing) updateSmoothing(r_desc);
  if (m_finalSource.empty()) {
    fillVertices(r_desc, r_mesh);
  } else {
    // Evaluate in the generation's own numbering, then give every welded vertex its source's.
    SmartReference<Mesh> numbered = makeOutputMesh(*r_desc.baseMesh, 0, m_outputVertices, 0);
    fillVertices(r_desc, *numbered);
    for (uint32_t slot : {MESH_ATTR_POSITION, MESH_ATTR_NORMAL, MESH_ATTR_TEXCOORD0, MESH_ATTR_TEXCOORD1, MESH_ATTR_COLOR}) {
      const uint32_t components = r_mesh.components(slot);
      if (!components || components != numbered->components(slot)) continue;
      const float* from = numbered->attribute(slot);
      float* to = r_mesh.attribute(slot);
      for (uint32_t v = 0; v < m_finalVertices; ++v) {
        if (m_finalSource[v] != kUnset) {
          std::copy_n(from + size_t(m_finalSource[v]) * components, components, to + size_t(v) * components);
        }
      }
    }
  }
  if (r_desc.skinRig && r_desc.owner) r_desc.owner->copySkinRigRest(r_desc, r_mesh, true);
  return true;
}

}  // namespace orvo
