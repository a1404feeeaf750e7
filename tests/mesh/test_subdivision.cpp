// The subdivision levels through their library interface: polygons from the wireframe, the
// manifold solver on touching and broken surfaces, refused and reused chains, corner weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "mesh/objfixture.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/catmullclarksubdivision.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"
#include "mesh/subdivision/wireframesubdivision.h"

namespace {

using orvo::Mesh;
using orvo::MeshSubdivisionDescriptor;
using orvo::PolyGroup;
using orvo::SmartReference;
using orvo::SubDivLevel;
using orvo::SubDivLevelList;
using orvo::WireframeSubdivision;

// Parses OBJ text into a mesh. A parse error is recorded with EXPECT_TRUE and the function goes
// on, because ASSERT_TRUE cannot be used in a function that returns a value; the caller then gets
// whatever mesh the fixture holds. The reader numbers vertices in the order the faces first use
// them, so OBJ vertex 1 is mesh vertex 0 only when the first face starts with it.
SmartReference<Mesh> obj(const std::string& p_text) {
  orvo::ObjFixture fixture;
  std::string error;
  EXPECT_TRUE(orvo::parseObjFixture(p_text, fixture, error)) << error;
  return fixture.mesh;
}

// Sets level and requestedLevel alike, and switches both texture coordinate flags together. The
// single submesh range spans the whole index buffer.
SmartReference<MeshSubdivisionDescriptor> descriptor(SmartReference<Mesh> p_mesh, uint32_t p_level, bool p_uvs) {
  SmartReference<MeshSubdivisionDescriptor> desc(new MeshSubdivisionDescriptor);
  desc->baseMesh = p_mesh;
  desc->requestedLevel = desc->level = p_level;
  desc->interpolateUVs = desc->separateUVTopology = p_uvs;
  desc->baseSubMeshRanges = desc->subMeshRanges = {{0, p_mesh->numIndices(), 0, 0}};
  return desc;
}

using Point = std::array<float, 3>;

// The positions of the vertices the deepest level's faces use, sorted; empty when the chain fails.
std::vector<Point> subdividedPoints(SmartReference<Mesh> p_mesh, uint32_t p_level, bool p_uvs = false) {
  SmartReference<MeshSubdivisionDescriptor> desc = descriptor(p_mesh, p_level, p_uvs);
  SubDivLevelList levels;
  if (!SubDivLevel::setupSubdivLevels(*desc, levels)) return {};
  // The reference is to the level object and not to the list's pointer, so it stays usable when
  // processing moves a level out of the list.
  const SubDivLevel& last = *levels.back();  // level 0 moves to the adaptive mesh on success
  if (!SubDivLevel::processSubdivLevels(*desc, levels)) return {};
  // With separate texture coordinate topology the faces are read from uvSubQuads; otherwise that
  // list is empty and subQuads names the vertices.
  const std::vector<uint32_t>& quads = last.uvSubQuads.empty() ? last.subQuads : last.uvSubQuads;
  // Neighbouring quads name the same vertex several times. Reducing the list to distinct indices
  // counts each used vertex once and leaves out vertices that no face refers to.
  std::vector<uint32_t> used(quads.begin(), quads.end());
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  const float* positions = desc->fullSubdivisionMesh->attribute(orvo::MESH_ATTR_POSITION);
  std::vector<Point> points;
  for (uint32_t v : used) points.push_back({positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]});
  // Ordering by position makes results comparable between meshes that number their vertices
  // differently. Distinct vertices at the same position stay as separate entries, so a lost or an
  // extra copy still shows up.
  std::sort(points.begin(), points.end());
  return points;
}

// Joins the log entries from index p_mark on, without separators. Take the mark with
// logEntryCount() just before the call under test, or older messages may satisfy the search.
std::string logSince(uint32_t p_mark) {
  std::string text;
  orvo::LogEntry entry;
  for (uint32_t i = p_mark; orvo::getLogEntry(i, entry); ++i) text += entry.text;
  return text;
}

