// orvo::Mesh: attribute slots, unique ids and the connectivity maps.
#include "mesh/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "mesh/meshmeasure.h"
#include "mesh/meshnormals.h"
#include "mesh/positionsearch.h"
#include "mesh/tangentgenerator.h"
#include "mesh/vec3.h"
#include "mesh/meshfixtures.h"

using namespace orvo;

TEST(Mesh, SetVertexAttributeKeepsDataForTheSameComponentCount) {
  SmartReference<Mesh> mesh = makeReference<Mesh>(MeshDesc{0, 4, 0, 0});
  const float zero[2] = {0.0f, 0.0f};
  float* uv = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, zero);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(uv[i], 0.0f);
  uv[3] = 7.0f;
  const float one[2] = {1.0f, 1.0f};
  EXPECT_EQ(mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2, one), uv);
  EXPECT_EQ(uv[3], 7.0f);  // the default is not applied to an unchanged slot
  EXPECT_EQ(mesh->memorySize(), 4u * 2 * 4);
  mesh->clearVertexAttribute(MESH_ATTR_TEXCOORD0);
  EXPECT_EQ(mesh->attribute(MESH_ATTR_TEXCOORD0), nullptr);
  EXPECT_EQ(mesh->components(MESH_ATTR_TEXCOORD0), 0);

  SmartReference<Mesh> empty = makeReference<Mesh>(MeshDesc{});
  EXPECT_EQ(empty->setVertexAttribute(MESH_ATTR_POSITION, 3, zero), nullptr);
  EXPECT_EQ(empty->components(MESH_ATTR_POSITION), 0);
  EXPECT_EQ(empty->setVertexAttribute(11, 3), nullptr);
}

TEST(Mesh, UniqueIdsAscendAndRestoredIdsAreNeverRepeated) {
  SmartReference<Mesh> a = makeReference<Mesh>(MeshDesc{});
  SmartReference<Mesh> b = makeReference<Mesh>(MeshDesc{});
  EXPECT_GT(b->uniqueId(), a->uniqueId());
  b->setUniqueId(a->uniqueId() + 1000);
  SmartReference<Mesh> c = makeReference<Mesh>(MeshDesc{});
  EXPECT_EQ(c->uniqueId(), a->uniqueId() + 1001);
}

TEST(Mesh, SplitCubeMaps) {
  SmartReference<Mesh> cube = kvtest::splitCube();
  ASSERT_TRUE(cube->identifySharedVertexPositions());
  ASSERT_EQ(cube->sharedVertexPositions.size(), 8u);
  std::set<uint32_t> seen;
  for (const auto& group : cube->sharedVertexPositions) {
    ASSERT_EQ(group.size(), 3u);
    for (uint32_t v : group) {
      seen.insert(v);
      EXPECT_EQ(cube->fusedIndexMap[v], group[0]);
    }
    EXPECT_LT(group[1], group[2]);
  }
  EXPECT_EQ(seen.size(), 24u);

  std::vector<uint32_t> duplicates;
  ASSERT_TRUE(cube->generateDuplicateVertexMap(duplicates));
  ASSERT_EQ(duplicates.size(), 72u);
  uint32_t heads3 = 0, heads0 = 0;
  for (uint32_t v = 0; v < 24; ++v) {
    uint32_t count = duplicates[2 * v], offset = duplicates[2 * v + 1];
    if (count == 3) {
      ++heads3;
      EXPECT_EQ(duplicates[48 + offset], v);  // the representative heads its own list
    } else {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(offset, 0u);
      ++heads0;
    }
  }
  EXPECT_EQ(heads3, 8u);
  EXPECT_EQ(heads0, 16u);

  std::vector<uint32_t> valence;
  ASSERT_TRUE(cube->generateVertexValenceMap(valence, true));
  EXPECT_EQ(valence.size(), 2u * 24 + 3 * 12);
  // Without the fused flag each corner counts only its own vertex's triangles.
  ASSERT_TRUE(cube->generateVertexValenceMap(valence, false));
  EXPECT_EQ(valence[0], 2u);  // vertex 0 is the first corner of both triangles of its face

  // Closed: every edge has a neighbour that runs it backwards, and every cube edge is a seam
  // while the diagonals inside a face are not.
  for (uint32_t t = 0; t < 12; ++t) {
    TrianglePatch patch;
    ASSERT_TRUE(cube->getTrianglePatch(t, patch));
    for (int e = 0; e < 3; ++e) {
      ASSERT_GE(patch.neighbours[e], 0) << t << " " << e;
      bool sameFace = uint32_t(patch.neighbours[e]) / 2 == t / 2;
      EXPECT_EQ(patch.texcoordContinuous[e], sameFace ? 1 : 0) << t << " " << e;
      const uint32_t* other = cube->indices() + 3 * patch.neighbours[e];
      const uint32_t* mine = cube->indices() + 3 * t;
      EXPECT_EQ(cube->fusedIndexMap[other[patch.neighbourCorners[e]]], cube->fusedIndexMap[mine[(e + 1) % 3]]);
    }
  }
}

