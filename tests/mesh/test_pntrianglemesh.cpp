// PN triangles through the library: the sampling pattern and its edge tables, exact corners,
// flat smoothing, shared and seam edges, in-place updates, the owner's skin and tangent method,
// and the counts that would overflow 32-bit indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "core/log.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/pntrianglemesh.h"
#include "mesh/subdivision/subdivisionowner.h"

namespace {

using orvo::Mesh;
using orvo::MeshSubdivisionDescriptor;
using orvo::PNTriangleMesh;
using orvo::SmartReference;

struct Fixture {
  std::vector<float> positions, normals, uvs;
  std::vector<uint32_t> indices;
};

SmartReference<Mesh> makeMesh(const Fixture& p_f) {
  orvo::MeshDesc desc;
  desc.numVertices = uint32_t(p_f.positions.size() / 3);
  desc.numIndices = uint32_t(p_f.indices.size());
  SmartReference<Mesh> mesh(new Mesh(desc));
  std::copy(p_f.indices.begin(), p_f.indices.end(), mesh->indices());
  std::copy(p_f.positions.begin(), p_f.positions.end(), mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3));
  std::copy(p_f.normals.begin(), p_f.normals.end(), mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3));
  if (!p_f.uvs.empty()) std::copy(p_f.uvs.begin(), p_f.uvs.end(), mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2));
  return mesh;
}

// A bent quad as two triangles sharing the edge 0-2 (vertices 0 and 2 used by both):
//
//   3 ----- 2
//   |     / |
//   |   /   |      normals lean outwards, so the surface bulges
//   | /     |
//   0 ----- 1
Fixture bentQuad() {
  Fixture f;
  f.positions = {0, 0, 0, 1, 0, 0.2f, 1, 1, 0, 0, 1, 0.3f};
  f.normals = {-0.3f, -0.3f, 1, 0.3f, -0.3f, 1, 0.3f, 0.3f, 1, -0.3f, 0.3f, 1};
  f.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  f.indices = {0, 1, 2, 0, 2, 3};
  return f;
}

// The same quad with the diagonal split by a texture seam: the second triangle has its own
// copies of vertices 0 and 2 (4 and 5), at the same positions with other texture coordinates.
Fixture seamQuad() {
  Fixture f = bentQuad();
  f.positions.insert(f.positions.end(), {0, 0, 0, 1, 1, 0});
  f.normals.insert(f.normals.end(), {-0.3f, -0.3f, 1, 0.3f, 0.3f, 1});
  f.uvs.insert(f.uvs.end(), {0.5f, 0.5f, 0.7f, 0.9f});
  f.indices = {0, 1, 2, 4, 5, 3};
  return f;
}

// The bent quad with the second triangle's texture mirrored across the diagonal, which splits
// MikkTSpace's frames along it.
Fixture mirroredQuad() {
  Fixture f = bentQuad();
  f.uvs = {0, 0, 1, 0, 1, 1, 2, 0};
  return f;
}

struct PNRun {
  SmartReference<MeshSubdivisionDescriptor> desc;
  SmartReference<Mesh> out;
};

PNRun generate(SmartReference<Mesh> p_base, uint32_t p_level, float p_smoothing = 1.0f,
             orvo::SubdivisionOwner* p_owner = nullptr) {
  PNRun run;
  run.desc = new MeshSubdivisionDescriptor;
  run.desc->baseMesh = p_base;
  run.desc->owner = p_owner;
  run.desc->mode = orvo::SUBDIVISION_PN_TRIANGLES;
  run.desc->setPnTessellation(p_level);
  run.desc->pnSmoothing = p_smoothing;
  run.desc->pnTriangleMesh = std::make_unique<PNTriangleMesh>();
  EXPECT_TRUE(run.desc->pnTriangleMesh->initFromMesh(*run.desc));
  run.out = run.desc->pnTriangleMesh->generateMesh(*run.desc);
  EXPECT_TRUE(run.out);
  return run;
}

// The output vertex of sample p_sample of base triangle p_triangle.
uint32_t vertexOf(const PNRun& p_run, uint32_t p_triangle, uint32_t p_sample) {
  const PNTriangleMesh& pn = *p_run.desc->pnTriangleMesh;
  const auto it = std::find(pn.patternTriangles.begin(), pn.patternTriangles.end(), p_sample);
  return p_run.out->indices()[p_triangle * pn.patternTriangles.size() + uint32_t(it - pn.patternTriangles.begin())];
}

