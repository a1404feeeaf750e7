// The OBJ fixture reader of the tools and tests.
#include "mesh/objfixture.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST(ObjFixture, FansGroupsWireframeAndMaterialRuns) {
  const char* text =
      "# a quad and a triangle sharing an edge, in two material runs\n"
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
      "vt 0 0\nvt 1 0\nvn 0 0 1\n"
      "usemtl red\nf 1/1/1 2/2/1 3//1 4\n"
      "usemtl empty\nusemtl blue\nf 2/2/1 5 -3\n";
  ObjFixture fixture;
  std::string error;
  ASSERT_TRUE(parseObjFixture(text, fixture, error)) << error;
  const Mesh& mesh = *fixture.mesh;
  // Distinct corner triples: 1/1/1, 2/2/1, 3//1, 4, 5, 3 (without normal) -- 2/2/1 is shared.
  EXPECT_EQ(mesh.numVertices(), 6u);
  ASSERT_EQ(mesh.numIndices(), 9u);
  const uint32_t expected[9] = {0, 1, 2, 0, 2, 3, 1, 4, 5};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(mesh.indices()[i], expected[i]) << i;
  ASSERT_EQ(mesh.polyGroups.size(), 2u);
  EXPECT_EQ(mesh.polyGroups[1].indexStart, 6u);
  EXPECT_EQ(mesh.polyGroups[0].triangleCount, 2u);
  // Four quad edges and three triangle edges: the triangle's edge from "2/2/1" to "-3" ends at
  // another vertex than the quad's edge to "3//1" (no normal), so no edge is shared.
  EXPECT_EQ(mesh.numWireframeIndices(), 14u);
  EXPECT_EQ(mesh.components(MESH_ATTR_TEXCOORD0), 2);
  EXPECT_EQ(mesh.components(MESH_ATTR_NORMAL), 3);
  EXPECT_EQ(mesh.attribute(MESH_ATTR_NORMAL)[3 * 3 + 2], 0.0f);  // corner "4" has no normal
  ASSERT_EQ(fixture.materials.size(), 2u);
  EXPECT_EQ(fixture.materials[0].name, "red");
  EXPECT_EQ(fixture.materials[0].indexCount, 6u);
  EXPECT_EQ(fixture.materials[1].name, "blue");
  EXPECT_EQ(fixture.materials[1].firstIndex, 6u);
}

TEST(ObjFixture, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", "line 3: a face needs at least 3 corners"},
      {"v 0 0 0\nf 1 2 3\n", "line 2: corner '2' names no position"},
      {"v 0 0 x\n", "line 1: 'v' needs 3 numbers"},
      {"v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1/4 2 3\n", "line 4: corner '1/4' names no texture coordinate"},
      {"v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2 0\n", "line 4: corner '0' names no position"},
  };
  for (const Case& c : cases) {
    ObjFixture fixture;
    std::string error;
    EXPECT_FALSE(parseObjFixture(c.text, fixture, error));
    EXPECT_EQ(error, c.message);
  }
}

TEST(ObjFixture, EdgesOnceAndCornersByTheirWholeTriple) {
  // Two triangles over one edge (walked both ways), position 1 used with three texture
  // coordinates and twice with the first; CR LF line ends and no line end after the last face.
  const char* text =
      "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nvt 0 0\r\nvt 1 0\r\nvt 0 1\r\n"
      "f 1/1 2/1 3/1\r\nf 3/1 4/1 1/1\r\nf 1/2 2/1 4/1\r\nf 1/3\t2/1  4/1";
  ObjFixture fixture;
  std::string error;
  ASSERT_TRUE(parseObjFixture(text, fixture, error)) << error;
  const Mesh& mesh = *fixture.mesh;
  // Vertices in first-use order: 1/1, 2/1, 3/1, 4/1, 1/2, 1/3.
  ASSERT_EQ(mesh.numVertices(), 6u);
  const uint32_t expected[12] = {0, 1, 2, 2, 3, 0, 4, 1, 3, 5, 1, 3};
  ASSERT_EQ(mesh.numIndices(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(mesh.indices()[i], expected[i]) << i;
  EXPECT_EQ(mesh.attribute(MESH_ATTR_TEXCOORD0)[5 * 2 + 1], 1.0f);
  // Edges in first-use order, each vertex pair once: 0-1 1-2 2-0 | 2-3 3-0 | 4-1 1-3 3-4 | 5-1 3-5.
  const uint32_t wire[20] = {0, 1, 1, 2, 2, 0, 2, 3, 3, 0, 4, 1, 1, 3, 3, 4, 5, 1, 3, 5};
  ASSERT_EQ(mesh.numWireframeIndices(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mesh.wireframeIndices()[i], wire[i]) << i;
}