TEST(Mesh, PatchOfOpenEdgeAndMeshWithoutTexcoords) {
  // Two triangles sharing the diagonal of a square: the outer edges have no neighbour; without
  // texture coordinates the shared edge counts as seamless even across split vertices.
  SmartReference<Mesh> quad = kvtest::buildMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, 4, 5});
  TrianglePatch patch;
  ASSERT_TRUE(quad->getTrianglePatch(0, patch));
  EXPECT_EQ(patch.neighbours[0], -1);
  EXPECT_EQ(patch.neighbours[1], -1);
  EXPECT_EQ(patch.neighbours[2], 1);
  EXPECT_EQ(patch.neighbourCorners[2], 0);
  EXPECT_EQ(patch.texcoordContinuous[2], 1);
  std::string error;
  EXPECT_FALSE(quad->getTrianglePatch(2, patch, &error));
  EXPECT_EQ(error, "Mesh::getTrianglePatch - triangle 2 of 2 does not exist");
}

TEST(Mesh, ExactPositionsOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 0.0 and -0.0 differ; two NaN vertices with the same bits are still not fused; two equal
  // positions are.
  SmartReference<Mesh> mesh = kvtest::buildMesh({0.0f, 1, 1, -0.0f, 1, 1, nan, 2, 2, nan, 2, 2, 5, 5, 5, 5, 5, 5}, {});
  std::vector<uint32_t> fused;
  EXPECT_FALSE(mesh->generateFusedIndexMap(fused));
  ASSERT_EQ(fused.size(), 6u);
  EXPECT_EQ(fused[0], 0u);
  EXPECT_EQ(fused[1], 1u);
  EXPECT_EQ(fused[2], 2u);
  EXPECT_EQ(fused[3], 3u);
  EXPECT_EQ(fused[4], fused[5]);
  // Positions of fewer than 3 components are refused rather than read past their end.
  SmartReference<Mesh> flat = makeReference<Mesh>(MeshDesc{0, 3, 0, 0});
  flat->setVertexAttribute(MESH_ATTR_POSITION, 2);
  EXPECT_FALSE(flat->generateFusedIndexMap(fused));
  TrianglePatch patch;
  EXPECT_FALSE(flat->getTrianglePatch(0, patch));
}

TEST(PositionSearch, FindsEveryCopyAmongManyPoints) {
  // A flat grid (one axis constant) with every point stored three times, plus one lone point
  // repeated 20 times (more than a bucket holds).
  std::vector<float> positions;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) {
      for (int k = 0; k < 3; ++k) positions.insert(positions.end(), {float(i), 0.5f, float(j) * 0.25f});
    }
  }
  for (int k = 0; k < 20; ++k) positions.insert(positions.end(), {-1.0f, -1.0f, -1.0f});
  PositionSearch search;
  ASSERT_TRUE(fuseVertexIndices(search, positions.data(), uint32_t(positions.size() / 3)));
  for (uint32_t v = 0; v < positions.size() / 3; v += 37) {
    std::vector<uint32_t> found;
    findVerticesAtPosition(search, &positions[3 * v], found);
    EXPECT_EQ(found.size(), v < 4800 ? 3u : 20u);
  }
  PositionSearch none;
  EXPECT_FALSE(fuseVertexIndices(none, positions.data(), 0));
}