const float* at(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_vertex) {
  return p_mesh.attribute(p_slot) + size_t(p_vertex) * p_mesh.components(p_slot);
}

TEST(PNTriangleMesh, PatternCountsCornersAndEdgeTables) {
  for (uint32_t level : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(level);
    PNTriangleMesh pn;
    pn.buildTessellationPattern(level);
    const uint32_t z = (level + 2) * (level + 3) / 2;
    EXPECT_EQ(pn.samplesPerTriangle, z);
    EXPECT_EQ(pn.patternTriangles.size(), size_t(3 * (level + 1) * (level + 1)));
    EXPECT_EQ(pn.patternWires.size(), size_t(6 * (level + 1) * (level + 1)));
    // Every sample is used, the Bernstein weights sum to one and u + v + w = 1.
    std::set<uint32_t> used(pn.patternTriangles.begin(), pn.patternTriangles.end());
    EXPECT_EQ(used.size(), size_t(z));
    for (uint32_t s = 0; s < z; ++s) {
      const float* b = pn.barycentrics.data() + s * 3;
      EXPECT_NEAR(b[0] + b[1] + b[2], 1.0f, 1e-6f);
      float sum = 0;
      for (uint32_t k = 0; k < 10; ++k) sum += pn.bernsteinWeights[s * 10 + k];
      EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
    // Edge k runs from corner k to corner k + 1 exactly; its inner samples have the third
    // corner's weight 0 (u weights corner 1, v corner 0, w corner 2).
    const uint32_t cornerOf[3] = {1, 0, 2};  // barycentric component of each corner
    for (uint32_t e = 0; e < 3; ++e) {
      std::vector<uint32_t> order = PNTriangleMesh::edgeSampleOrder(level, e);
      ASSERT_EQ(order.size(), size_t(level + 2));
      EXPECT_EQ(pn.barycentrics[order.front() * 3 + cornerOf[e]], 1.0f);
      EXPECT_EQ(pn.barycentrics[order.back() * 3 + cornerOf[(e + 1) % 3]], 1.0f);
      for (uint32_t s : order) EXPECT_EQ(pn.barycentrics[s * 3 + cornerOf[(e + 2) % 3]], 0.0f);
    }
    // Small triangles keep the base triangle's winding: positive area in (v, w) coordinates
    // with corner 0 at (1, 0), corner 1 at (0, 0) and corner 2 at (0, 1) measured as below.
    for (size_t t = 0; t < pn.patternTriangles.size(); t += 3) {
      auto point = [&](uint32_t s) {
        // Plane position: corner 0 (0,0), corner 1 (1,0), corner 2 (0,1).
        return std::pair<float, float>(pn.barycentrics[s * 3], pn.barycentrics[s * 3 + 2]);
      };
      auto [ax, ay] = point(pn.patternTriangles[t]);
      auto [bx, by] = point(pn.patternTriangles[t + 1]);
      auto [cx, cy] = point(pn.patternTriangles[t + 2]);
      EXPECT_GT((bx - ax) * (cy - ay) - (by - ay) * (cx - ax), 0.0f) << "small triangle " << t / 3;
    }
  }
}

TEST(PNTriangleMesh, LevelZeroCopiesCornersAndSmoothingZeroStaysFlat) {
  SmartReference<Mesh> base = makeMesh(bentQuad());
  PNRun zero = generate(base, 0);
  ASSERT_EQ(zero.out->numVertices(), 4u);
  EXPECT_EQ(zero.out->numIndices(), 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    const uint32_t v = zero.out->indices()[i], b = base->indices()[i];
    for (uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(at(*zero.out, orvo::MESH_ATTR_POSITION, v)[c], at(*base, orvo::MESH_ATTR_POSITION, b)[c]);
      EXPECT_EQ(at(*zero.out, orvo::MESH_ATTR_NORMAL, v)[c], at(*base, orvo::MESH_ATTR_NORMAL, b)[c]);
    }
  }
  // Flat: every sample of a base triangle lies in its plane; smoothing 1 leaves it.
  for (float smoothing : {0.0f, 1.0f}) {
    PNRun run = generate(base, 3, smoothing);
    float farthest = 0;
    const uint32_t perTriangle = 3 * 16;
    for (uint32_t t = 0; t < 2; ++t) {
      const float* p[3];
      for (uint32_t c = 0; c < 3; ++c) p[c] = at(*base, orvo::MESH_ATTR_POSITION, base->indices()[t * 3 + c]);
      const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (uint32_t i = 0; i < perTriangle; ++i) {
        const float* q = at(*run.out, orvo::MESH_ATTR_POSITION, run.out->indices()[t * perTriangle + i]);
        const float d = ((q[0] - p[0][0]) * n[0] + (q[1] - p[0][1]) * n[1] + (q[2] - p[0][2]) * n[2]) / l;
        farthest = std::max(farthest, std::fabs(d));
      }
    }
    if (smoothing == 0.0f) {
      EXPECT_LT(farthest, 1e-6f);
    } else {
      EXPECT_GT(farthest, 0.01f);
    }
  }
}

TEST(PNTriangleMesh, SharedEdgesShareVerticesAndSeamsShareExactPositions) {
  const uint32_t level = 3, z = 15, edge = level + 2;
  PNRun shared = generate(makeMesh(bentQuad()), level);
  EXPECT_EQ(shared.out->numVertices(), 2 * z - edge);
  EXPECT_EQ(shared.desc->pnTriangleMesh->triangles[1].seamlessEdges, 1u);  // its edge 0 is 0-2
  EXPECT_EQ(shared.desc->pnTriangleMesh->evalVertices.size(), size_t(2 * z - edge));

  PNRun seam = generate(makeMesh(seamQuad()), level);
  ASSERT_EQ(seam.out->numVertices(), 2 * z);
  EXPECT_EQ(seam.desc->pnTriangleMesh->triangles[1].sharedEdges, 1u);
  EXPECT_EQ(seam.desc->pnTriangleMesh->triangles[1].seamlessEdges, 0u);
  // Edge 0 of the second triangle (4 -> 5) against edge 2 of the first (2 -> 0), reversed.
  const std::vector<uint32_t> mine = PNTriangleMesh::edgeSampleOrder(level, 0);
  const std::vector<uint32_t> theirs = PNTriangleMesh::edgeSampleOrder(level, 2);
  for (uint32_t i = 0; i < edge; ++i) {
    const uint32_t a = vertexOf(seam, 1, mine[i]), b = vertexOf(seam, 0, theirs[edge - 1 - i]);
    EXPECT_NE(a, b);
    for (uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(at(*seam.out, orvo::MESH_ATTR_POSITION, a)[c], at(*seam.out, orvo::MESH_ATTR_POSITION, b)[c]);
    }
  }
  // The seam separates texture coordinates: the second triangle's side takes its own.
  EXPECT_NE(at(*seam.out, orvo::MESH_ATTR_TEXCOORD0, vertexOf(seam, 1, mine[0]))[0], 0.0f);

  // A fan whose last triangle meets two earlier ones that do not meet each other: vertex 0
  // stays one vertex for all three.
  //
  //        3 ---- 2
  //       /  \ T2 / \ .
  //      4 T1  0  T0 1
  Fixture fan;
  fan.positions = {0, 0, 0, 2, 0, 0, 1, 1, 0, -1, 1, 0, -2, 0, 0};
  fan.normals.assign(15, 0.0f);
  for (uint32_t v = 0; v < 5; ++v) fan.normals[v * 3 + 2] = 1.0f;
  fan.indices = {0, 1, 2, 0, 3, 4, 0, 2, 3};
  for (uint32_t level : {0u, 2u}) {
    const uint32_t z = (level + 2) * (level + 3) / 2;
    EXPECT_EQ(generate(makeMesh(fan), level).out->numVertices(), 3 * z - 2 * (level + 2)) << level;
  }
}

TEST(PNTriangleMesh, UpdatesInPlaceAfterSmoothingAndBaseChanges) {
  SmartReference<Mesh> base = makeMesh(bentQuad());
  PNRun run = generate(base, 2, 1.0f);
  PNTriangleMesh& pn = *run.desc->pnTriangleMesh;
  const uint32_t n = run.out->numVertices() * 3;
  // A smoothing change re-evaluates the same mesh into what a fresh generation gives.
  run.desc->pnSmoothing = 0.4f;
  ASSERT_TRUE(pn.updateMesh(*run.desc, *run.out));
  PNRun fresh = generate(base, 2, 0.4f);
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(run.out->attribute(orvo::MESH_ATTR_POSITION)[i], fresh.out->attribute(orvo::MESH_ATTR_POSITION)[i]);
  }
  // Moved base vertices reach the surface through refreshOriginalVertices; scaling about the
  // origin scales every sample.
  base->attribute(orvo::MESH_ATTR_POSITION)[2 * 3 + 2] = 0.5f;
  ASSERT_TRUE(pn.refreshOriginalVertices());
  ASSERT_TRUE(pn.updateMesh(*run.desc, *run.out));
  std::vector<float> before(run.out->attribute(orvo::MESH_ATTR_POSITION), run.out->attribute(orvo::MESH_ATTR_POSITION) + n);
  const uint32_t corner2 = vertexOf(run, 0, PNTriangleMesh::edgeSampleOrder(2, 1).back());
  EXPECT_EQ(at(*run.out, orvo::MESH_ATTR_POSITION, corner2)[2], 0.5f);
  for (uint32_t i = 0; i < base->numVertices() * 3; ++i) base->attribute(orvo::MESH_ATTR_POSITION)[i] *= 2.0f;
  ASSERT_TRUE(pn.scaleControlPoints(2.0f));
  ASSERT_TRUE(pn.updateMesh(*run.desc, *run.out));
  for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(run.out->attribute(orvo::MESH_ATTR_POSITION)[i], 2.0f * before[i], 1e-5f);
}