TEST(WireframeSubdivision, RegistryRowRejectsAFurtherEdge) {
  // Two rows of three entries. A row stores each value plus one, so that 0 can mean a free entry:
  // registering 7, 0 and 2 gives 8, 1, 3.
  uint32_t table[6] = {};
  EXPECT_TRUE(WireframeSubdivision::registerEdge(table, 3, 0, 7));
  EXPECT_TRUE(WireframeSubdivision::registerEdge(table, 3, 0, 0));
  EXPECT_TRUE(WireframeSubdivision::registerEdge(table, 3, 0, 2));
  const uint32_t mark = orvo::logEntryCount();
  EXPECT_FALSE(WireframeSubdivision::registerEdge(table, 3, 0, 4));
  EXPECT_NE(logSince(mark).find("WireframeSubdivision::registerEdge - maxEntries 3 exceeded"), std::string::npos);
  // Row 0 is full, but row 1 still accepts an entry. The final table shows that the refused 4
  // neither replaced anything in row 0 nor spilled into row 1, whose first entry is the 5 written
  // here.
  EXPECT_TRUE(WireframeSubdivision::registerEdge(table, 3, 1, 4));
  EXPECT_EQ(std::vector<uint32_t>(table, table + 6), (std::vector<uint32_t>{8, 1, 3, 5, 0, 0}));
}

TEST(WireframeSubdivision, PolygonsFromTrianglesAndWires) {
  // Two unit squares side by side (vertices 0-3 and 4-7) and a pentagon (8-12).
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 3, 0, 0, 4, 0, 0, 4, 1, 0, 3, 1, 0,
                                        0, 5, 0, 2, 5, 0, 3, 6, 0, 1, 7, 0, -1, 6, 0};
  // The expected groups are pairs of first index and triangle count, so {9, 1} is one triangle
  // starting at index 9, the fourth in the list.
  struct Case {
    const char* name;
    std::vector<uint32_t> indices, wire;
    std::vector<PolyGroup> groups;
  };
  // A triangle edge that is missing from the wires is interior to a polygon. In the first case the
  // diagonal 0-2 has no wire, so both triangles form one group; in the third it has one, and the
  // expected list is empty although the call still succeeds.
  const std::vector<Case> cases = {
      {"a quad with its four outer wires", {0, 1, 2, 0, 2, 3}, {0, 1, 1, 2, 2, 3, 3, 0}, {{0, 2}}},
      {"a pentagon fan", {8, 9, 10, 8, 10, 11, 8, 11, 12}, {8, 9, 9, 10, 10, 11, 11, 12, 12, 8}, {{0, 3}}},
      {"every triangle edge a wire", {0, 1, 2, 0, 2, 3}, {0, 1, 1, 2, 2, 3, 3, 0, 0, 2}, {}},
      // Two quads whose triangles alternate: no pair is consecutive, so fans are tried; the
      // first three triangles open a fan, the fourth does not chain with it.
      {"two quads not consecutive",
       {0, 1, 2, 4, 5, 6, 0, 2, 3, 4, 6, 7},
       {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4},
       {{0, 3}, {9, 1}}},
      {"out-of-range wires are skipped", {0, 1, 2, 0, 2, 3}, {0, 1, 1, 2, 2, 3, 3, 0, 0, 99}, {{0, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<PolyGroup> groups;
    EXPECT_TRUE(WireframeSubdivision::extractPolysFromWireframe(c.indices.data(), uint32_t(c.indices.size()), c.wire.data(),
                                                                uint32_t(c.wire.size()), positions.data(), 13, groups))
        << c.name;
    // This has to be an ASSERT, since the loop below indexes both lists by the same counter.
    ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].indexStart, c.groups[g].indexStart) << c.name;
      EXPECT_EQ(groups[g].triangleCount, c.groups[g].triangleCount) << c.name;
    }
  }
}

