// OBJ import: corners and welding, the quad diagonal, relative indices, objects, material runs,
// "#MRGB" colours, the MTL library, and damaged lines and faces.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <utility>

#include "importfixture.h"
#include "material/materialresource.h"
#include "mesh/subdivision/wireframesubdivision.h"
#include "testutil/tempdir.h"

namespace kvtest {
namespace {

std::vector<std::string> subMeshNames(const orvo::SceneObject& p_object) {
  std::vector<std::string> names;
  for (const auto& child : p_object.getChildren()) names.push_back(child->name);
  return names;
}

TEST_F(ImportTest, ObjQuadsSplitAlongTheShorterDiagonal) {
  //  3-----2      a square keeps (0 1 2)(0 2 3); a quad whose p1-p3 diagonal is the shorter
  //  |     |      one is split along it: (0 1 3)(1 2 3)
  //  0-----1
  const struct {
    const char* positions;
    std::vector<uint32_t> triangles;
  } cases[] = {
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n", {0, 1, 2, 0, 2, 3}},
      {"v 0 0 0\nv 2 0 0\nv 4 4 0\nv 0 2 0\n", {0, 1, 3, 1, 2, 3}},
      // Arrowheads, concave at corner 2 and at corner 1: only the diagonal from the concave
      // corner lies inside, however long it is.
      {"v 0 0 0\nv 100 1 0\nv 99 0 0\nv 100 -1 0\n", {0, 1, 2, 0, 2, 3}},
      {"v 100 -1 0\nv 99 0 0\nv 100 1 0\nv 0 0 0\n", {0, 1, 3, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    Imported imported = read(std::string(c.positions) + "f 1 2 3 4\n", "q.obj");
    ASSERT_TRUE(imported.mesh());
    const orvo::Mesh& m = *imported.mesh()->mesh;
    EXPECT_EQ(indicesOf(m), c.triangles);
    EXPECT_EQ(m.numWireframeIndices(), 8u);
    ASSERT_EQ(m.polyGroups.size(), 1u);
    EXPECT_EQ(m.polyGroups[0].indexStart, 0u);
    EXPECT_EQ(m.polyGroups[0].triangleCount, 2u);
  }
}

// Polygons are fans from their first corner where that covers them; a concave one becomes the
// fan from a corner that sees all others, else triangles cut off as ears:
//
//   L, fan from corner 2     U, no such corner
//   4---3                    7--6  3--2
//   |   |                    |  |  |  |
//   |   2------1             |  5--4  |
//   |          |             |        |
//   5----------0             0--------1
TEST_F(ImportTest, ObjConcavePolygonsAreCoveredAsTheirOutlines) {
  const struct {
    std::vector<std::pair<float, float>> outline;
    float area;
    std::vector<uint32_t> triangles;  // when fixed
  } cases[] = {
      {{{2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}}, 3.0f, {2, 3, 4, 2, 4, 5, 2, 5, 0, 2, 0, 1}},
      {{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}, 7.0f, {}},
      {{{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}}, 5.0f, {0, 1, 2, 0, 2, 3, 0, 3, 4}},  // convex: the fan
  };
  for (const auto& c : cases) {
    std::string text, face = "f";
    for (size_t k = 0; k < c.outline.size(); ++k) {
      char line[64];
      std::snprintf(line, sizeof(line), "v %g %g 0\n", c.outline[k].first, c.outline[k].second);
      text += line;
      std::snprintf(line, sizeof(line), " %zu", k + 1);
      face += line;
    }
    Imported imported = read(text + face + "\n", "ngon.obj");
    ASSERT_TRUE(imported.mesh());
    const orvo::Mesh& m = *imported.mesh()->mesh;
    ASSERT_EQ(m.numTriangles(), c.outline.size() - 2);
    if (!c.triangles.empty()) {
      // Still a fan: the polygon's outline can be taken back from its triangles.
      EXPECT_EQ(indicesOf(m), c.triangles);
      std::vector<uint32_t> loop(c.outline.size());
      EXPECT_EQ(orvo::WireframeSubdivision::getPolygonIndices(m.attribute(orvo::MESH_ATTR_POSITION), loop.data(),
                                                              m.indices(), 0, m.numTriangles(), false),
                c.outline.size());
    }
    // Every triangle turns as the outline does, and together they cover its area once.
    const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
    float sum = 0.0f;
    for (uint32_t t = 0; t < m.numTriangles(); ++t) {
      const float* a = p + 3 * m.indices()[3 * t];
      const float* b = p + 3 * m.indices()[3 * t + 1];
      const float* d = p + 3 * m.indices()[3 * t + 2];
      const float area = 0.5f * ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
      EXPECT_GE(area, 0.0f) << "triangle " << t << " of " << c.outline.size();
      sum += area;
    }
    EXPECT_FLOAT_EQ(sum, c.area);
    EXPECT_EQ(m.numWireframeIndices(), 2 * c.outline.size());
    ASSERT_EQ(m.polyGroups.size(), 1u);
    EXPECT_EQ(m.polyGroups[0].triangleCount, c.outline.size() - 2);
  }
}

// Each undirected edge is listed once, in the direction and order it was first met: a hub with
// nine rim neighbours (more than a vertex keeps in its own row), every face again the other way
// round, and a face naming one corner twice.
TEST_F(ImportTest, ObjEdgesAreListedOnceInTheOrderFirstMet) {
  std::string text;
  for (int v = 0; v < 10; ++v) text += "v " + std::to_string(v % 3) + " " + std::to_string(v / 3) + " 0\n";
  std::vector<std::array<uint32_t, 3>> faces;
  for (uint32_t k = 2; k <= 10; ++k) faces.push_back({1, k, k == 10 ? 2 : k + 1});
  for (uint32_t k = 2; k <= 10; ++k) faces.push_back({1, k == 10 ? 2 : k + 1, k});
  faces.push_back({1, 1, 2});
  std::vector<uint32_t> expected;
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (const auto& f : faces) {
    text += "f " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = f[k] - 1, b = f[(k + 1) % 3] - 1;
      if (seen.insert({std::min(a, b), std::max(a, b)}).second) expected.insert(expected.end(), {a, b});
    }
  }
  Imported imported = read(text, "hub.obj");
  ASSERT_TRUE(imported.mesh());
  EXPECT_EQ(edgesOf(*imported.mesh()->mesh), expected);
  EXPECT_EQ(expected.size(), 2u * (9 + 9 + 1));
}

TEST_F(ImportTest, ObjCornersWeldAndRelativeIndicesCountBack) {
  const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 9\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
  Imported relative = read(vertices + "f -3 -2 -1\n", "r.obj");
  Imported absolute = read(vertices + "f 1 2 3\n", "a.obj");
  EXPECT_EQ(indicesOf(*relative.mesh()->mesh), indicesOf(*absolute.mesh()->mesh));

  Imported full = read(vertices + "f 1/1/1 2/2/2 3/3/3\nf 1/1/1 3/3/3 2/2/2\n", "f.obj");
  EXPECT_EQ(full.mesh()->mesh->numVertices(), 3u);
  EXPECT_EQ(full.mesh()->mesh->attribute(orvo::MESH_ATTR_TEXCOORD0)[1], 0.0f);  // a third "vt" number is dropped
  Imported normals = read(vertices + "f 1//1 2//2 3//3\n", "n.obj");
  EXPECT_EQ(normals.mesh()->mesh->numVertices(), 3u);
  // One position with two texture coordinates is two vertices.
  Imported seam = read(vertices + "f 1/1 2/2 3/3\nf 1/2 3/3 2/2\n", "s.obj");
  EXPECT_EQ(seam.mesh()->mesh->numVertices(), 4u);
  // Empty fields at a corner's end name nothing: the next corner's index is not taken for them.
  for (const char* face : {"f 1/ 2/ 3/\n", "f 1// 2// 3//\n", "f 1/1/ 2/2/ 3/3/\n"}) {
    Imported trailing = read(vertices + face, "t.obj");
    ASSERT_NE(trailing.mesh(), nullptr) << face;
    EXPECT_EQ(indicesOf(*trailing.mesh()->mesh), indicesOf(*absolute.mesh()->mesh)) << face;
    EXPECT_EQ(trailing.mesh()->mesh->numVertices(), 3u) << face;
  }
}

// A face written without normals beside faces with them: its vertices get the normal of its
// own plane (here the x-z plane), the given ones stay as written.
TEST_F(ImportTest, ObjFacesWithoutNormalsAmongOthersGetTheirOwn) {
  Imported mixed = read("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 0 5\nv 1 0 5\nv 1 0 6\nvn 0.6 0 0.8\n"
                        "f 1//1 2//1 3//1\nf 4 5 6\n", "mixed.obj");
  const orvo::Mesh& mesh = *mixed.mesh()->mesh;
  ASSERT_EQ(mesh.numVertices(), 6u);
  const float* normals = mesh.attribute(orvo::MESH_ATTR_NORMAL);
  const float* positions = mesh.attribute(orvo::MESH_ATTR_POSITION);
  for (uint32_t v = 0; v < 6; ++v) {
    const bool given = positions[3 * v + 2] < 1.0f;
    const float expected[3] = {given ? 0.6f : 0.0f, given ? 0.0f : -1.0f, given ? 0.8f : 0.0f};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(normals[3 * v + c], expected[c], 1e-5f) << "vertex " << v << " axis " << c;
  }
}

TEST_F(ImportTest, ObjObjectsAndMaterialRuns) {
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
      "f 1 2 3\n"
      "g part\nusemtl b\nf 1 2 3\nusemtl a\nf 2 4 3\nusemtl b\nf 1 2 4\n"
      "g part\nusemtl Default\nf 1 3 4";  // no final line end
  Imported imported = read(text, "objs.obj");
  ASSERT_EQ(imported.group->getChildCount(), 2u);
  const orvo::MeshSceneObject& first = *imported.mesh(0);
  EXPECT_EQ(first.name, "mesh");
  EXPECT_EQ(subMeshNames(first), std::vector<std::string>{"Default"});
  const orvo::MeshSceneObject& part = *imported.mesh(1);
  EXPECT_EQ(part.name, "part");
  EXPECT_EQ(subMeshNames(part), (std::vector<std::string>{"Imported_Default", "a", "b"}));
  const auto& b = static_cast<const orvo::SubMeshSceneObject&>(*part.getChild(2));
  EXPECT_EQ(b.savedRange.indexStart, 6u);
  EXPECT_EQ(b.savedRange.indexCount, 6u);
  // The b runs are side by side after sorting: (1 2 3) then (1 2 4).
  const uint32_t* at = part.mesh->indices() + 6;
  EXPECT_EQ(std::vector<uint32_t>(at, at + 6), (std::vector<uint32_t>{0, 1, 2, 0, 1, 3}));
  EXPECT_EQ(std::string(b.getMaterial()->name()), "b");
}

// A line ending in a backslash goes on on the next one (LF or CRLF), however many times; a
// backslash elsewhere is not a continuation.
TEST_F(ImportTest, ObjBackslashContinuesALine) {
  const std::string positions = "v 0 0 0\nv 1 0 0\nv 1 \\\r\n 1 0\nv 0 1 0\n";
  Imported quad = read(positions + "f 1 2 \\\n  3 \\\r\n4\nf 1 2 3\n", "cont.obj");
  ASSERT_TRUE(quad.mesh());
  const orvo::Mesh& m = *quad.mesh()->mesh;
  EXPECT_EQ(m.numTriangles(), 3u);
  ASSERT_EQ(m.polyGroups.size(), 1u);
  EXPECT_EQ(m.attribute(orvo::MESH_ATTR_POSITION)[3 * 2 + 1], 1.0f);
  // The file's last line may end in one too.
  Imported last = read(positions + "f 1 2 3 \\", "last.obj");
  ASSERT_TRUE(last.mesh());
  EXPECT_EQ(last.mesh()->mesh->numTriangles(), 1u);
}

// A line ends at LF, CRLF or a CR alone, mixed in one file as files pieced together from
// several are: a lone CR joined two lines, so a vertex went missing and a face took the wrong
// corners.
TEST_F(ImportTest, ObjLinesEndAtLfCrlfOrALoneCr) {
  const char* const files[] = {
      "v 0 0 0\r\nv 1 0 0\rv 0 1 0\nv 1 1 0\r\nf 1 2 3\rf 2 4 3\n",
      "v 0 0 0\rv 1 0 0\rv 0 1 0\rv 1 1 0\rf 1 2 \\\r3\rf 2 4 3\r",
      "v 0 0 0\r\rv 1 0 0\r\r\nv 0 1 0\nv 1 1 0\rf 1 2 3\r\nf 2 4 3",
  };
  for (const char* text : files) {
    Imported imported = read(text, "cr.obj");
    ASSERT_TRUE(imported.mesh()) << text;
    const orvo::Mesh& m = *imported.mesh()->mesh;
    ASSERT_EQ(m.numVertices(), 4u) << text;
    ASSERT_EQ(m.numTriangles(), 2u) << text;
    const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
    EXPECT_EQ(std::vector<float>(p, p + 12), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})) << text;
  }
}

// Statements are taken by their keyword: indented ones too, one behind a byte-order mark, and
// "vp" points (of curves and surfaces) are no positions.
TEST_F(ImportTest, ObjStatementsAreTakenByTheirKeyword) {
  const char* const files[] = {
      "v 0 0 0\nvp 0.5 0.5\nv 1 0 0\nvp 0.25\nv 0 1 0\nf 1 2 3\nf -3 -2 -1\n",
      "  v 0 0 0\n\tv 1 0 0\n v 0 1 0\n  g part\n\tusemtl red\n  f 1 2 3\n f -3 -2 -1\n",
      // A byte-order mark before the first line, as some Windows editors save text.
      "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nf 1 2 3\nf -4 -3 -2\n",
  };
  for (const char* text : files) {
    Imported imported = read(text, "kw.obj");
    ASSERT_TRUE(imported.mesh()) << text;
    const orvo::Mesh& m = *imported.mesh()->mesh;
    ASSERT_EQ(m.numTriangles(), 2u) << text;
    const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
    EXPECT_EQ(std::vector<float>(p, p + 9), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0})) << text;
  }
  Imported indented = read(files[1], "kw.obj");
  EXPECT_EQ(indented.mesh()->name, "part");
  EXPECT_EQ(subMeshNames(*indented.mesh()), std::vector<std::string>{"red"});
}

