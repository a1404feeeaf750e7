// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/surfacecrawler.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "cpr/render.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

float wrapEdgeValue(float p_value) { return p_value > 1.0f ? std::fmod(p_value, 1.0f) : p_value; }

CrawlerBorderEdge borderEdge(const float p_a[2], const float p_b[2]) {
  return {wrapEdgeValue(p_a[0]), wrapEdgeValue(p_a[1]), wrapEdgeValue(p_b[0]), wrapEdgeValue(p_b[1])};
}

// An island's label is its place in the island list plus 1, because label 0 marks a triangle not
// yet reached. A merge empties an island but leaves its slot, so the labels of the others stay
// right.
struct Island {
  std::vector<uint32_t> triangles;
  std::vector<CrawlerBorderEdge> edges;
};

// Corner UVs and positions of one triangle; zeros where the mesh has no such data.
struct Corners {
  float uv[3][2] = {};
  float position[3][3] = {};
};

Corners cornersOf(const Mesh& p_mesh, uint32_t p_triangle) {
  Corners out;
  const uint32_t* index = p_mesh.indices() + 3 * size_t(p_triangle);
  const float* uv = p_mesh.components(MESH_ATTR_TEXCOORD0) >= 2 ? p_mesh.attribute(MESH_ATTR_TEXCOORD0) : nullptr;
  const uint32_t uvStride = p_mesh.components(MESH_ATTR_TEXCOORD0);
  const float* position = p_mesh.attribute(MESH_ATTR_POSITION);
  const uint32_t positionStride = p_mesh.components(MESH_ATTR_POSITION);
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = index[c];
    // An index past the vertices leaves this corner at zero instead of reading beyond the
    // attribute data.
    if (v >= p_mesh.numVertices()) continue;
    if (uv) {
      out.uv[c][0] = uv[size_t(v) * uvStride];
      out.uv[c][1] = uv[size_t(v) * uvStride + 1];
    }
    for (uint32_t k = 0; position && k < 3 && k < positionStride; ++k)
      out.position[c][k] = position[size_t(v) * positionStride + k];
  }
  return out;
}

// The patch of a triangle; after the first failure of a mesh (its maps cannot be built) every
// triangle is taken as having no neighbours, so that one broken mesh logs once.
struct PatchSource {
  Mesh& mesh;
  bool failed = false;
  TrianglePatch get(uint32_t p_triangle) {
    TrianglePatch patch;
    patch.triangle = p_triangle;
    if (failed) return patch;
    std::string error;
    if (!mesh.getTrianglePatch(p_triangle, patch, &error)) {
      failed = true;
      logWarning("SurfaceCrawler::buildMeshTriangles - no adjacency (%s); every edge is a border", error.c_str());
      // Starts again from a default patch, so nothing a failed call may have written is used.
      patch = TrianglePatch();
      patch.triangle = p_triangle;
    }
    return patch;
  }
};

// The source ends up without edges, which is how buildMeshTriangles knows to give it no entry in
// the offsets.
void appendAll(Island& r_to, Island& r_from) {
  r_to.triangles.insert(r_to.triangles.end(), r_from.triangles.begin(), r_from.triangles.end());
  r_to.edges.insert(r_to.edges.end(), r_from.edges.begin(), r_from.edges.end());
  r_from.triangles.clear();
  r_from.edges.clear();
}

