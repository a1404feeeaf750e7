// The adaptive mesh through its library interface: material blocks out of order, skin weights
// kept inside each polygon's clusters, lookups across grids, and the reduced lists and refresh
// of meshes with triangles and larger polygons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "mesh/objfixture.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"

namespace {

using orvo::AdaptiveMesh;
using orvo::AdaptiveSurface;
using orvo::AdaptiveVertex;
using orvo::Mesh;
using orvo::MeshSubdivisionDescriptor;
using orvo::SmartReference;

// Generates small polygon meshes from OBJ text at a chosen subdivision level and then works on the
// adaptive mesh left in the descriptor. Tests change that state directly, such as material blocks,
// cluster weights, reduction settings or base positions, and call the library again to see how
// index lists, weights and lookups follow. Lookups across grids come after the call that links
// neighbouring surfaces. Log text is read from a mark taken before the call under test, so earlier
// entries do not count.
SmartReference<MeshSubdivisionDescriptor> generate(const std::string& p_obj, uint32_t p_level, uint32_t p_mode = 0) {
  orvo::ObjFixture fixture;
  std::string error;
  EXPECT_TRUE(orvo::parseObjFixture(p_obj, fixture, error)) << error;
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  desc->baseMesh = fixture.mesh;
  desc->requestedLevel = desc->level = p_level;
  desc->mode = p_mode;
  // One range over the whole base mesh; tests that need more material blocks resize the list
  // afterwards.
  desc->baseSubMeshRanges = desc->subMeshRanges = {{0, fixture.mesh->numIndices(), 0, 0}};
  orvo::SubDivLevelList levels;
  EXPECT_TRUE(orvo::SubDivLevel::setupSubdivLevels(*desc, levels));
  EXPECT_TRUE(orvo::SubDivLevel::processSubdivLevels(*desc, levels));
  return desc;
}

// p_mark is the entry count taken before the action; the loop ends at the first index the log does
// not have.
std::string logSince(uint32_t p_mark) {
  std::string text;
  orvo::LogEntry entry;
  for (uint32_t i = p_mark; orvo::getLogEntry(i, entry); ++i) text += entry.text;
  return text;
}

// Two unit quads side by side, rows running the same way.
const char* kTwoQuads = "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nf 1 2 5 4\nf 2 3 6 5\n";

TEST(AdaptiveMesh, MaterialBlocksOutOfOrderStopTheLists) {
  SmartReference<MeshSubdivisionDescriptor> desc = generate(kTwoQuads, 1);
  AdaptiveMesh& mesh = *desc->adaptiveMesh;
  // Gives blocks 0 to 2 a range each, so only the order of the blocks is at issue.
  desc->subMeshRanges.resize(3);
  mesh.surfaces[0].materialBlock = 1;
  mesh.surfaces[1].materialBlock = 0;
  std::vector<uint32_t> triangles, lines, origins;
  std::vector<orvo::PolyGroup> groups, runs;
  const uint32_t mark = orvo::logEntryCount();
  mesh.generateMaximumDetail(*desc, triangles, lines, groups, runs, origins);
  EXPECT_NE(logSince(mark).find("AdaptiveMesh::generateMaximumDetail - quad material blocks out of order"), std::string::npos);
  // At level 1 a quad has 2 x 2 cells of two triangles, which is 4 * 2 * 3 = 24 indices.
  EXPECT_EQ(triangles.size(), 24u);  // the first quad's cells only
}

TEST(AdaptiveMesh, MaterialBlockWithoutSurfacesClosesEmpty) {
  SmartReference<MeshSubdivisionDescriptor> desc = generate(kTwoQuads, 1);
  AdaptiveMesh& mesh = *desc->adaptiveMesh;
  desc->subMeshRanges.resize(3);
  // The blocks run 0, 2, which is still ascending; block 1 is skipped and must come out as an
  // empty range that starts where block 0 ends.
  mesh.surfaces[1].materialBlock = 2;
  std::vector<uint32_t> triangles, lines, origins;
  std::vector<orvo::PolyGroup> groups, runs;
  const uint32_t mark = orvo::logEntryCount();
  mesh.generateMaximumDetail(*desc, triangles, lines, groups, runs, origins);
  EXPECT_EQ(logSince(mark).find("out of order"), std::string::npos);
  ASSERT_EQ(triangles.size(), 48u);
  EXPECT_EQ(desc->subMeshRanges[0].indexStart, 0u);
  EXPECT_EQ(desc->subMeshRanges[0].indexCount, 24u);
  EXPECT_EQ(desc->subMeshRanges[1].indexStart, 24u);
  EXPECT_EQ(desc->subMeshRanges[1].indexCount, 0u);
}

TEST(AdaptiveMesh, ClusterWeightsStayInsideEachPolygonsClusters) {
  SmartReference<MeshSubdivisionDescriptor> desc = generate(kTwoQuads, 2);
  AdaptiveMesh& mesh = *desc->adaptiveMesh;
  orvo::SubDivLevel& level0 = *mesh.baseInputLevel;
  level0.numClusters = 2;
  // All six base vertices weigh 0.5 on both clusters, but the left quad lists only cluster 0 and
  // the right only cluster 1, so a weight on the other cluster would have leaked past that list.
  level0.clusterWeights.assign(6 * 2, 0.5f);
  level0.polyClusters = {{0}, {1}};
  std::vector<float> weights(size_t(desc->fullSubdivisionMesh->numVertices()) * 2, 0.0f);
  ASSERT_TRUE(mesh.interpolateClusterWeights(*desc, weights.data()));
  const AdaptiveSurface& left = mesh.surfaces[0];
  const AdaptiveSurface& right = mesh.surfaces[1];
  // At level 2 this is the middle of each quad, away from the edge they share. The weight stays
  // 0.5 and is not scaled up to 1 for the cluster left out.
  const AdaptiveVertex* a = left.at(2, 2);
  const AdaptiveVertex* b = right.at(2, 2);
  EXPECT_FLOAT_EQ(weights[a->vertexIndex * 2 + 0], 0.5f);
  EXPECT_EQ(weights[a->vertexIndex * 2 + 1], 0.0f);
  EXPECT_EQ(weights[b->vertexIndex * 2 + 0], 0.0f);
  EXPECT_FLOAT_EQ(weights[b->vertexIndex * 2 + 1], 0.5f);
}

TEST(AdaptiveMesh, LookupsAcrossGrids) {
  SmartReference<MeshSubdivisionDescriptor> desc = generate(kTwoQuads, 2);
  AdaptiveMesh& mesh = *desc->adaptiveMesh;
  mesh.setupSurfaceNeighbors(*desc);
  const AdaptiveSurface& left = mesh.surfaces[0];
  const AdaptiveSurface& right = mesh.surfaces[1];
  const int32_t r = int32_t(left.gridResolution);
  EXPECT_EQ(right.leftNeighbor, &left);
  // Column r - 1 of the left grid and column 0 of the right are the same edge, so column -1 on the
  // right is column r - 2 on the left.
  for (int32_t row = 0; row < r; ++row) EXPECT_EQ(mesh.getAdaptiveVertex(right, -1, row), left.at(r - 2, row)) << row;
  const uint32_t mark = orvo::logEntryCount();
  EXPECT_EQ(mesh.getAdaptiveVertex(left, -1, 2), nullptr);  // the mesh's border
  EXPECT_EQ(mesh.getAdaptiveVertex(left, 2, -1), nullptr);
  EXPECT_EQ(logSince(mark), "");

  // A pentagon on the quad's top edge: the sub-quads at that edge see the quad across it, and
  // a point one row beyond the sub-quad's grid lies in the quad's grid.
  SmartReference<MeshSubdivisionDescriptor> mixed =
      generate("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 3 3 0\nv 1 4 0\nv -1 3 0\nf 1 2 3 4\nf 4 3 5 6 7\n", 2);
  AdaptiveMesh& m = *mixed->adaptiveMesh;
  m.setupSurfaceNeighbors(*mixed);
  const AdaptiveSurface& quad = m.surfaces[0];
  const AdaptiveSurface& pentagon = m.surfaces[1];
  ASSERT_FALSE(pentagon.hasGrid());
  ASSERT_EQ(m.cornerCount(pentagon), 5u);
  const AdaptiveSurface* bottom = nullptr;
  // The pentagon has no grid of its own and is split into one sub-quad per corner. Its edge along
  // the quad is shared by two of them: one sees the quad at its bottom, the next at its right,
  // with the index wrapping from 4 to 0.
  for (uint32_t k = 0; k < 5; ++k) {
    AdaptiveSurface* sub = m.subQuadSurface(pentagon, k);
    if (sub->bottomNeighbor == &quad) {
      bottom = sub;
      EXPECT_EQ(m.subQuadSurface(pentagon, (k + 1) % 5)->rightNeighbor, &quad);
    }
  }
  ASSERT_NE(bottom, nullptr);
  const int32_t w = int32_t(bottom->gridResolution);
  const AdaptiveVertex* beyond = m.getAdaptiveVertex(*bottom, 1, w);
  ASSERT_NE(beyond, nullptr);
  const size_t slots = size_t(quad.gridResolution) * quad.gridResolution;
  EXPECT_TRUE(std::find(quad.grid, quad.grid + slots, beyond) != quad.grid + slots);
}

TEST(AdaptiveMesh, ReducedListsAndRefreshWithTrianglesAndPentagons) {
  const std::string patch =
      "v 0 0 0\nv 1 0 0.2\nv 2 0 0\nv 0 1 0.1\nv 1 1 0.5\nv 2 1 0\nv 0 2 0\nv 1 2 0.3\nv 2 2 0\nv 1.5 2.5 0.2\n"
      "f 1 2 5\nf 1 5 4\nf 2 3 6 5\nf 4 5 8 7\nf 5 6 9 10 8\n";
  for (uint32_t mode : {0u, 1u}) {
    SmartReference<MeshSubdivisionDescriptor> desc = generate(patch, 3, mode);
    AdaptiveMesh& mesh = *desc->adaptiveMesh;
    // The settings change between calls on one descriptor, so each round builds its lists anew
    // from the same surfaces, 8 combinations per mode.
    for (uint32_t wire : {0u, 1u}) {
      for (uint32_t reduction = 0; reduction < 4; ++reduction) {
        desc->wireframeMode = wire;
        desc->reduction = reduction;
        std::vector<uint32_t> triangles, lines, origins;
        std::vector<orvo::PolyGroup> groups, runs;
        EXPECT_TRUE(mesh.generateIndices(*desc, triangles, lines, groups, runs, origins));
        EXPECT_FALSE(triangles.empty());
        EXPECT_EQ(runs.size(), origins.size());
      }
    }
    float* base = desc->baseMesh->attribute(orvo::MESH_ATTR_POSITION);
    // Moves each coordinate by at most 0.05 and leaves the connectivity alone, so a refresh is
    // enough and no new generation is needed.
    for (uint32_t i = 0; i < desc->baseMesh->numVertices() * 3; ++i) base[i] += 0.05f * std::sin(float(i));
    EXPECT_TRUE(mesh.refreshAllSurfaces(*desc));
    const Mesh& full = *desc->fullSubdivisionMesh;
    const float* p = full.attribute(orvo::MESH_ATTR_POSITION);
    for (uint32_t i = 0; i < full.numIndices(); ++i) {
      ASSERT_TRUE(std::isfinite(p[full.indices()[i] * 3])) << "mode " << mode;
    }
  }
}

}  // namespace