TEST_F(ImportTest, ObjColoursComeFromMRGBWhenTheyMatchThePositions) {
  Imported one = read("v 0 0 0\n#MRGB ff00ff00\nf 1 1 1\n", "c.obj");
  const float* colour = one.mesh()->mesh->attribute(orvo::MESH_ATTR_COLOR);
  ASSERT_TRUE(colour);
  EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
  Imported two = read("v 0 0 0\nv 1 0 0\n#MRGB ff00ff00\nf 1 2 1\n", "c2.obj");
  EXPECT_FALSE(two.mesh()->mesh->attribute(orvo::MESH_ATTR_COLOR));
}

TEST_F(ImportTest, ObjMaterialLibraryBesideTheFile) {
  TempDir dir;
  std::ofstream(dir.file("lib.mtl")) << "newmtl red_paint\nKd 1 0 0\n";
  const std::string path = dir.file("lib.obj");
  // Blanks after the name (and before it), as some exporters leave them, are no part of it.
  for (const char* use : {"usemtl red_paint\n", "usemtl red_paint \t\r\n", "usemtl  red_paint\n"}) {
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\n" << use << "f 1 2 3\n";
    orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
    ASSERT_TRUE(group) << use;
    const orvo::SceneObject& mesh = *group->getChild(0);
    const auto& sub = static_cast<const orvo::SubMeshSceneObject&>(*mesh.getChild(0));
    EXPECT_EQ(sub.name, "red_paint") << use;
    const std::string text = sub.getMaterial()->toString();
    EXPECT_NE(text.find("Color = 1 0 0"), std::string::npos) << use << text;
  }
}