TEST(PNTriangleMesh, RefusalsAreLoggedAndLeaveNoMesh) {
  const uint32_t mark = orvo::logEntryCount();
  PNTriangleMesh empty;
  EXPECT_FALSE(empty.scaleControlPoints(2.0f));
  EXPECT_FALSE(empty.refreshOriginalVertices());
  PNRun run = generate(makeMesh(bentQuad()), 1);
  EXPECT_FALSE(run.desc->pnTriangleMesh->scaleControlPoints(1.0f));
  // A mesh of another layout is not written into.
  PNRun other = generate(makeMesh(bentQuad()), 2);
  EXPECT_FALSE(run.desc->pnTriangleMesh->updateMesh(*run.desc, *other.out));
  // A triangle naming a vertex the mesh lacks.
  Fixture broken = bentQuad();
  broken.indices[4] = 9;
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  desc->baseMesh = makeMesh(broken);
  PNTriangleMesh pn;
  EXPECT_FALSE(pn.initFromMesh(*desc));
  std::vector<std::string> lines;
  orvo::LogEntry entry;
  for (uint32_t i = mark; orvo::getLogEntry(i, entry); ++i) lines.push_back(entry.text);
  const std::vector<std::string> expected = {
      "PNTriangleMesh::scaleControlPoints - mesh not setup", "PNTriangleMesh::refreshOriginalVertices - mesh not setup",
      "PNTriangleMesh::scaleControlPoints - mesh not setup"};
  ASSERT_GE(lines.size(), 5u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
  // Tessellation is clamped by the setter; counts past 32-bit indices are refused.
  MeshSubdivisionDescriptor settings;
  settings.setPnTessellation(40);
  EXPECT_EQ(settings.pnTessellation, 16u);
  uint64_t slots = 0, small = 0;
  EXPECT_TRUE(PNTriangleMesh::levelCounts(16, 2000000, slots, small));
  EXPECT_EQ(small, uint64_t(289) * 2000000);
  EXPECT_FALSE(PNTriangleMesh::levelCounts(16, 3000000, slots, small));
  EXPECT_EQ(slots, uint64_t(171) * 3000000);
}

// An owner with a two-cluster skin: vertex 1 wholly on cluster 1, the others on cluster 0,
// and a tangent method the generation asks for.
class SkinnedOwner : public orvo::SubdivisionOwner {
 public:
  explicit SkinnedOwner(int32_t p_method) : method(p_method) {}
  int32_t tangentMethod() const override {
    ++methodAsked;
    return method;
  }
  bool skinRestArrays(const float*&, const float*&, uint32_t&) const override { return false; }
  uint32_t skinClusterCount() const override { return 2; }
  bool skinVertexWeights(float* r_table, uint32_t p_count) const override {
    for (uint32_t v = 0; v < p_count; ++v) r_table[v * 2 + (v == 1 ? 1 : 0)] = 1.0f;
    return true;
  }
  bool createSkinRig(MeshSubdivisionDescriptor&, const float* p_weights, uint32_t p_count, uint32_t p_clusters) override {
    weights.assign(p_weights, p_weights + size_t(p_count) * p_clusters);
    return true;
  }
  void copySkinRigRest(MeshSubdivisionDescriptor&, const Mesh& p_mesh, bool p_positionsOnly) override {
    restVertices = p_mesh.numVertices();
    allStreams = !p_positionsOnly;
  }
  int32_t method = 0;
  mutable int methodAsked = 0;
  std::vector<float> weights;
  uint32_t restVertices = 0;
  bool allStreams = false;
};

TEST(PNTriangleMesh, OwnerSkinRowsFollowTheBarycentrics) {
  // Maya tangents keep the numbering; MikkTSpace welds its own (here splitting the mirrored
  // diagonal), and the rows follow the triangle corners to the new vertices.
  for (int32_t method : {2, 1}) {
    SCOPED_TRACE(method);
    SkinnedOwner owner(method);
    PNRun run = generate(makeMesh(mirroredQuad()), 1, 1.0f, &owner);
    EXPECT_EQ(owner.methodAsked, 1);
    EXPECT_EQ(run.out->numVertices(), method == 1 ? 12u : 9u);
    ASSERT_EQ(owner.weights.size(), size_t(run.out->numVertices()) * 2);
    EXPECT_EQ(owner.restVertices, run.out->numVertices());
    EXPECT_TRUE(owner.allStreams);
    // In the first triangle (0, 1, 2) the midpoint of edge 0-1 is half on cluster 1, the
    // midpoint of edge 2-0 not at all; every row sums to one.
    EXPECT_FLOAT_EQ(owner.weights[vertexOf(run, 0, PNTriangleMesh::edgeSampleOrder(1, 0)[1]) * 2 + 1], 0.5f);
    EXPECT_FLOAT_EQ(owner.weights[vertexOf(run, 0, PNTriangleMesh::edgeSampleOrder(1, 2)[1]) * 2 + 1], 0.0f);
    for (uint32_t v = 0; v < run.out->numVertices(); ++v) {
      EXPECT_FLOAT_EQ(owner.weights[v * 2] + owner.weights[v * 2 + 1], 1.0f);
    }
    // The smoothing slider re-evaluates in place, through the welded numbering too.
    run.desc->pnSmoothing = 0.5f;
    ASSERT_TRUE(run.desc->pnTriangleMesh->updateMesh(*run.desc, *run.out));
    SkinnedOwner again(method);
    PNRun fresh = generate(makeMesh(mirroredQuad()), 1, 0.5f, &again);
    ASSERT_EQ(fresh.out->numVertices(), run.out->numVertices());
    for (uint32_t i = 0; i < run.out->numVertices() * 3; ++i) {
      EXPECT_EQ(run.out->attribute(orvo::MESH_ATTR_POSITION)[i], fresh.out->attribute(orvo::MESH_ATTR_POSITION)[i]);
      EXPECT_EQ(run.out->attribute(orvo::MESH_ATTR_NORMAL)[i], fresh.out->attribute(orvo::MESH_ATTR_NORMAL)[i]);
    }
  }
}

TEST(PNTriangleMesh, SubMeshRangesScaleWithTheLevel) {
  SmartReference<Mesh> base = makeMesh(bentQuad());
  PNRun run;
  run.desc = new MeshSubdivisionDescriptor;
  run.desc->baseMesh = base;
  run.desc->setPnTessellation(2);
  run.desc->baseSubMeshRanges = run.desc->subMeshRanges = {{0, 3, 0, 0}, {3, 3, 0, 0}};
  run.desc->pnTriangleMesh = std::make_unique<PNTriangleMesh>();
  ASSERT_TRUE(run.desc->pnTriangleMesh->initFromMesh(*run.desc));
  ASSERT_TRUE(run.desc->pnTriangleMesh->generateMesh(*run.desc));
  const std::vector<orvo::SubMeshRange>& r = run.desc->subMeshRanges;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].indexStart, 0u);
  EXPECT_EQ(r[0].indexCount, 27u);
  EXPECT_EQ(r[0].lineCount, 54u);
  EXPECT_EQ(r[1].indexStart, 27u);
  EXPECT_EQ(r[1].lineStart, 54u);
  // One range covers the whole mesh.
  PNRun one = generate(base, 2);
  one.desc->subMeshRanges = {{0, 6, 0, 0}};
  SmartReference<Mesh> out = one.desc->pnTriangleMesh->generateMesh(*one.desc);
  EXPECT_EQ(one.desc->subMeshRanges[0].indexCount, out->numIndices());
  EXPECT_EQ(one.desc->subMeshRanges[0].lineCount, out->numWireframeIndices());
}

}  // namespace