// Depth-first flood from one unlabelled triangle, on an explicit stack so that large islands
// cannot exhaust the call stack. p_label must already have its slot in r_islands. The label can
// change on the way when a merge moves the flood to a lower one.
void floodIsland(PatchSource& p_patches, const Mesh& p_mesh, uint32_t p_seed, uint32_t p_label,
                 std::vector<uint32_t>& r_labels, std::vector<Island>& r_islands) {
  uint32_t label = p_label;
  std::vector<uint32_t> stack{p_seed};
  while (!stack.empty()) {
    const uint32_t t = stack.back();
    stack.pop_back();
    // Labels are set when a triangle is taken off the stack, so several neighbours may have pushed
    // the same one; the later copies end here.
    if (r_labels[t] != 0) continue;
    const TrianglePatch patch = p_patches.get(t);
    const Corners corners = cornersOf(p_mesh, t);
    for (int i = 0; i < 3; ++i) {
      // Looked up again for each edge, since a merge at the previous edge may have changed the
      // label.
      Island& island = r_islands[label - 1];
      const int32_t n = patch.neighbours[i];
      const float* a = corners.uv[i];
      const float* b = corners.uv[(i + 1) % 3];
      // An open edge, a neighbour out of range and a UV seam all end the island here, and the
      // flood does not cross.
      if (n < 0 || uint32_t(n) >= r_labels.size() || !patch.texcoordContinuous[i]) {
        island.edges.push_back(borderEdge(a, b));
        continue;
      }
      // Two triangles folded over each other in UV: the corners opposite the shared edge meet.
      const int32_t shared = patch.neighbourCorners[i];
      // Edge i runs from corner i to corner i + 1, so the corner opposite it is i + 2, modulo 3.
      // The fold test does not end the step: the edge becomes a border, yet the flood still
      // crosses it and both triangles stay in one island.
      const Corners other = cornersOf(p_mesh, uint32_t(n));
      const float* opposite = corners.uv[(i + 2) % 3];
      const float* otherOpposite = other.uv[(shared + 2) % 3];
      if (shared >= 0 && opposite[0] == otherOpposite[0] && opposite[1] == otherOpposite[1])
        island.edges.push_back(borderEdge(a, b));
      const uint32_t m = r_labels[uint32_t(n)];
      if (m == 0) {
        stack.push_back(uint32_t(n));
      } else if (m != label) {
        // Adjacency that is not symmetric (non-manifold edges) reaches a labelled triangle:
        // the two islands merge into the lower label.
        const uint32_t low = std::min(m, label), high = std::max(m, label);
        // Triangle t is in neither list yet; it takes the surviving label after its three edges.
        // If flood 3 meets label 1, the triangles of 3 become 1, slot 3 is emptied and the rest of
        // the flood goes on as 1.
        for (uint32_t k : r_islands[high - 1].triangles) r_labels[k] = low;
        appendAll(r_islands[low - 1], r_islands[high - 1]);
        label = low;
      }
    }
    r_labels[t] = label;
    r_islands[label - 1].triangles.push_back(t);
  }
}

// p_bytes is the size of the whole table and p_stride that of one record. A failure is logged with
// the caller's message.
bool createTable(cpr::Buffer& r_buffer, const void* p_data, uint64_t p_bytes, uint16_t p_stride, const char* p_message) {
  cpr::BufferDesc desc;
  desc.data = p_data;
  desc.size = p_bytes;
  desc.shaderStride = p_stride;
  desc.type = cpr::BUFFER_SHADER;
  if (r_buffer.create(desc)) return true;
  logWarning("%s", p_message);
  return false;
}

}  // namespace

// One base-3 digit per edge, so the code runs from 0 to 26: edges 2, -1, 1 give 18 + 0 + 1 = 19.
// Edge 0 and no neighbour share a digit; only the neighbour index -1 tells them apart.
uint32_t SurfaceCrawler::edgeCode(const int32_t p_neighbourEdges[3]) {
  auto f = [](int32_t e) -> uint32_t { return e <= 0 ? 0u : e == 1 ? 1u : 2u; };
  return 9 * f(p_neighbourEdges[0]) + 3 * f(p_neighbourEdges[1]) + f(p_neighbourEdges[2]);
}