// Files made where names ignore case: the library is found in whatever case the disk spells
// it, and one spelled as asked wins over another case of it.
TEST_F(ImportTest, ObjMaterialLibraryInAnotherCase) {
  TempDir dir;
  struct Case {
    const char* model;
    std::vector<std::pair<const char*, const char*>> libraries;  // file, its Kd
    const char* colour;                                          // the one the material takes
  };
  const Case cases[] = {
      {"CHAIR.OBJ", {{"CHAIR.MTL", "0.5 0.25 0"}}, "Color = 0.5 0.25 0"},
      {"Stool.obj", {{"stool.MTL", "0 0.5 0.25"}}, "Color = 0 0.5 0.25"},
      {"bench.obj", {{"BENCH.MTL", "1 1 0"}, {"bench.mtl", "0 0 1"}}, "Color = 0 0 1"},
  };
  for (const Case& c : cases) {
    const std::string material = std::string("case_") + c.model;
    for (const auto& [file, kd] : c.libraries)
      std::ofstream(dir.file(file)) << "newmtl " << material << "\nKd " << kd << "\n";
    const std::string path = dir.file(c.model);
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl " << material << "\nf 1 2 3\n";
    orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
    ASSERT_TRUE(group) << c.model;
    const auto& sub = static_cast<const orvo::SubMeshSceneObject&>(*group->getChild(0)->getChild(0));
    const std::string text = sub.getMaterial()->toString();
    EXPECT_NE(text.find(c.colour), std::string::npos) << c.model << "\n" << text;
  }
}

