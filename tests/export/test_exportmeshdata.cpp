// The neutral mesh record: polygons rebuilt from their triangle runs (or kept as triangles when
// a run has no single outline), the weld's first-reach numbering, and the records of meshes without
// sub-meshes or with ranges past their index list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

#include "export/sceneexportmap.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "material/materialresource.h"
#include "exportscenefixture.h"
#include "mesh/objfixture.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "testutil/tempdir.h"

namespace {

using namespace orvo;
using exporttest::ExportScene;
using exporttest::makeMesh;

class ExportMesh : public ExportScene {};

// Polygons side by side, each a fan from its first corner with a polygon group of its own:
// a quad, a pentagon, a hexagon, a concave octagon (an arrow), then two triangles that share no
// edge grouped as one polygon, then a lone triangle.
SmartReference<Mesh> polygonMesh() {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  std::vector<PolyGroup> groups;
  auto fan = [&](const std::vector<std::pair<float, float>>& p_outline, float p_x) {
    const uint32_t base = uint32_t(positions.size() / 3);
    for (const auto& [x, y] : p_outline) positions.insert(positions.end(), {x + p_x, y, 0.0f});
    groups.push_back({uint32_t(indices.size()), uint32_t(p_outline.size() - 2)});
    for (uint32_t i = 1; i + 1 < p_outline.size(); ++i) indices.insert(indices.end(), {base, base + i, base + i + 1});
  };
  fan({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0);
  fan({{0, 0}, {1, 0}, {1.3f, 0.7f}, {0.5f, 1.2f}, {-0.3f, 0.7f}}, 3);
  fan({{0, 0}, {1, 0}, {1.5f, 0.8f}, {1, 1.6f}, {0, 1.6f}, {-0.5f, 0.8f}}, 6);
  fan({{0, 0}, {2, 0}, {2, -1}, {4, 1}, {2, 3}, {2, 2}, {0, 2}, {0.5f, 1}}, 9);
  // Two triangles with no common edge, grouped as one polygon.
  {
    const uint32_t base = uint32_t(positions.size() / 3);
    positions.insert(positions.end(), {14, 0, 0, 15, 0, 0, 14, 1, 0, 16, 0, 0, 17, 0, 0, 16, 1, 0});
    groups.push_back({uint32_t(indices.size()), 2});
    indices.insert(indices.end(), {base, base + 1, base + 2, base + 3, base + 4, base + 5});
  }
  {
    const uint32_t base = uint32_t(positions.size() / 3);
    positions.insert(positions.end(), {20, 0, 0, 21, 0, 0, 20, 1, 0});
    indices.insert(indices.end(), {base, base + 1, base + 2});
  }
  // A comb of three teeth cut into ears, as an ear clipper leaves it: the teeth first, then the
  // back. Its first pair of triangles makes a quad that touches none of the next pair.
  //
  //  11  10   7   6   3   2
  //   |   |   |   |   |   |
  //   |   9 - 8   5 - 4   |
  //   0 ------------------1
  {
    const uint32_t base = uint32_t(positions.size() / 3);
    const float comb[12][2] = {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1},
                               {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    for (const auto& p : comb) positions.insert(positions.end(), {p[0] + 24, p[1], 0.0f});
    groups.push_back({uint32_t(indices.size()), 10});
    const uint32_t ears[10][3] = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}, {9, 10, 11},
                                  {9, 11, 0}, {0, 1, 4}, {0, 4, 5}, {0, 5, 8}, {0, 8, 9}};
    for (const auto& t : ears) indices.insert(indices.end(), {base + t[0], base + t[1], base + t[2]});
  }
  return makeMesh(positions, indices, groups);
}

TEST_F(ExportMesh, PolygonGroupsComeBackAsTheirOutlines) {
  SmartReference<Mesh> mesh = polygonMesh();
  const uint32_t indexCount = mesh->numIndices();
  // Two sub-meshes: the quad and pentagon, then the rest.
  MeshSceneObject* object = addMesh("P", nullptr, mesh, {{0, 15}, {15, indexCount - 15}});
  SceneExportMap map;
  ExportMeshData data;
  data.options.weld = 0;
  ASSERT_TRUE(map.getExportMeshData(object, data));
  EXPECT_EQ(data.polygonSizes, (std::vector<int32_t>{4, 5, 6, 8, 3, 3, 3, 12}));
  EXPECT_EQ(data.subMeshFirstPolygon, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(data.subMeshPolygonCount, (std::vector<uint32_t>{2, 6}));
  // The quad in the first triangle's winding; the octagon follows its outline.
  EXPECT_EQ(std::vector<uint32_t>(data.polygonCorners.begin(), data.polygonCorners.begin() + 4),
            (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(std::vector<uint32_t>(data.subMeshPolygons[1].begin(), data.subMeshPolygons[1].begin() + 6),
            (std::vector<uint32_t>{9, 10, 11, 12, 13, 14}));
  const std::vector<uint32_t> octagon(data.subMeshPolygons[1].begin() + 6, data.subMeshPolygons[1].begin() + 14);
  EXPECT_EQ(octagon, (std::vector<uint32_t>{15, 16, 17, 18, 19, 20, 21, 22}));
  // Every corner of a triangle that could not be joined is still there: no hole.
  EXPECT_EQ(data.subMeshPolygons[1].size(), 6u + 8u + 3u + 3u + 3u + 12u);
  // The comb goes round its outline the way its triangles turn.
  const std::vector<uint32_t> comb(data.subMeshPolygons[1].end() - 12, data.subMeshPolygons[1].end());
  const size_t start = std::find(comb.begin(), comb.end(), 32u) - comb.begin();
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(comb[(start + i) % 12], 32u + i) << "comb corner " << i;
  EXPECT_EQ(data.subMeshTriangles[0].size(), 15u);
  EXPECT_EQ(data.indexRanges[1].first, 15u);

  ExportMeshData flat;
  flat.options.keepPolygons = 0;
  ASSERT_TRUE(map.getExportMeshData(object, flat));
  EXPECT_TRUE(flat.polygonSizes.empty() && flat.polygonCorners.empty() && flat.subMeshFirstPolygon.empty());
  EXPECT_EQ(flat.subMeshTriangles[1].size(), size_t(indexCount - 15));
}

TEST_F(ExportMesh, WeldNumbersPositionsInFirstReachOrder) {
  const char* cube =
      "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
      "f 1/1/1 4/2/1 3/3/1 2/4/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1/1/3 2/2/3 6/3/3 5/4/3\n"
      "f 4/1/4 8/2/4 7/3/4 3/4/4\nf 1/1/5 5/2/5 8/3/5 4/4/5\nf 2/1/6 3/2/6 7/3/6 6/4/6\n";
  ObjFixture fixture;
  std::string error;
  ASSERT_TRUE(parseObjFixture(cube, fixture, error)) << error;
  ASSERT_EQ(fixture.mesh->numVertices(), 24u);
  MeshSceneObject* object = addMesh("Cube", nullptr, fixture.mesh, {{0, fixture.mesh->numIndices()}});
  SceneExportMap map;
  ExportMeshData data;
  ASSERT_TRUE(map.getExportMeshData(object, data));
  EXPECT_EQ(data.vertexCount, 8u);
  EXPECT_EQ(data.positions.size(), 72u);
  ASSERT_EQ(data.fusedIndexMap.size(), 24u);
  // Walking the triangle list, each new welded index is the next number, and its slot holds
  // the corner's original position.
  uint32_t next = 0;
  const float* original = fixture.mesh->attribute(MESH_ATTR_POSITION);
  for (const uint32_t v : data.triangleIndices) {
    const uint32_t w = data.fusedIndexMap[v];
    ASSERT_LE(w, next);
    if (w == next) ++next;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(data.positions[w * 3 + c], original[v * 3 + c]);
  }
  EXPECT_EQ(next, 8u);
  EXPECT_EQ(std::set<uint32_t>(data.fusedIndexMap.begin(), data.fusedIndexMap.end()).size(), 8u);
  EXPECT_EQ(data.polygonSizes, std::vector<int32_t>(6, 4));
}

TEST_F(ExportMesh, MissingSubMeshesAndRangesPastTheIndicesAreReported) {
  SmartReference<Mesh> mesh = polygonMesh();
  MeshSceneObject* bare = addMesh("Bare", nullptr, mesh, {});
  SceneExportMap map;
  ExportMeshData data;
  EXPECT_FALSE(map.getExportMeshData(bare, data));
  EXPECT_EQ(data.triangleIndices.size(), mesh->numIndices());
  EXPECT_EQ(data.positions.size(), size_t(mesh->numVertices()) * 3);

  MeshSceneObject* broken = addMesh("Broken", nullptr, polygonMesh(), {{0, 6}, {0, 6}});
  // A range that no longer fits the mesh (as a damaged or hand-edited scene can give).
  static_cast<SubMeshSceneObject*>(broken->getChild(1).get())->setCurrentRange({30, 600, 0, 0});
  ExportMeshData partial;
  partial.options.vertexColors = 1;
  EXPECT_TRUE(map.getExportMeshData(broken, partial));
  ASSERT_EQ(partial.indexRanges.size(), 2u);
  EXPECT_EQ(partial.indexRanges[1].count, 0u);
  EXPECT_TRUE(partial.subMeshTriangles[1].empty());
  EXPECT_EQ(partial.subMeshPolygonCount, (std::vector<uint32_t>{1, 0}));
  EXPECT_TRUE(partial.colors.empty());  // no colour stream

  // Colours of four components lose their alpha; three stay three.
  for (const uint32_t components : {4u, 3u}) {
    SmartReference<Mesh> coloured = polygonMesh();
    const float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    coloured->setVertexAttribute(MESH_ATTR_COLOR, components, rgba);
    MeshSceneObject* object = addMesh("Coloured", nullptr, coloured, {{0, 6}});
    ExportMeshData data;
    data.options.vertexColors = 1;
    ASSERT_TRUE(map.getExportMeshData(object, data));
    ASSERT_EQ(data.colors.size(), size_t(coloured->numVertices()) * 3) << components;
    EXPECT_EQ(std::vector<float>(data.colors.begin(), data.colors.begin() + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.1f}));
  }
}

TEST_F(ExportMesh, SubdividedObjectsExportTheirLevelOrTheirBase) {
  // A quad of two triangles, one sub-mesh, subdivided twice.
  SmartReference<Mesh> base = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, {{0, 2}});
  MeshSceneObject* object = addMesh("Q", nullptr, base, {{0, 6}});
  MeshSubdivisionDescriptor& sd = *object->subdivision;
  sd.enabled = true;
  sd.mode = SUBDIVISION_REGULAR;
  sd.setLevel(2);
  object->applySubdivisionEnabled();
  ASSERT_EQ(sd.appliedLevel, 2u);
  SceneExportMap map;
  ExportMeshData subdivided, original;
  subdivided.options.weld = original.options.weld = 0;
  ASSERT_TRUE(map.getExportMeshData(object, subdivided));
  EXPECT_EQ(subdivided.triangleIndices.size(), object->mesh->numIndices());
  EXPECT_GT(subdivided.triangleIndices.size(), 6u);
  original.options.applySubdivision = 0;
  ASSERT_TRUE(map.getExportMeshData(object, original));
  EXPECT_EQ(original.triangleIndices.size(), 6u);
  EXPECT_EQ(original.vertexCount, 4u);
  ASSERT_EQ(original.indexRanges.size(), 1u);
  EXPECT_EQ(original.indexRanges[0].count, 6u);  // the base range, not the level's
  EXPECT_EQ(original.polygonSizes, std::vector<int32_t>{4});

  // The script entry: displacement (byte 14) brings the subdivided mesh with it.
  kvtest::TempDir dir;
  uint8_t flags[ExportMapOptions::kCount];
  const ExportMapOptions defaults;
  std::memcpy(flags, defaults.bytes(), sizeof(flags));
  auto faces = [&](const char* p_name) {
    std::ifstream in(dir.file(p_name));
    size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.rfind("f ", 0) == 0;
    return count;
  };
  ASSERT_TRUE(SceneExportMap::writeModelFile(scene.get(), dir.file("base.obj"), flags));
  flags[14] = 1;
  ASSERT_TRUE(SceneExportMap::writeModelFile(scene.get(), dir.file("level.obj"), flags));
  EXPECT_EQ(faces("base.obj"), 1u);
  EXPECT_GT(faces("level.obj"), 1u);
  EXPECT_FALSE(SceneExportMap::writeModelFile(nullptr, dir.file("none.obj"), flags));
}

TEST_F(ExportMesh, DisplacementIsReadBackFromTheGpuWhenAsked) {
  // A grey height map pushes every vertex out along its normal.
  kvtest::TempDir dir;
  const std::string map = dir.file("grey.png");
  {
    ImageDesc desc;
    desc.width = desc.height = 2;
    desc.format = cpr::BGRA8;
    ImageHandle image = createImage(desc);
    ASSERT_TRUE(image);
    std::memset(image->level(0, 0).data, 200, 16);
    ASSERT_TRUE(saveImageFileConverted(image, map.c_str()));
  }
  SmartReference<MaterialResource> height = makeReference<MaterialResource>();
  ASSERT_TRUE(height->fromString(("@Sub SRDisplacement = SRDisplacementHeight\n    Displacement Map = @Tex fileFull \"" +
                                  map +
                                  "\" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex\n    Relative Scale = 0\n"
                                  "    Scale = 0.2\n    Scale Center = 0.5\n@End\n@Sub SRMerge = SRMerge\n@End\n")
                                     .c_str()));
  SmartReference<Mesh> quad = makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}, {{0, 2}});
  MeshSceneObject* object = addMesh("D", nullptr, quad, {{0, 6}});
  static_cast<SubMeshSceneObject*>(object->getChild(0).get())->setMaterial(height);
  ASSERT_TRUE(object->staging.mGPUDeformed);
  SceneExportMap exportMap;
  ExportMeshData plain, displaced;
  plain.options.weld = displaced.options.weld = 0;
  displaced.options.applyDisplacement = 1;
  ASSERT_TRUE(exportMap.getExportMeshData(object, plain));
  ASSERT_TRUE(exportMap.getExportMeshData(object, displaced));
  ASSERT_EQ(displaced.positions.size(), 12u);
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(plain.positions[v * 3 + 2], 0.0f) << v;
    EXPECT_GT(displaced.positions[v * 3 + 2], 0.01f) << v;  // out along +Z
    EXPECT_NEAR(displaced.normals[v * 3 + 2], 1.0f, 0.01f) << v;
    EXPECT_EQ(displaced.tangents[v * 3], 0.0f) << v;
  }
}

TEST(ExportWeld, UnreachedVerticesMapToNone) {
  ExportMeshData data;
  data.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 0, 0, 0};
  data.fusedIndexMap = {0, 1, 2, 3, 0};
  data.triangleIndices = {4, 1, 2};
  compactWeldedVertices(data);
  EXPECT_EQ(data.vertexCount, 3u);
  EXPECT_EQ(data.fusedIndexMap, (std::vector<uint32_t>{0, 1, 2, UINT32_MAX, 0}));
  EXPECT_EQ(std::vector<float>(data.positions.begin(), data.positions.begin() + 9),
            (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

}  // namespace