TEST(Mesh, PolyGroupOfTriangle) {
  std::vector<PolyGroup> groups = {{0, 2}, {6, 1}, {12, 3}};
  EXPECT_EQ(findPolyGroupOfTriangle(groups, 1).indexStart, 0u);
  EXPECT_EQ(findPolyGroupOfTriangle(groups, 2).indexStart, 6u);
  PolyGroup lone = findPolyGroupOfTriangle(groups, 3);  // between groups: its own polygon
  EXPECT_EQ(lone.indexStart, 9u);
  EXPECT_EQ(lone.triangleCount, 1u);
  EXPECT_EQ(findPolyGroupOfTriangle(groups, 6).indexStart, 12u);
}

// Large arrays are page-mapped and kept for reuse once freed: a kept mapping handed out again
// is whole and writable, and a default fill still covers every value of it.
TEST(Mesh, LargeArraysFreedAndAllocatedAgainHoldWhatIsWritten) {
  constexpr uint32_t kVertices = 1u << 20;  // 12 MiB of positions
  const float* first = nullptr;
  for (int round = 0; round < 3; ++round) {
    SmartReference<Mesh> mesh = makeReference<Mesh>(MeshDesc{0, kVertices, 0, 0});
    const float fill[3] = {float(round), 2.0f, 3.0f};
    float* p = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3, fill);
    if (round == 1) {
      EXPECT_EQ(p, first) << "the freed mapping of the same size is used again";
    }
    if (round == 0) first = p;
    uint64_t wrong = 0;
    for (uint64_t i = 0; i < uint64_t(kVertices) * 3; ++i) wrong += p[i] != fill[i % 3];
    EXPECT_EQ(wrong, 0u);
  }
}

// The box over the indexed vertices, found over ranges of index entries on several threads,
// is the one a single ordered pass finds: entries past the vertices are passed over, extremes
// in any range count, and of two equal zeros the first indexed one is kept.
TEST(MeshMeasure, BoundsOverManyIndexRangesEqualOneOrderedPass) {
  constexpr uint32_t kVertices = 1000, kIndices = 3 * 400000;
  SmartReference<Mesh> mesh = makeReference<Mesh>(MeshDesc{kIndices, kVertices, 0, 0});
  float* p = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  for (uint32_t v = 0; v < kVertices; ++v) {
    p[3 * v] = float(v % 17) - 8.0f;
    p[3 * v + 1] = v % 2 ? -0.0f : 0.0f;
    p[3 * v + 2] = 1.0f;
  }
  p[3 * 999 + 2] = 50.0f;   // indexed only in the last range
  p[3 * 998 + 2] = -50.0f;  // never indexed
  uint32_t* index = mesh->indices();
  for (uint32_t i = 0; i < kIndices; ++i) index[i] = i % 7 == 3 ? kVertices + i : (i * 7919u) % 997u + 1u;
  index[kIndices - 1] = 999;
  float lo[3], hi[3];
  ASSERT_TRUE(computeMeshBounds(mesh, lo, hi));
  float slo[3], shi[3];
  for (int a = 0; a < 3; ++a) slo[a] = std::numeric_limits<float>::infinity(), shi[a] = -slo[a];
  for (uint32_t i = 0; i < kIndices; ++i) {
    if (index[i] >= kVertices) continue;
    for (int a = 0; a < 3; ++a) slo[a] = std::min(slo[a], p[3 * index[i] + a]), shi[a] = std::max(shi[a], p[3 * index[i] + a]);
  }
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(lo[a], slo[a]);
    EXPECT_EQ(hi[a], shi[a]);
    EXPECT_EQ(std::signbit(lo[a]), std::signbit(slo[a]));
    EXPECT_EQ(std::signbit(hi[a]), std::signbit(shi[a]));
  }
  EXPECT_EQ(hi[2], 50.0f);
  EXPECT_EQ(lo[2], 1.0f);
}