TEST_F(ImportTest, ObjDamagedFacesAndLinesAreDroppedWithAWarning) {
  Imported bad = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\nf 0 1 2\nf 1 2\nf -4 1 2\nf 1/5 2 3\nf 1 2 3\n", "bad.obj");
  ASSERT_TRUE(bad.mesh());
  EXPECT_EQ(bad.mesh()->mesh->numTriangles(), 1u);
  EXPECT_TRUE(bad.logged("OBJ file bad.obj: 4 faces name elements that do not exist; they were dropped"));

  const std::string longLine = "# " + std::string(300000, 'x') + "\n";
  Imported skipped = read("v 0 0 0\n" + longLine + "v 1 0 0\nv 0 1 0\nf 1 2 3\n", "long.obj");
  EXPECT_TRUE(skipped.logged("OBJ file long.obj: a line longer than 262144 bytes was skipped"));
  EXPECT_EQ(skipped.mesh()->mesh->numTriangles(), 1u);

  Imported empty = read("v 0 0 0\nv 1 0 0\n", "empty.obj");
  ASSERT_TRUE(empty.group);
  EXPECT_EQ(empty.group->getChildCount(), 0u);
  EXPECT_TRUE(empty.logged("OBJ file empty.obj holds no faces"));

  Imported infinite = read("v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "inf.obj");
  EXPECT_FALSE(infinite.group);
  EXPECT_TRUE(infinite.logged("OBJ file inf.obj holds positions that are not finite numbers"));
}

// Every position coordinate is one word: "nan" and "inf" as printf writes them refuse the file,
// and a word that is no plain number never borrows the digits of the coordinates behind it.
TEST_F(ImportTest, ObjPositionCoordinatesAreOneWordEach) {
  for (const char* first : {"v nan 0 0", "v -nan 0 0", "v 0 INF 0", "v 0 0 -infinity"}) {
    Imported imported = read(std::string(first) + "\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "n.obj");
    EXPECT_FALSE(imported.group) << first;
    EXPECT_TRUE(imported.logged("OBJ file n.obj holds positions that are not finite numbers")) << first;
  }
  Imported comma = read("v 0,5 2 3\nv\t1 0 0\r\nv 0 1 0 1\nf 1 2 3\n", "c.obj");
  ASSERT_TRUE(comma.mesh());
  const orvo::Mesh& m = *comma.mesh()->mesh;
  ASSERT_EQ(m.numVertices(), 3u);
  const float* p = m.attribute(orvo::MESH_ATTR_POSITION);
  EXPECT_EQ(std::vector<float>(p, p + 9), (std::vector<float>{0, 2, 3, 1, 0, 0, 0, 1, 0}));
}

// Normal and texture-coordinate components are one word each as well: one that is no plain
// number keeps its place as 0 (a normal left zero is then the clean-up's (0, 0, 1)) instead of
// taking the value of the component behind it.
TEST_F(ImportTest, ObjNormalAndUVComponentsKeepTheirPlaces) {
  const struct {
    const char* normal;
    const char* uv;
    std::vector<float> wantNormal, wantUV;
  } cases[] = {
      {"vn nan 0.6 0.8", "vt nan 0.25", {0, 0.6f, 0.8f}, {0, 0.25f}},
      {"vn 0.6 -inf 0.8", "vt 0.5 NaN", {0.6f, 0, 0.8f}, {0.5f, 0}},
      {"vn nan nan nan", "vt -nan inf", {0, 0, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    Imported imported =
        read(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + c.normal + "\n" + c.uv + "\nf 1/1/1 2/1/1 3/1/1\n", "n.obj");
    ASSERT_TRUE(imported.mesh()) << c.normal;
    const orvo::Mesh& m = *imported.mesh()->mesh;
    ASSERT_EQ(m.numVertices(), 3u);
    const float* n = m.attribute(orvo::MESH_ATTR_NORMAL);
    const float* t = m.attribute(orvo::MESH_ATTR_TEXCOORD0);
    EXPECT_EQ(std::vector<float>(n, n + 3), c.wantNormal) << c.normal;
    EXPECT_EQ(std::vector<float>(t, t + 2), c.wantUV) << c.uv;
  }
}

}  // namespace
}  // namespace kvtest