TEST(WireframeSubdivision, OutlinesOfFansAndSplitSeams) {
  // Vertex 4 lies where vertex 2 does: the second triangle is joined by position.
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0.5f, 2, 0};
  uint32_t loop[5] = {};
  const uint32_t pentagon[] = {0, 1, 2, 0, 2, 3, 0, 3, 5};
  // Three triangles in a fan have 3 + 2 = 5 outline corners, which is also the size the caller's
  // buffer needs.
  EXPECT_EQ(WireframeSubdivision::getPolygonIndices(positions.data(), loop, pentagon, 0, 3, true), 5u);
  EXPECT_EQ(std::vector<uint32_t>(loop, loop + 5), (std::vector<uint32_t>{0, 1, 2, 3, 5}));
  const uint32_t seam[] = {0, 1, 2, 0, 4, 3};
  uint32_t quad[4] = {};
  // The outline keeps the first triangle's index where two vertices coincide: the result names
  // vertex 2, and its double 4 does not appear.
  EXPECT_TRUE(WireframeSubdivision::trisToQuad(positions.data(), seam, quad, true));
  EXPECT_EQ(std::vector<uint32_t>(quad, quad + 4), (std::vector<uint32_t>{0, 1, 2, 3}));
  const uint32_t corner[] = {0, 1, 2, 2, 5, 3};  // touching at vertex 2 only
  const uint32_t mark = orvo::logEntryCount();
  EXPECT_FALSE(WireframeSubdivision::trisToQuad(positions.data(), corner, quad, true));
  EXPECT_NE(logSince(mark).find("tris share no edge"), std::string::npos);
}

// Polygons split into a strip (as an ear clipper splits a concave polygon) touch the outline
// built so far along an edge in its middle, not along its closing edge:
//
//   0 ---- 1          the heptagon as (0 1 2) (0 2 6) (6 2 3) (6 3 5) (5 3 4); the octagon
//   |       \         goes on with (6 4 5) ... the outline must come back as the corners in
//   6 - - -  2        order, where appending each piece's corners gave 6 0 1 2 3 5 4
//   |  \      |
//   5 - 4 -- 3
TEST(WireframeSubdivision, StripsOfPiecesKeepTheOutlineInOrder) {
  const std::vector<float> positions = {0, 3, 0, 2, 3, 0, 3, 2, 0, 3, 0, 0, 1.5f, 0, 0, 0, 0, 0, -0.5f, 1.5f, 0,
                                        -1, 0, 0};
  struct Case {
    std::vector<uint32_t> triangles;
    uint32_t corners;
  };
  // Traced on the heptagon, each piece adds one corner between the two it touches: 0 1 2, then 0 1
  // 2 6, 0 1 2 3 6, 0 1 2 3 5 6 and finally 0 1 2 3 4 5 6.
  const Case cases[] = {
      {{0, 1, 2, 0, 2, 6, 6, 2, 3, 6, 3, 5, 5, 3, 4}, 7},
      {{0, 1, 2, 0, 2, 7, 7, 2, 3, 7, 3, 6, 6, 3, 4, 6, 4, 5}, 8},
      {{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}, 6},  // a fan still closes on its first corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.corners);
    const uint32_t count = uint32_t(c.triangles.size() / 3);
    // A polygon of n triangles has n + 2 corners. The filler 99 is no vertex here, so a slot left
    // unwritten fails the comparison below.
    std::vector<uint32_t> loop(count + 2, 99);
    ASSERT_EQ(WireframeSubdivision::getPolygonIndices(positions.data(), loop.data(), c.triangles.data(), 0, count, false),
              c.corners);
    // The outline may begin at any corner, so the check rotates it to start at 0. If 0 is missing,
    // start equals the buffer size and the modulo keeps the reads in range while the comparison
    // fails.
    const auto start = std::find(loop.begin(), loop.end(), 0u) - loop.begin();
    for (uint32_t i = 0; i < c.corners; ++i) EXPECT_EQ(loop[(start + i) % c.corners], i) << "corner " << i;
  }
}

// Sheet A lies in z = 0; sheet B stands on A's edge y = 1 and runs that edge the same way, with
// vertices of its own there. Subdivided together they must give exactly what each gives alone.
const char* kSheetA = "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nf 1 2 5 4\nf 2 3 6 5\n";
// B's face 2 1 4 5 runs from (1,1,0) to (0,1,0), just as A's face 1 2 5 4 does from its vertex 5
// to 4. Consistently wound neighbours would run a common edge in opposite directions.
const char* kSheetB = "v 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 1 1\nv 1 1 1\nv 2 1 1\nf 2 1 4 5\nf 3 2 5 6\n";