// A quad (two triangles) and a lone triangle whose corners lie near both ends of the float range,
// where the edges and their cross products pass it, or only the squared length of those. Each
// face lies in z = 0, so every normal is +z.
TEST(MeshNormals, FacesNearTheFloatRangeGetFiniteUnitNormals) {
  for (const float scale : {3.0e38f, 5.0e18f}) {
    const float s = scale;
    const std::vector<float> positions = {-s, -s, 0, s, -s, 0, s, s, 0, -s, s, 0, -s, -s, 0, s, -s, 0, 0, s, 0};
    SmartReference<Mesh> mesh = kvtest::buildMesh(positions, {0, 1, 2, 0, 2, 3, 4, 5, 6});
    mesh->polyGroups = {{0, 2}, {6, 1}};
    float* uv = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2);
    for (uint32_t v = 0; v < mesh->numVertices(); ++v)
      for (int k = 0; k < 2; ++k) uv[2 * v + k] = positions[3 * v + k] / s;
    mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3);
    const auto expectUp = [&](uint32_t p_slot, const char* p_what) {
      const float* n = mesh->attribute(p_slot);
      for (uint32_t v = 0; v < mesh->numVertices(); ++v)
        EXPECT_TRUE(n[3 * v] == 0.0f && n[3 * v + 1] == 0.0f && n[3 * v + 2] == 1.0f)
            << p_what << " at scale " << s << ", vertex " << v << ": " << n[3 * v] << " " << n[3 * v + 1] << " " << n[3 * v + 2];
    };
    ASSERT_TRUE(computeVertexNormals(mesh));
    expectUp(MESH_ATTR_NORMAL, "vertex normals");
    ASSERT_TRUE(computeFusedNormals(mesh));
    expectUp(MESH_ATTR_NORMAL, "fused normals");
    ASSERT_TRUE(computeSmoothCageNormals(mesh));
    expectUp(MESH_ATTR_CAGE_NORMAL, "cage normals");
    // The plugin mesh's tangent frame from those normals: finite and of unit length.
    mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
    mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
    SmartReference<Mesh> framed = createTangentGenerator(TANGENT_METHOD_PELLIVAR)->generate(mesh, false);
    const Mesh& m = framed ? *framed : *mesh;
    for (uint32_t slot : {MESH_ATTR_TANGENT, MESH_ATTR_BITANGENT, MESH_ATTR_NORMAL}) {
      ASSERT_GE(m.components(slot), 3u);
      for (uint32_t v = 0; v < m.numVertices(); ++v) {
        const Vec3 d = load(m.attribute(slot) + m.components(slot) * v);
        EXPECT_NEAR(length(d), 1.0f, 1e-5f) << "slot " << slot << " at scale " << s << ", vertex " << v << ": " << d.x
                                            << " " << d.y << " " << d.z;
      }
    }
  }
}

// Ordinary faces keep the float normals they always had, to the bit: each face's unit normal,
// summed per vertex and normalised.
TEST(MeshNormals, OrdinaryFacesKeepTheirNormalsToTheBit) {
  SmartReference<Mesh> mesh = kvtest::splitCube();
  float* p = mesh->attribute(MESH_ATTR_POSITION);
  for (uint32_t i = 0; i < 3 * mesh->numVertices(); ++i) p[i] = p[i] * (1.7f + 0.3f * float(i % 5)) - 0.37f * float(i % 3);
  ASSERT_TRUE(computeVertexNormals(mesh));
  std::vector<Vec3> sums(mesh->numVertices());
  for (uint32_t t = 0; t < mesh->numTriangles(); ++t) {
    const uint32_t* c = mesh->indices() + 3 * t;
    const Vec3 p0 = load(p + 3 * c[0]);
    const Vec3 n = normalise(cross(load(p + 3 * c[1]) - p0, load(p + 3 * c[2]) - p0));
    for (int k = 0; k < 3; ++k) sums[c[k]] = sums[c[k]] + n;
  }
  for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
    const Vec3 want = normalise(sums[v]), got = load(mesh->attribute(MESH_ATTR_NORMAL) + 3 * v);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof(Vec3)), 0) << "vertex " << v;
  }
}