// Gathers the sub-meshes under their parent, so a mesh used by several of them is read once with
// several ranges. A sub-mesh without a source range adds none, but its mesh stays in the list and
// keeps its triangle numbers.
std::vector<CrawlerMeshInput> SurfaceCrawler::inputsFor(const PaintSubMeshList& p_subMeshes) {
  std::vector<CrawlerMeshInput> inputs;
  for (MeshSceneObject* object : paintDistinctMeshes(p_subMeshes)) {
    CrawlerMeshInput input;
    input.mesh = paintSourceMesh(object);
    for (const SubMeshSceneObject* sub : p_subMeshes) {
      if (paintParentMesh(sub) != object) continue;
      uint32_t first = 0, count = 0;
      if (paintSourceRange(sub, first, count)) input.ranges.push_back({first, count});
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// Islands are flooded over the whole mesh, while only triangles inside the listed ranges get their
// record filled. The others keep a zeroed record with island 0, which no listed triangle has, so
// that a record's place still equals its triangle number. The mesh must not be null.
void SurfaceCrawler::buildMeshTriangles(const CrawlerMeshInput& p_input, uint32_t p_triangleOffset,
                                        uint32_t& r_islandCounter, std::vector<CrawlerTriangleRecord>& r_records) {
  Mesh& mesh = *p_input.mesh;
  const uint32_t count = mesh.numTriangles();
  std::vector<uint32_t> labels(count, 0);
  std::vector<Island> islands;
  PatchSource patches{mesh};
  for (uint32_t t = 0; t < count; ++t) {
    if (labels[t] != 0) continue;
    // A last slot without border edges, emptied by a merge or closed in itself, is used again, so
    // the next flood runs under the same label.
    if (islands.empty() || !islands.back().edges.empty()) islands.emplace_back();
    floodIsland(patches, mesh, t, uint32_t(islands.size()), labels, islands);
  }
  r_records.assign(count, CrawlerTriangleRecord{});
  for (const auto& [firstIndex, indexCount] : p_input.ranges) {
    // Indices become triangles, so the range (30, 12) covers triangles 10 to 13. The sum is taken
    // in 64 bits and cut to the mesh, so a range that is too long cannot wrap or run past the
    // records.
    const uint64_t first = firstIndex / 3;
    const uint64_t end = std::min<uint64_t>(first + indexCount / 3, count);
    for (uint64_t t = first; t < end; ++t) {
      CrawlerTriangleRecord& record = r_records[t];
      const Corners corners = cornersOf(mesh, uint32_t(t));
      std::memcpy(record.uv, corners.uv, sizeof(record.uv));
      std::memcpy(record.position, corners.position, sizeof(record.position));
      // The counter stays fixed until the loop over the islands below, so all triangles of this
      // mesh share one base: with the counter at 4, label 2 becomes 6.
      record.island = labels[t] + r_islandCounter;
      const TrianglePatch patch = patches.get(uint32_t(t));
      for (int i = 0; i < 3; ++i) {
        // Neighbours are numbered within the mesh and moved to the common numbering: with 100
        // triangles before this mesh, neighbour 7 becomes 107.
        record.neighbours[i] = patch.neighbours[i] >= 0 ? patch.neighbours[i] + int32_t(p_triangleOffset) : -1;
        record.neighbourEdges[i] = patch.neighbours[i] >= 0 ? patch.neighbourCorners[i] : -1;
      }
    }
  }
  // Taken before the loop, which raises the counter as it goes; slot k then gets the same
  // identifier as its triangles' records.
  const uint32_t firstIdentifier = r_islandCounter + 1;
  for (size_t k = 0; k < islands.size(); ++k) {
    Island& island = islands[k];
    if (island.edges.empty()) continue;
    mIslandEdgeIdentifiers.push_back(firstIdentifier + uint32_t(k));
    mIslandEdgeOffsets.push_back(uint32_t(mBorderEdges.size()));
    mBorderEdges.insert(mBorderEdges.end(), island.edges.begin(), island.edges.end());
    ++r_islandCounter;
  }
}

void SurfaceCrawler::buildTriangleRecords(const std::vector<CrawlerMeshInput>& p_inputs,
                                          std::vector<CrawlerTriangleRecord>& r_records) {
  mBorderEdges.clear();
  mIslandEdgeOffsets.clear();
  mIslandEdgeIdentifiers.clear();
  r_records.clear();
  uint32_t triangleOffset = 0, islandCounter = 0;
  for (const CrawlerMeshInput& input : p_inputs) {
    if (!input.mesh) continue;
    std::vector<CrawlerTriangleRecord> records;
    buildMeshTriangles(input, triangleOffset, islandCounter, records);
    r_records.insert(r_records.end(), records.begin(), records.end());
    // Counts all triangles of the mesh, listed or not, to match the records just appended. A null
    // mesh takes no numbers.
    triangleOffset += uint32_t(records.size());
  }
}

void SurfaceCrawler::buildTables(const std::vector<CrawlerMeshInput>& p_inputs, CrawlerTables& r_tables) {
  std::vector<CrawlerTriangleRecord> records;
  buildTriangleRecords(p_inputs, records);
  const size_t n = records.size();
  r_tables.uvs.assign(6 * n, 0.0f);
  r_tables.posNeighbours.assign(16 * n, 0u);
  r_tables.islands.assign(n, 0u);
  for (size_t t = 0; t < n; ++t) {
    const CrawlerTriangleRecord& record = records[t];
    r_tables.islands[t] = record.island;
    std::memcpy(&r_tables.uvs[6 * t], record.uv, sizeof(record.uv));
    // Corner c fills words 4c to 4c + 2 with the bits of its position and word 4c + 3 with its
    // neighbour, so corner 1 has words 4 to 7. Words 13 to 15 keep the zeros of the assign.
    uint32_t* out = &r_tables.posNeighbours[16 * t];
    for (int c = 0; c < 3; ++c) {
      std::memcpy(out + 4 * c, &record.position[3 * c], 12);
      std::memcpy(out + 4 * c + 3, &record.neighbours[c], 4);
    }
    out[12] = edgeCode(record.neighbourEdges);
  }
}

// Each table is created whether or not the one before it succeeded.
bool SurfaceCrawler::generateFromInputs(const std::vector<CrawlerMeshInput>& p_inputs) {
  CrawlerTables tables;
  buildTables(p_inputs, tables);
  const uint64_t n = tables.triangleCount();
  if (n == 0) return true;
  createTable(mTriangleUVs, tables.uvs.data(), n * 24, 24, "SurfaceCrawler::generateTrianglePatchBuffer - !triangleUVs.create");
  createTable(mTrianglePosNeighbors, tables.posNeighbours.data(), n * 64, 64,
              "SurfaceCrawler::generateTrianglePatchBuffer - !trianglePosNeighbors.create");
  createTable(mTrislandIDsBuffer, tables.islands.data(), n * 4, 4,
              "SurfaceCrawler::generateTrianglePatchBuffer - !trislandIDsBuffer.create");
  return true;
}

bool SurfaceCrawler::generateTrianglePatchBuffer(const PaintSubMeshList& p_subMeshes) {
  return generateFromInputs(inputsFor(p_subMeshes));
}

// The end of an entry is the start of the next, or the edge count for the last. Identifiers 1 and
// 3 with offsets 0 and 5 and 9 edges give 0, 5, 0, 0, 5, 9. Identifiers start at 1, so id - 1
// cannot wrap.
std::vector<uint32_t> SurfaceCrawler::edgeRangesByIdentifier() const {
  uint32_t largest = 0;
  for (uint32_t id : mIslandEdgeIdentifiers) largest = std::max(largest, id);
  std::vector<uint32_t> ranges(2 * size_t(largest), 0);
  for (size_t k = 0; k < mIslandEdgeIdentifiers.size(); ++k) {
    const uint32_t id = mIslandEdgeIdentifiers[k];
    const uint32_t end = k + 1 < mIslandEdgeOffsets.size() ? mIslandEdgeOffsets[k + 1] : uint32_t(mBorderEdges.size());
    ranges[2 * size_t(id - 1)] = mIslandEdgeOffsets[k];
    ranges[2 * size_t(id - 1) + 1] = end;
  }
  return ranges;
}

void SurfaceCrawler::bind() const {
  cpr::Render::setBuffer("bTriangleUVs", &mTriangleUVs);
  cpr::Render::setBuffer("bTrianglePosNeighbors", &mTrianglePosNeighbors);
}

// The island identifier buffer is not released here, so trislandIDsBytes keeps reporting its size.
void SurfaceCrawler::clear() {
  if (mTriangleUVs.valid()) mTriangleUVs.destroy();
  if (mTrianglePosNeighbors.valid()) mTrianglePosNeighbors.destroy();
  mBorderEdges.clear();
  mIslandEdgeOffsets.clear();
  mIslandEdgeIdentifiers.clear();
}

}  // namespace orvo