TEST(FusedManifoldSolver, TouchingSheetsSubdivideAsIfAlone) {
  std::string both = kSheetA;
  // OBJ indices count through the whole text, so B's faces are shifted by A's six vertices: 2 1 4
  // 5 becomes 8 7 10 11.
  both += "v 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 1 1\nv 1 1 1\nv 2 1 1\nf 8 7 10 11\nf 9 8 11 12\n";
  for (uint32_t level : {1u, 2u}) {
    std::vector<Point> alone = subdividedPoints(obj(kSheetA), level);
    std::vector<Point> b = subdividedPoints(obj(kSheetB), level);
    // Points on the touching edge are in this list twice, once per sheet. Merging the sheets'
    // vertices would therefore change the count, and the comparison allows no rounding difference
    // either.
    alone.insert(alone.end(), b.begin(), b.end());
    std::sort(alone.begin(), alone.end());
    const uint32_t mark = orvo::logEntryCount();
    std::vector<Point> together = subdividedPoints(obj(both), level);
    EXPECT_EQ(together, alone) << "level " << level << "\n" << logSince(mark);
    EXPECT_FALSE(subdividedPoints(obj(both), level, true).empty()) << "level " << level << " with texture coordinates";
  }
}

// Each text is run with and without separate texture coordinates. An empty result passes too, so a
// surface may be refused; what must not happen is a crash or a non-finite position.
TEST(FusedManifoldSolver, BrokenSurfacesDoNotCrash) {
  const std::string grid = "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 0 2 0\nv 1 2 0\nv 2 2 0\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"bow-tie vertex", grid + "f 1 2 5 4\nf 5 6 9 8\n"},
      {"fin", grid + "v 1 1 1\nv 1 2 1\nf 1 2 5 4\nf 2 3 6 5\nf 5 10 11 8\n"},
      {"edge used three times", grid + "v 0 1 1\nv 1 1 1\nf 1 2 5 4\nf 4 5 8 7\nf 4 5 11 10\n"},
      {"inconsistently wound neighbour", grid + "f 1 2 5 4\nf 2 5 6 3\nf 4 5 8 7\nf 5 6 9 8\n"},
  };
  for (const Case& c : cases) {
    for (bool uvs : {false, true}) {
      const uint32_t mark = orvo::logEntryCount();
      std::vector<Point> points = subdividedPoints(obj(c.text), 2, uvs);
      for (const Point& p : points) {
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << c.name << "\n" << logSince(mark);
      }
    }
  }
}

TEST(SubDivLevel, UnnumberedEdgeStopsTheLevel) {
  SmartReference<Mesh> mesh = obj("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
  SmartReference<MeshSubdivisionDescriptor> desc = descriptor(mesh, 1, false);
  SubDivLevel level0;
  // Running the setup steps one by one leaves a point between them where the neighbour table can
  // be altered.
  ASSERT_TRUE(level0.setupInput(*desc, mesh, desc->polygonMaterials));
  ASSERT_EQ(level0.polySize.size(), 2u);
  // Claim that the first triangle's first edge borders the second, which runs no such edge.
  level0.ownEdgeNeighbours[0] = 2;
  // The first triangle's edge 0-1 does not occur in the second triangle (0, 2, 3). The failed
  // lookup leaves that edge without a destination vertex, and both messages are expected along
  // with the false result.
  const uint32_t mark = orvo::logEntryCount();
  EXPECT_FALSE(level0.assignSharedDstVerticesPolys(*desc));
  const std::string log = logSince(mark);
  EXPECT_NE(log.find("findEdgeIndex no matching edge"), std::string::npos) << log;
  EXPECT_NE(log.find("has no destination vertex"), std::string::npos) << log;
}

TEST(SubDivLevel, OversizedChainIsRefusedAndLevelZeroReused) {
  SmartReference<Mesh> cube = obj(
      "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
      "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
  // Each level splits a quad into four, so level 16 would make 6 * 4^16, about 25.8 billion quads,
  // far beyond 2^32.
  SmartReference<MeshSubdivisionDescriptor> desc = descriptor(cube, 16, true);
  SubDivLevelList levels;
  const uint32_t mark = orvo::logEntryCount();
  EXPECT_FALSE(SubDivLevel::setupSubdivLevels(*desc, levels));
  EXPECT_NE(logSince(mark).find("more than 32-bit indices address"), std::string::npos);
  EXPECT_TRUE(levels.empty());
  // The refusal empties the chain but keeps the prepared level 0 in the adaptive mesh for a later
  // attempt.
  ASSERT_TRUE(desc->adaptiveMesh && desc->adaptiveMesh->baseInputLevel);
  const SubDivLevel* kept = desc->adaptiveMesh->baseInputLevel.get();

  desc->requestedLevel = 2;
  ASSERT_TRUE(SubDivLevel::setupSubdivLevels(*desc, levels));
  // The retry takes over the same object, and the adaptive mesh gives up its pointer, so one place
  // owns level 0 at a time.
  EXPECT_EQ(levels[0].get(), kept);
  EXPECT_FALSE(desc->adaptiveMesh->baseInputLevel);
  ASSERT_TRUE(SubDivLevel::processSubdivLevels(*desc, levels));
  // A cube has 8 vertices, 12 edges and 6 faces. Level 1 has a vertex for each of them, 8 + 12 + 6
  // = 26, with 48 edges and 24 faces; level 2 has 26 + 48 + 24 = 98.
  EXPECT_EQ(desc->fullSubdivisionMesh->numVertices(), 98u);
  EXPECT_EQ(desc->adaptiveMesh->levelInfo, (std::vector<uint32_t>{6, 24, 96}));
  ASSERT_EQ(desc->adaptiveMesh->reductionThresholds.size(), 4u);
  EXPECT_EQ(desc->adaptiveMesh->reductionThresholds[0], 0.0f);
  EXPECT_TRUE(std::is_sorted(desc->adaptiveMesh->reductionThresholds.begin(), desc->adaptiveMesh->reductionThresholds.end()));
}

TEST(CatmullClarkSubdivision, CornerWeightsBlendAndRegularModeWritesNothing) {
  SmartReference<Mesh> cube = obj(
      "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
      "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
  // Holds the fully smoothed corner from the first pass. Weight 0 has to come first in the loop,
  // because the 0.5 pass compares against this value.
  float corner[3] = {};
  for (float weight : {0.0f, 1.0f, 0.5f}) {
    SmartReference<MeshSubdivisionDescriptor> desc = descriptor(cube, 1, false);
    SubDivLevelList levels;
    ASSERT_TRUE(SubDivLevel::setupSubdivLevels(*desc, levels));
    // The weight is set between setup, which creates level 0, and processing, which reads it. The
    // first face starts with OBJ vertex 1, so entry 0 belongs to the corner at (-1, -1, -1).
    levels[0]->cornerWeights[0] = weight;
    ASSERT_TRUE(SubDivLevel::processSubdivLevels(*desc, levels));
    const float* p = desc->fullSubdivisionMesh->attribute(orvo::MESH_ATTR_POSITION);
    // On each axis the three face centres sum to -1 and the edge midpoints average -2/3, giving
    // (-1/3 - 4/3) / 3 = -5/9.
    if (weight == 0.0f) {
      // A cube corner has three faces: (Q/3 + 2R)/3 = -5/9 on every axis.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], -5.0f / 9.0f, 1e-6f);
      std::memcpy(corner, p, sizeof(corner));
    } else if (weight == 1.0f) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], -1.0f);
    } else {
      // Halfway between the smoothed corner and the input position: (-5/9 - 1) / 2 = -7/9.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], (corner[c] - 1.0f) * 0.5f, 1e-6f);
    }
  }
  SmartReference<MeshSubdivisionDescriptor> desc = descriptor(cube, 1, false);
  desc->mode = orvo::SUBDIVISION_REGULAR;
  SubDivLevelList levels;
  ASSERT_TRUE(SubDivLevel::setupSubdivLevels(*desc, levels));
  // The buffer starts with a value the cube's subdivision would not produce, so any write can be
  // detected. The level gets only a raw pointer to it, so the vector must outlive the call.
  std::vector<float> out(size_t(levels[0]->numDstVertices) * 3, 7.0f);
  levels[0]->positionsOut = out.data();
  orvo::CatmullClarkContext context;
  const uint32_t mark = orvo::logEntryCount();
  EXPECT_FALSE(orvo::CatmullClarkSubdivision::subdivPolygons(context, *desc, *levels[0]));
  EXPECT_NE(logSince(mark).find("not required for bilinear mode"), std::string::npos);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 7.0f; }));
}

}  // namespace
