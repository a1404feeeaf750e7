// Alembic meshes on hand-made archives: corner lookups, the conversion (welding, triangulation,
// face-set sections, dropped polygons), the import through the model loader, transforms at a
// time, the animation import and the per-frame deformation.
#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "anim/importedanimationset.h"
#include "core/log.h"
#include "import/abcbuilder.h"
#include "import/alembic/alembicmeshconverter.h"
#include "import/alembic/alembicmeshwrapper.h"
#include "import/alembic/alembicreader.h"
#include "import/externalmodelimport.h"
#include "import/importedobjects.h"
#include "import/modelimporter.h"
#include "import/sharedbufferdata.h"
#include "scene/documentsceneobject.h"
#include "scene/externalsceneobject.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneposing.h"
#include "testutil/tempdir.h"

namespace {

using kvtest::AbcBytes;
using kvtest::AbcObject;
using kvtest::AbcProperty;
using kvtest::AbcTimeSampling;
using kvtest::AbcWriter;

std::vector<std::string> logSince(uint32_t p_first) {
  std::vector<std::string> lines;
  for (uint32_t i = p_first; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    if (orvo::getLogEntry(i, entry)) lines.push_back(entry.text);
  }
  return lines;
}
bool logged(const std::vector<std::string>& p_lines, const std::string& p_text) {
  for (const std::string& line : p_lines) {
    if (line.find(p_text) != std::string::npos) return true;
  }
  return false;
}

// The corners of a unit cube, and its six quads.
const std::vector<float> kCube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const std::vector<int32_t> kCubeFaces = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
const std::vector<int32_t> kCubeCounts = {4, 4, 4, 4, 4, 4};

AbcProperty normals(const std::vector<std::vector<float>>& p_samples) {
  return AbcProperty::values<float>(2, "N", 10, 3, p_samples);
}

class AlembicMeshTest : public ::testing::Test {
 protected:
  AlembicMeshTest() : scene(new orvo::Scene(false)) {
    orvo::setLogConsole(nullptr, false);
    options.scene = scene.get();
  }
  ~AlembicMeshTest() override { orvo::AlembicReader::releaseAllResources(); }

  orvo::AlembicReader* open(const AbcObject& p_top, const std::vector<AbcTimeSampling>& p_samplings = {}) {
    path = dir.file("t" + std::to_string(counter++) + ".abc");
    const AbcBytes bytes = AbcWriter().write(p_top, p_samplings);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return orvo::AlembicReader::getAlembicResource(path.c_str(), true);
  }
  // The single mesh node's conversion.
  orvo::SmartReference<orvo::Mesh> convert(const AbcObject& p_mesh, orvo::SharedBufferData& r_data, float p_scale = 1.0f,
                                           bool p_dynamic = false, bool p_materials = false) {
    AbcObject top;
    top.children.push_back(p_mesh);
    orvo::AlembicReader* reader = open(top);
    if (!reader || reader->nodeCount() < 2) return nullptr;
    orvo::AlembicMeshWrapper wrapper;
    if (!wrapper.initMesh(reader, 1, 0.0f)) return nullptr;
    return orvo::AlembicMeshConverter::loadAndIndexMeshData(wrapper, r_data, p_scale, p_dynamic, p_materials);
  }

  kvtest::TempDir dir;
  std::string path;
  int counter = 0;
  orvo::SmartReference<orvo::Scene> scene;
  orvo::ModelLoadOptions options;
};

TEST_F(AlembicMeshTest, CornersComeReversedAndTheCountRuleDecidesPerCornerValues) {
  // A quad over positions 4..7: corner k is entry 3 - k.
  std::vector<float> eight(24);
  for (int i = 0; i < 24; ++i) eight[size_t(i)] = float(i);
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("quad", {eight}, {{4, 5, 6, 7}}, {{4}}));
  orvo::AlembicReader* reader = open(top);
  ASSERT_NE(reader, nullptr);
  orvo::AlembicMeshWrapper quad;
  ASSERT_TRUE(quad.initMesh(reader, 1, 0.0f));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(quad.GetPolygonVertexIndex(0, k), 7 - k);
  EXPECT_EQ(quad.getVertex(0, 0)[0], 21.0f);
  const uint32_t first = orvo::logEntryCount();
  EXPECT_EQ(quad.GetPolygonSize(-1), -1);
  EXPECT_EQ(quad.getVertex(0, 4), nullptr);
  EXPECT_EQ(quad.getNormal(0, 0), nullptr);
  const auto log = logSince(first);
  EXPECT_TRUE(logged(log, "AlembicMeshWrapper::GetPolygonSize bad poly index"));
  EXPECT_TRUE(logged(log, "AlembicMeshWrapper::getNormals no normals"));

  // Two triangles: four normals are per corner (the last polygon starts at 3), three per vertex.
  const std::vector<float> four = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  for (size_t count : {size_t(4), size_t(3)}) {
    std::vector<float> n(count * 3, 0.0f);
    for (size_t i = 0; i < count; ++i) n[i * 3 + 2] = float(i + 1);
    AbcObject t;
    t.children.push_back(kvtest::polyMeshObject("tris", {four}, {{0, 1, 2, 2, 1, 3}}, {{3, 3}}, 0, {normals({n})}));
    orvo::AlembicReader* r = open(t);
    orvo::AlembicMeshWrapper w;
    ASSERT_TRUE(w.initMesh(r, 1, 0.0f));
    EXPECT_EQ(w.useIndexedNormals, count == 4) << count;
    EXPECT_TRUE(w.hasNormals);
  }
}

TEST_F(AlembicMeshTest, CubeWeldsByPositionAndNormalIndex) {
  orvo::SharedBufferData plain, perVertex, perCorner;
  orvo::SmartReference<orvo::Mesh> mesh = convert(kvtest::polyMeshObject("cube", {kCube}, {kCubeFaces}, {kCubeCounts}), plain);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->numVertices(), 8u);
  EXPECT_EQ(mesh->numTriangles(), 12u);
  EXPECT_EQ(mesh->numWireframeIndices(), 48u);
  EXPECT_EQ(mesh->polyGroups.size(), 6u);
  ASSERT_EQ(plain.sections.size(), 1u);
  EXPECT_EQ(plain.sections[0].name, "Default");
  // The first quad 0,3,2,1 arrives reversed as 1,2,3,0.
  const uint32_t* t = mesh->indices();
  const float* p = mesh->attribute(orvo::MESH_ATTR_POSITION);
  EXPECT_EQ(p[t[0] * 3 + 0], 1.0f);
  EXPECT_EQ(p[t[0] * 3 + 1], 0.0f);

  std::vector<float> n8(24, 0.0f), n24(72, 0.0f);
  mesh = convert(kvtest::polyMeshObject("cube", {kCube}, {kCubeFaces}, {kCubeCounts}, 0, {normals({n8})}), perVertex);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->numVertices(), 8u);
  mesh = convert(kvtest::polyMeshObject("cube", {kCube}, {kCubeFaces}, {kCubeCounts}, 0, {normals({n24})}), perCorner,
                 2.0f, true);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->numVertices(), 24u);
  EXPECT_TRUE(mesh->isDynamic());
  ASSERT_TRUE(perCorner.srcVertexIndex && perCorner.srcNormalsIndex);
  EXPECT_FLOAT_EQ(perCorner.radius[0], std::sqrt(3.0f));  // unscaled
  const float* scaled = mesh->attribute(orvo::MESH_ATTR_POSITION);
  for (uint32_t v = 0; v < 24; ++v) {
    const uint32_t source = perCorner.srcVertexIndex[v];
    ASSERT_LT(source, 8u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(scaled[v * 3 + c], 2.0f * kCube[source * 3 + c]);
  }
}

TEST_F(AlembicMeshTest, QuadsSplitAlongTheShorterDiagonalAndLargerPolygonsFan) {
  struct Case {
    std::vector<float> points;
    std::vector<int32_t> faces, counts;
    std::vector<uint32_t> triangles;
  };
  // Corner order after reversal: 0..n-1 map to face entries n-1..0 (vertex numbers 0.. in order).
  const std::vector<Case> cases = {
      // diagonal 0-2 shorter
      {{0, 0, 0, 1, 0, 0, 1, 0.5f, 0, 0, 1, 0}, {3, 2, 1, 0}, {4}, {0, 1, 2, 0, 2, 3}},
      // diagonal 1-3 shorter
      {{0, 0, 0, 1, 0, 0, 3, 3, 0, 0, 1, 0}, {3, 2, 1, 0}, {4}, {0, 1, 3, 1, 2, 3}},
      // pentagon
      {{0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0}, {4, 3, 2, 1, 0}, {5}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    orvo::SharedBufferData data;
    orvo::SmartReference<orvo::Mesh> mesh = convert(kvtest::polyMeshObject("p", {c.points}, {c.faces}, {c.counts}), data);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(std::vector<uint32_t>(mesh->indices(), mesh->indices() + mesh->numIndices()), c.triangles);
    EXPECT_EQ(mesh->numWireframeIndices(), c.counts[0] * 2u);
    EXPECT_EQ(mesh->polyGroups.size(), c.counts[0] == 4 ? 1u : 0u);
  }
}

TEST_F(AlembicMeshTest, FaceSetsBecomeSectionsAndBadPolygonsAreDropped) {
  // Four triangles; face set "b" claims polygons 0 and 2, "a" claims polygon 1; polygon 3 names
  // a position past the points, and a two-corner polygon follows. Children are walked last
  // first, so "b" is the mesh node's child 0 and "a" its child 1.
  const std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  AbcObject mesh = kvtest::polyMeshObject("m", {points}, {{0, 1, 2, 1, 3, 2, 0, 2, 3, 0, 1, 9, 0, 1}}, {{3, 3, 3, 3, 2}});
  auto faceSet = [](const std::string& p_name, std::vector<int32_t> p_faces) {
    AbcObject f;
    f.name = p_name;
    f.metaData = kvtest::schemaMeta("AbcGeom_FaceSet_v1", ".faceset");
    f.properties.push_back(
        AbcProperty::compound(".faceset", {AbcProperty::values<int32_t>(2, ".faces", 6, 1, std::vector<std::vector<int32_t>>{p_faces})}));
    return f;
  };
  mesh.children = {faceSet("a", {1, 99}), faceSet("b", {0, 2})};
  orvo::SharedBufferData data;
  const uint32_t first = orvo::logEntryCount();
  orvo::SmartReference<orvo::Mesh> converted = convert(mesh, data);
  ASSERT_TRUE(converted);
  EXPECT_TRUE(logged(logSince(first), "Alembic mesh m: 2 polygons were dropped"));
  EXPECT_EQ(converted->numIndices(), 9u);
  // Polygons 0 and 2 (assignment 0) first in one section, then polygon 1 (assignment 1).
  ASSERT_EQ(data.sections.size(), 2u);
  EXPECT_EQ(data.sections[0].indexStart, 0u);
  EXPECT_EQ(data.sections[0].indexCount, 6u);
  EXPECT_EQ(data.sections[1].indexStart, 6u);
  EXPECT_EQ(data.sections[1].indexCount, 3u);
  EXPECT_EQ(data.sections[0].name, "Default");  // materials not imported, none registered as "a"

  // With materials, each section takes the name of the face set that claims its polygons, as
  // an exporter writes one face set per material: polygons 0 and 2 are "b"'s, polygon 1 "a"'s.
  // A mesh whose first child is no face set names its unclaimed polygons "Default".
  orvo::SharedBufferData named;
  ASSERT_TRUE(convert(mesh, named, 1.0f, false, true));
  ASSERT_EQ(named.sections.size(), 2u);
  EXPECT_EQ(named.sections[0].name, "b");
  EXPECT_EQ(named.sections[1].name, "a");
  AbcObject other = kvtest::polyMeshObject("other", {{0, 0, 0}}, {{}}, {{}});
  mesh.children = {faceSet("a", {1}), other};
  orvo::SharedBufferData unclaimed;
  ASSERT_TRUE(convert(mesh, unclaimed, 1.0f, false, true));
  ASSERT_EQ(unclaimed.sections.size(), 2u);
  EXPECT_EQ(unclaimed.sections[0].name, "Default");
  EXPECT_EQ(unclaimed.sections[1].name, "a");

  // A face set named in a writer's own code page (Latin-1 here) gives its material U+FFFD for
  // the broken byte.
  mesh.children = {faceSet("p\xe9int", {0, 1, 2})};
  orvo::SharedBufferData latin;
  ASSERT_TRUE(convert(mesh, latin, 1.0f, false, true));
  ASSERT_EQ(latin.sections.size(), 1u);
  EXPECT_EQ(latin.sections[0].name, "p\xef\xbf\xbdint");
  ASSERT_TRUE(latin.sections[0].material && latin.sections[0].material->name());
  EXPECT_STREQ(latin.sections[0].material->name(), "p\xef\xbf\xbdint");
}

// A damaged last polygon is dropped as any other is: the quad before it stays.
TEST_F(AlembicMeshTest, ADamagedLastPolygonIsDroppedLikeAnyOther) {
  const std::vector<float> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  struct Case {
    const char* what;
    std::vector<int32_t> indices, counts;
  };
  const Case cases[] = {{"no corners", {0, 1, 2, 3}, {4, 0}},
                        {"one corner", {0, 1, 2, 3, 1}, {4, 1}},
                        {"two corners", {0, 1, 2, 3, 1, 2}, {4, 2}},
                        {"a negative count", {0, 1, 2, 3}, {4, -3}},
                        {"a point past the end", {0, 1, 2, 3, 0, 1, 99}, {4, 3}},
                        {"corners past the indices", {0, 1, 2, 3, 0}, {4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvo::SharedBufferData data;
    const uint32_t first = orvo::logEntryCount();
    orvo::SmartReference<orvo::Mesh> mesh =
        convert(kvtest::polyMeshObject("m", {points}, {c.indices}, {c.counts}), data);
    EXPECT_TRUE(mesh && mesh->numTriangles() == 2u);
    EXPECT_TRUE(logged(logSince(first), "Alembic mesh m: 1 polygons were dropped"));
    orvo::AlembicReader::releaseAllResources();
  }
  // Normals and texture coordinates by corner that end before the last polygon's corners: the
  // mesh keeps both faces, its normals made from them and its coordinates left out.
  const std::vector<float> five = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0};
  orvo::SharedBufferData data;
  const uint32_t first = orvo::logEntryCount();
  orvo::SmartReference<orvo::Mesh> mesh = convert(
      kvtest::polyMeshObject("m", {five}, {{0, 1, 2, 3, 1, 4, 2}}, {{4, 3}}, 0,
                             {AbcProperty::values<float>(2, "uv", 10, 2, {{0, 0, 1, 0, 1, 1, 0, 1, 1, 0}}),
                              normals({{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}})}),
      data);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->numTriangles(), 3u);
  const std::vector<std::string> log = logSince(first);
  EXPECT_TRUE(logged(log, "Alembic mesh m: its normals do not reach its last corners"));
  EXPECT_TRUE(logged(log, "Alembic mesh m: its texture coordinates do not reach its last corners"));
  for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
    const float* n = mesh->attribute(orvo::MESH_ATTR_NORMAL) + v * mesh->components(orvo::MESH_ATTR_NORMAL);
    EXPECT_NEAR(std::fabs(n[2]), 1.0f, 1e-6f) << v;
  }
}

TEST_F(AlembicMeshTest, LoaderPlacesStaticObjectsAndRefusesBadArchives) {
  AbcObject top;
  AbcObject xform = kvtest::xformObject("xf", {0x10}, {{5, 0, 0}}, {1});
  xform.children.push_back(kvtest::polyMeshObject("cube", {kCube}, {kCubeFaces}, {kCubeCounts}));
  top.children.push_back(xform);
  ASSERT_NE(open(top), nullptr);
  options.importMaterials = false;
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->getChildren().size(), 1u);
  orvo::SceneObject& object = *group->getChildren()[0];
  EXPECT_EQ(object.name, "cube");
  EXPECT_FLOAT_EQ(object.getWorldTransform().m[12], 5.0f);
  ASSERT_TRUE(static_cast<orvo::MeshSceneObject&>(object).mesh);
  EXPECT_EQ(static_cast<orvo::MeshSceneObject&>(object).mesh->numTriangles(), 12u);

  // Metres into centimetres.
  options.sceneUnits = 1;
  group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group && !group->getChildren().empty());
  EXPECT_FLOAT_EQ(group->getChildren()[0]->getWorldTransform().m[12], 500.0f);

  const std::string bad = dir.file("bad.abc");
  std::ofstream(bad, std::ios::binary) << "Ogawa";
  const uint32_t first = orvo::logEntryCount();
  EXPECT_FALSE(orvo::ModelImporter::loadFile(bad.c_str(), options));
  EXPECT_TRUE(logged(logSince(first), "ModelLoader::readStreamABC - Error opening file"));
}

TEST_F(AlembicMeshTest, LoaderBakesTheShearOfANodeUnderAStretchedOneIntoItsMesh) {
  // A quad in the plane y = 0 facing +y, under a node turned 45 degrees about z, under a node
  // scaled by 3 in y: the world matrix shears, which an object's transform cannot hold. The
  // vertices still land where the archive puts them, and the normals stay perpendicular.
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  AbcObject top;
  AbcObject stretched = kvtest::xformObject("stretched", {0x00}, {{1, 3, 1}}, {1});
  AbcObject turned = kvtest::xformObject("turned", {0x60}, {{45}}, {1});
  turned.children.push_back(kvtest::polyMeshObject("q", {quad}, {{0, 1, 2, 3}}, {{4}}, 0,
                                                   {normals({{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}})}));
  stretched.children.push_back(turned);
  top.children.push_back(stretched);
  ASSERT_NE(open(top), nullptr);
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group && group->getChildren().size() == 1u);
  auto& object = static_cast<orvo::MeshSceneObject&>(*group->getChildren()[0]);
  ASSERT_TRUE(object.mesh);
  const orvo::Mesh& mesh = *object.mesh;
  const orvo::matrix world = object.getWorldTransform();
  orvo::matrix inverse = world;
  ASSERT_TRUE(orvo::invertMatrix(inverse));
  const float c = std::sqrt(0.5f);
  for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
    const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION) + v * mesh.components(orvo::MESH_ATTR_POSITION);
    float w[3];
    for (int k = 0; k < 3; ++k) w[k] = p[0] * world.m[k] + p[1] * world.m[4 + k] + p[2] * world.m[8 + k] + world.m[12 + k];
    // (x, 0, z) turned and stretched: (c x, 3 c x, z).
    bool found = false;
    for (int q = 0; q < 4; ++q) {
      const float x = quad[size_t(q) * 3], z = quad[size_t(q) * 3 + 2];
      found |= std::fabs(w[0] - c * x) < 1e-5f && std::fabs(w[1] - 3.0f * c * x) < 1e-5f && std::fabs(w[2] - z) < 1e-5f;
    }
    EXPECT_TRUE(found) << v << ": " << w[0] << " " << w[1] << " " << w[2];
    // The world normal, by the inverse transpose: (-3, 1, 0) normalised.
    const float* n = mesh.attribute(orvo::MESH_ATTR_NORMAL) + v * mesh.components(orvo::MESH_ATTR_NORMAL);
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = n[0] * inverse.m[4 * k] + n[1] * inverse.m[4 * k + 1] + n[2] * inverse.m[4 * k + 2];
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(d[0] / length, -3.0f / std::sqrt(10.0f), 1e-4f) << v;
    EXPECT_NEAR(d[1] / length, 1.0f / std::sqrt(10.0f), 1e-4f) << v;
  }
}

TEST_F(AlembicMeshTest, AnimatedShearOfANodeUnderAStretchedOneIsKeptAtEveryFrame) {
  // The node of the test above turning about z by 0, 45 and 90 degrees at 0, 1 and 2 seconds:
  // its mesh's world matrix shears from 0.5 to 1.5 seconds (the nearest sample is the one at 45
  // degrees), and the vertices land where the archive puts them whenever the animation poses
  // them.
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};  // in the plane z = 0
  AbcObject top;
  AbcObject stretched = kvtest::xformObject("stretched", {0x00}, {{1, 3, 1}}, {1});
  AbcObject turned = kvtest::xformObject("turned", {0x60}, {{0}, {45}, {90}}, {1, 1, 1});
  turned.children.push_back(kvtest::polyMeshObject("q", {quad}, {{0, 1, 2, 3}}, {{4}}));
  stretched.children.push_back(turned);
  top.children.push_back(stretched);
  ASSERT_NE(open(top), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  options.target = external;
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group);
  orvo::MeshSceneObject* object = nullptr;
  std::vector<orvo::SceneObject*> pending{group.get()};
  while (!pending.empty() && !object) {
    orvo::SceneObject* at = pending.back();
    pending.pop_back();
    if (at->getTypeCode() == orvo::fourCC("MSHO")) object = static_cast<orvo::MeshSceneObject*>(at);
    for (const auto& child : at->getChildren()) pending.push_back(child.get());
  }
  ASSERT_TRUE(object && object->mesh);
  for (const float at : {0.0f, 0.8f, 1.0f, 1.2f, 2.0f}) {
    std::vector<orvo::SceneObject*> chain;
    for (orvo::SceneObject* o = object; o; o = o->getParent()) chain.insert(chain.begin(), o);
    for (orvo::SceneObject* o : chain) orvo::applyAtTime(*o, at, true);
    const orvo::matrix world = object->getWorldTransform();
    const float angle = 45.0f * std::round(at) * 0.017453292f, c = std::cos(angle), s = std::sin(angle);
    const orvo::Mesh& mesh = *object->mesh;
    for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
      const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION) + v * mesh.components(orvo::MESH_ATTR_POSITION);
      float w[3];
      for (int k = 0; k < 3; ++k)
        w[k] = p[0] * world.m[k] + p[1] * world.m[4 + k] + p[2] * world.m[8 + k] + world.m[12 + k];
      // (x, y, z) turned about z, then stretched by 3 in y.
      EXPECT_NEAR(w[0], c * p[0] - s * p[1], 2e-4f) << at << " " << v;
      EXPECT_NEAR(w[1], 3.0f * (s * p[0] + c * p[1]), 2e-4f) << at << " " << v;
      EXPECT_NEAR(w[2], p[2], 2e-4f) << at << " " << v;
    }
  }
}

TEST(AlembicImportScale, UnitsAndScale) {
  orvo::ModelLoadOptions options;
  options.useFileUnits = true;
  options.sceneUnits = 2;
  EXPECT_FLOAT_EQ(orvo::alembicImportScale(options), 0.01f);
  options.ignoreUnits = true;
  options.scale = 3.0f;
  EXPECT_FLOAT_EQ(orvo::alembicImportScale(options), 3.0f);
  options.ignoreUnits = options.useFileUnits = false;
  options.scale = 1.0f;
  options.importUnits = 9;  // reads as metres
  options.sceneUnits = 0;
  EXPECT_FLOAT_EQ(orvo::alembicImportScale(options), 1000.0f);
}

TEST_F(AlembicMeshTest, TransformsAtATimeClampToTheSamples) {
  // a: translate (t, 2t, 0) at 0, 1, 2 s; b under a does not inherit at sample 1.
  AbcObject top;
  AbcObject a = kvtest::xformObject("a", {0x10}, {{0, 0, 0}, {1, 2, 0}, {2, 4, 0}}, {1, 1, 1});
  AbcObject b = kvtest::xformObject("b", {0x10}, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {1, 0, 1});
  a.children.push_back(b);
  top.children.push_back(a);
  orvo::AlembicReader* reader = open(top);
  ASSERT_NE(reader, nullptr);
  struct Case {
    float time;
    float localA, worldB;
  };
  const Case cases[] = {{0.0f, 0, 10}, {1.2f, 1, 20}, {1.0f, 1, 20}, {2.0f, 2, 32}, {2.7f, 2, 32}, {-3.0f, 0, 10}, {25.0f, 2, 32}};
  for (const Case& c : cases) {
    float m[16];
    bool inherits = true;
    ASSERT_TRUE(reader->getTransformAtTime(1, c.time, m, inherits));
    EXPECT_EQ(m[12], c.localA) << c.time;
    ASSERT_TRUE(reader->getWorldTransformAtTime(2, c.time, m));
    EXPECT_EQ(m[12], c.worldB) << c.time;
  }
  float d = 0, e = 0;
  const float tween[][3] = {{1.2f, 1, 2}, {2.0f, 2, 2}, {2.5f, 2, 2}, {-1.0f, 0, 0}, {0.5f, 0, 1}};
  for (const auto& t : tween) {
    EXPECT_TRUE(reader->getTweenSampleTimes(1, t[0], d, e));
    EXPECT_EQ(d, t[1]) << t[0];
    EXPECT_EQ(e, t[2]) << t[0];
  }
  EXPECT_FALSE(reader->getTweenSampleTimes(0, 1.0f, d, e));  // the root has no samples
}

TEST_F(AlembicMeshTest, AnimationImportAndInPlaceDeformation) {
  // A quad whose positions move by +1 in x per second over 0, 1, 2 s, with normals, under an
  // animated transform; and a transform-only node.
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::vector<std::vector<float>> positions, normalSamples;
  for (int s = 0; s < 3; ++s) {
    std::vector<float> p = quad;
    for (int v = 0; v < 4; ++v) p[size_t(v) * 3] += float(s);
    positions.push_back(p);
    normalSamples.push_back({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, float(s + 1)});
  }
  AbcObject top;
  AbcObject xf = kvtest::xformObject("xf", {0x10}, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {1, 1, 1});
  xf.children.push_back(kvtest::polyMeshObject("q", positions, {{0, 1, 2, 3}}, {{4}}, 0, {normals(normalSamples)}));
  top.children.push_back(xf);
  ASSERT_NE(open(top), nullptr);

  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  options.target = external;
  options.scale = 2.0f;
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group);
  orvo::ImportedAnimationSet& set = external->getAnimationSet().importedSet;
  ASSERT_EQ(set.animationCount(), 1u);
  orvo::ImportedAnimation& clip = *set.getAnimation(0);
  EXPECT_EQ(clip.name, "DefaultAnimation");
  EXPECT_EQ(clip.fps, 30.0f);
  ASSERT_EQ(clip.getObjectCount(), 3u);
  EXPECT_EQ(clip.getObjectAnimation(1)->nodeKind, "Unused");
  EXPECT_EQ(clip.getObjectAnimation(2)->nodeKind, "Mesh");
  EXPECT_EQ(clip.getObjectAnimation(2)->frameCount, 61u);
  EXPECT_EQ(clip.getObjectAnimation(2)->deformer, 0);
  EXPECT_EQ(set.deformerCount(), 1u);
  EXPECT_FLOAT_EQ(set.scale, 2.0f);

  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(set.vertexCacheSource, reader);
  EXPECT_FLOAT_EQ(reader->deformScale, 2.0f);
  ASSERT_EQ(group->getChildren().size(), 1u);
  auto& object = static_cast<orvo::MeshSceneObject&>(*group->getChildren()[0]);
  ASSERT_TRUE(object.mesh);
  const uint32_t vertices = object.mesh->numVertices();
  ASSERT_EQ(vertices, 4u);

  // Between samples the positions interpolate; outside them the first and last samples hold.
  struct Case {
    float time, dx, nz;
  };
  for (const Case& c : {Case{0.0f, 0.0f, 1.0f}, Case{1.0f, 1.0f, 2.0f}, Case{1.5f, 1.5f, 2.5f}, Case{9.0f, 2.0f, 3.0f},
                        Case{-4.0f, 0.0f, 1.0f}}) {
    ASSERT_TRUE(orvo::AlembicMeshConverter::deformMesh(reader, &object, c.time, 2)) << c.time;
    const orvo::Mesh& mesh = *object.mesh;
    const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
    const orvo::SharedBufferData& data = *reader->node(2)->sharedBufferData;
    for (uint32_t v = 0; v < vertices; ++v) {
      const uint32_t source = data.srcVertexIndex[v];
      EXPECT_FLOAT_EQ(p[v * mesh.components(orvo::MESH_ATTR_POSITION)], 2.0f * (quad[source * 3] + c.dx)) << c.time;
      if (source == 3) {
        EXPECT_FLOAT_EQ(mesh.attribute(orvo::MESH_ATTR_NORMAL)[v * mesh.components(orvo::MESH_ATTR_NORMAL) + 2], c.nz)
            << c.time;
      }
    }
  }
  // A mesh object whose vertex count no longer matches the node is left as it is.
  orvo::SmartReference<orvo::MeshSceneObject> other(new orvo::MeshSceneObject(scene.get()));
  orvo::MeshDesc desc;
  desc.numVertices = 3;
  desc.numIndices = 3;
  orvo::SmartReference<orvo::Mesh> three(new orvo::Mesh(desc));
  three->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  other->setMesh(three, 0);
  const uint32_t first = orvo::logEntryCount();
  EXPECT_FALSE(orvo::AlembicMeshConverter::deformMesh(reader, other.get(), 1.0f, 2));
  EXPECT_TRUE(logged(logSince(first), "WARNING: AlembicMeshConverter::deformMesh node 2 to 4 vertices, mesh has 3 vertices"));
  EXPECT_FALSE(orvo::AlembicMeshConverter::deformMesh(reader, &object, 0.0f, 7));
  EXPECT_FALSE(orvo::AlembicMeshConverter::deformMesh(nullptr, &object, 0.0f, 2));
}

TEST_F(AlembicMeshTest, APointCacheMovesEachVertexWhateverTheTangentStepNumbers) {
  // Four quads over a 3 x 3 grid with texture coordinates; at 1 s each point rises by a tenth of
  // its number. Every tangent method (MikkTSpace splits the grid's vertices) leaves each vertex
  // at its own point's place.
  std::vector<float> flat, raised, uvs;
  for (int p = 0; p < 9; ++p) {
    const float x = float(p % 3), y = float(p / 3);
    flat.insert(flat.end(), {x, y, 0.0f});
    raised.insert(raised.end(), {x, y, 0.1f * float(p)});
    uvs.insert(uvs.end(), {x * 0.5f, y * 0.5f});
  }
  const std::vector<int32_t> faces = {0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7};
  for (int32_t method = 0; method <= 3; ++method) {
    AbcObject top;
    top.children.push_back(kvtest::polyMeshObject("grid", {flat, raised}, {faces}, {{4, 4, 4, 4}}, 0,
                                                  {AbcProperty::values<float>(2, "uv", 10, 2, {uvs})}));
    ASSERT_NE(open(top), nullptr);
    orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
    options.target = external;
    options.tangentMethod = method;
    ASSERT_TRUE(orvo::ModelImporter::loadFile(path.c_str(), options)) << method;
    orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
    ASSERT_NE(reader, nullptr);
    auto& object = static_cast<orvo::MeshSceneObject&>(*external->getChildren()[0]);
    ASSERT_TRUE(object.mesh);
    ASSERT_FALSE(reader->nodeMeshIsResizing(1));
    ASSERT_TRUE(orvo::AlembicMeshConverter::deformMesh(reader, &object, 1.0f, 1)) << method;
    const orvo::Mesh& mesh = *object.mesh;
    const uint32_t stride = mesh.components(orvo::MESH_ATTR_POSITION);
    for (uint32_t v = 0; v < mesh.numVertices(); ++v) {
      const float* at = mesh.attribute(orvo::MESH_ATTR_POSITION) + size_t(v) * stride;
      const int point = int(std::lround(at[0])) + 3 * int(std::lround(at[1]));
      EXPECT_NEAR(at[2], 0.1f * float(point), 1e-6) << "method " << method << " vertex " << v;
    }
    orvo::AlembicReader::releaseAllResources();
  }
}

TEST_F(AlembicMeshTest, AUnitScaleChangeScalesThePointsAVertexCacheWrites) {
  // A grid whose points rise by a tenth of their number at 1 s. The document's scale doubled (or
  // its scene units changed), every posed vertex lies twice (a hundredth as) far out: the cache
  // writes the mesh at every pose, so the archive's points are read at the new scale.
  orvo::registerExternalModelLoader();
  std::vector<float> flat, raised;
  for (int p = 0; p < 9; ++p) {
    const float x = float(p % 3), y = float(p / 3);
    flat.insert(flat.end(), {x, y, 0.0f});
    raised.insert(raised.end(), {x, y, 0.1f * float(p)});
  }
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("grid", {flat, raised}, {{0, 1, 4, 3, 1, 2, 5, 4, 3, 4, 7, 6, 4, 5, 8, 7}},
                                                {{4, 4, 4, 4}}));
  ASSERT_NE(open(top), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  scene->root->addChild(orvo::SmartReference<orvo::SceneObject>(external.get()), false);
  options.target = external;
  ASSERT_TRUE(orvo::ModelImporter::loadFile(path.c_str(), options));
  ASSERT_FALSE(external->getChildren().empty());
  auto& object = static_cast<orvo::MeshSceneObject&>(*external->getChildren()[0]);
  ASSERT_TRUE(object.mesh);
  auto posed = [&]() {
    orvo::applyAtTime(object, 1.0f, true);
    const orvo::Mesh& mesh = *object.mesh;
    const uint32_t stride = mesh.components(orvo::MESH_ATTR_POSITION);
    std::vector<float> points;
    for (uint32_t v = 0; v < mesh.numVertices(); ++v)
      points.insert(points.end(), mesh.attribute(orvo::MESH_ATTR_POSITION) + size_t(v) * stride,
                    mesh.attribute(orvo::MESH_ATTR_POSITION) + size_t(v) * stride + 3);
    return points;
  };
  const std::vector<float> before = posed();
  float highest = 0.0f;
  for (size_t i = 2; i < before.size(); i += 3) highest = std::max(highest, before[i]);
  ASSERT_GT(highest, 0.0f) << "the cache moves the grid at 1 s";
  ASSERT_NE(scene->document, nullptr);
  scene->document->applyUnitScale(2.0f, false);
  const std::vector<float> doubled = posed();
  ASSERT_EQ(doubled.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_FLOAT_EQ(doubled[i], 2.0f * before[i]) << "coordinate " << i;
  scene->document->applyUnitScale(0.005f, false);
  const std::vector<float> smaller = posed();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(smaller[i], 0.01f * before[i], 1e-6f) << "coordinate " << i;
}

TEST_F(AlembicMeshTest, ACacheSampleShortOfPointsIsRefusedOnceAndLeavesTheMesh) {
  // A quad whose sample at 1 s lost its last point: at 1 s the mesh stays as it was (not three
  // corners of the new frame and one of the old), with one warning however often it is asked; at
  // 0 s it moves again.
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::vector<float> shortQuad(quad.begin(), quad.begin() + 9);
  for (size_t i = 2; i < shortQuad.size(); i += 3) shortQuad[i] = 5.0f;
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("q", {quad, shortQuad}, {{0, 1, 2, 3}}, {{4}}));
  ASSERT_NE(open(top), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  options.target = external;
  ASSERT_TRUE(orvo::ModelImporter::loadFile(path.c_str(), options));
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
  ASSERT_NE(reader, nullptr);
  auto& object = static_cast<orvo::MeshSceneObject&>(*external->getChildren()[0]);
  const uint32_t first = orvo::logEntryCount();
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(orvo::AlembicMeshConverter::deformMesh(reader, &object, 1.0f, 1));
  const orvo::Mesh& mesh = *object.mesh;
  const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
  for (uint32_t v = 0; v < mesh.numVertices(); ++v) EXPECT_EQ(p[v * mesh.components(orvo::MESH_ATTR_POSITION) + 2], 0.0f) << v;
  uint32_t warnings = 0;
  for (const std::string& line : logSince(first)) warnings += line.find("holds 3 points, the mesh needs 4") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(orvo::AlembicMeshConverter::deformMesh(reader, &object, 0.0f, 1));
}

// Values that are no numbers: a mesh whose points hold nan (or pass the float range once scaled)
// is refused with its name while the others import; texture coordinates and normals holding nan
// or inf read as 0 in their places (a normal left all zero points along +Z); a transform sample
// of nan places nothing; and a cache sample whose points are nan leaves the mesh at its last frame.
TEST_F(AlembicMeshTest, ValuesThatAreNoNumbersAreRefusedOrReadAsZero) {
  const float nan = std::nanf(""), inf = HUGE_VALF;
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::vector<float> nanQuad = quad, hugeQuad = quad;
  nanQuad[4] = nan;
  hugeQuad[3] = 3e38f;
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("bad", {nanQuad}, {{0, 1, 2, 3}}, {{4}}));
  top.children.push_back(kvtest::polyMeshObject("huge", {hugeQuad}, {{0, 1, 2, 3}}, {{4}}));
  AbcObject xf = kvtest::xformObject("xf", {0x10}, {{nan, 0, 0}}, {1});
  xf.children.push_back(kvtest::polyMeshObject(
      "good", {quad}, {{0, 1, 2, 3}}, {{4}}, 0,
      {AbcProperty::values<float>(2, "uv", 10, 2, {{nan, 0, 1, 0, 1, inf, 0, 1}}),
       normals({{0, 0, 1, 0, 0, 1, nan, 0, 0, -inf, inf, nan}})}));
  top.children.push_back(xf);
  // Two stretches in range whose product is not.
  AbcObject outer = kvtest::xformObject("outer", {0x00}, {{1e20, 1, 1}}, {1});
  AbcObject inner = kvtest::xformObject("inner", {0x00}, {{1e20, 1, 1}}, {1});
  inner.children.push_back(kvtest::polyMeshObject("far", {quad}, {{0, 1, 2, 3}}, {{4}}));
  outer.children.push_back(inner);
  top.children.push_back(outer);
  ASSERT_NE(open(top), nullptr);
  options.scale = 10.0f;
  const uint32_t first = orvo::logEntryCount();
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group);
  const std::vector<std::string> log = logSince(first);
  EXPECT_TRUE(logged(log, "Alembic mesh bad holds positions that are not finite numbers"));
  EXPECT_TRUE(logged(log, "Alembic mesh huge holds positions that are not finite numbers"));
  EXPECT_TRUE(logged(log, "Alembic transform xf holds values that are not finite numbers"));
  EXPECT_TRUE(logged(log, "Alembic transform far holds values that are not finite numbers"));
  // Children are walked last first.
  ASSERT_EQ(group->getChildren().size(), 2u);
  EXPECT_EQ(group->getChildren()[0]->name, "far");
  auto& object = static_cast<orvo::MeshSceneObject&>(*group->getChildren()[1]);
  EXPECT_EQ(object.name, "good");
  for (const orvo::SmartReference<orvo::SceneObject>& child : group->getChildren()) {
    const orvo::matrix world = child->getWorldTransform();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(world.m[i], i % 5 == 0 ? 1.0f : 0.0f) << child->name << " " << i;
  }
  ASSERT_TRUE(object.mesh);
  const orvo::Mesh& mesh = *object.mesh;
  ASSERT_EQ(mesh.numVertices(), 4u);
  for (uint32_t slot : {orvo::MESH_ATTR_POSITION, orvo::MESH_ATTR_TEXCOORD0, orvo::MESH_ATTR_NORMAL,
                        orvo::MESH_ATTR_TANGENT, orvo::MESH_ATTR_BITANGENT}) {
    const uint32_t stride = mesh.components(slot);
    ASSERT_GT(stride, 0u) << slot;
    for (uint32_t i = 0; i < mesh.numVertices() * stride; ++i)
      EXPECT_TRUE(std::isfinite(mesh.attribute(slot)[i])) << "slot " << slot << " value " << i;
  }
  for (uint32_t v = 0; v < 4; ++v) {
    const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION) + v * mesh.components(orvo::MESH_ATTR_POSITION);
    const float* uv = mesh.attribute(orvo::MESH_ATTR_TEXCOORD0) + v * mesh.components(orvo::MESH_ATTR_TEXCOORD0);
    const float* n = mesh.attribute(orvo::MESH_ATTR_NORMAL) + v * mesh.components(orvo::MESH_ATTR_NORMAL);
    if (p[0] == 0.0f && p[1] == 0.0f) {
      EXPECT_TRUE(uv[0] == 0.0f && uv[1] == 0.0f);
    }
    if (p[0] == 10.0f && p[1] == 10.0f) {
      EXPECT_TRUE(uv[0] == 1.0f && uv[1] == 0.0f);
      EXPECT_TRUE(n[0] == 0.0f && n[1] == 0.0f && n[2] == 1.0f) << n[0] << " " << n[1] << " " << n[2];
    }
  }
  orvo::AlembicReader::releaseAllResources();

  // A point cache whose sample at 1 s holds nan.
  AbcObject cached;
  cached.children.push_back(kvtest::polyMeshObject("q", {quad, nanQuad}, {{0, 1, 2, 3}}, {{4}}));
  ASSERT_NE(open(cached), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  options.target = external;
  options.scale = 1.0f;
  ASSERT_TRUE(orvo::ModelImporter::loadFile(path.c_str(), options));
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
  ASSERT_NE(reader, nullptr);
  auto& moving = static_cast<orvo::MeshSceneObject&>(*external->getChildren()[0]);
  const uint32_t before = orvo::logEntryCount();
  for (float at : {1.0f, 0.75f}) EXPECT_FALSE(orvo::AlembicMeshConverter::deformMesh(reader, &moving, at, 1)) << at;
  EXPECT_TRUE(logged(logSince(before), "holds points that are not finite numbers; the mesh keeps its last frame"));
  EXPECT_TRUE(orvo::meshPositionsFinite(*moving.mesh));
  EXPECT_TRUE(orvo::AlembicMeshConverter::deformMesh(reader, &moving, 0.0f, 1));
}

TEST_F(AlembicMeshTest, AnimationAtTwentyFourFramesReachesItsLastSample) {
  // Frames 1 to 25 at 24 fps, as an exporter writes them: a transform moving +1 in x a frame. The
  // one-second span comes out a hair short in single precision; the clip still holds 31 frames,
  // lasts to its last one and the object reaches x = 25 there (it was back at x = 1 at 1 s).
  std::vector<std::vector<double>> moves;
  std::vector<uint8_t> inherits;
  for (int f = 1; f <= 25; ++f) {
    moves.push_back({double(f), 0, 0});
    inherits.push_back(1);
  }
  AbcObject top;
  AbcObject xf = kvtest::xformObject("xf", {0x10}, moves, inherits, 1);
  xf.children.push_back(kvtest::polyMeshObject("cube", {kCube}, {kCubeFaces}, {kCubeCounts}));
  top.children.push_back(xf);
  AbcTimeSampling frames;
  frames.timePerCycle = 1.0 / 24.0;
  frames.times = {1.0 / 24.0};
  ASSERT_NE(open(top, {frames}), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  options.target = external;
  orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
  ASSERT_TRUE(group && group->getChildren().size() == 1u);
  orvo::ImportedAnimation& clip = *external->getAnimationSet().importedSet.getAnimation(0);
  EXPECT_EQ(clip.getObjectAnimation(2)->frameCount, 31u);
  EXPECT_GE(clip.len, 1.0f);
  orvo::SceneObject& cube = *group->getChildren()[0];
  for (const float at : {0.0f, 0.5f, 0.99f, 1.0f}) {
    orvo::applyAtTime(*group, at, true);
    orvo::applyAtTime(cube, at, true);
    EXPECT_NEAR(cube.getWorldTransform().m[12], 1.0f + 24.0f * at, 0.35f) << at;
  }
}

// Sample times that do not increase (backwards, out of order, repeated) give the object no
// animation: it stays at its first sample, at every time of the clip its sound sibling makes, and a
// warning names it, instead of its animation silently vanishing or being sampled out of order.
TEST_F(AlembicMeshTest, SampleTimesThatDoNotIncreaseLeaveTheObjectStillWithAWarning) {
  const std::vector<std::vector<double>> cases = {{2.0, 1.0, 0.0}, {0.0, 2.0, 1.0}, {1.0, 1.0, 3.0}};
  for (const std::vector<double>& times : cases) {
    AbcObject top;
    AbcObject back = kvtest::xformObject("back", {0x10}, {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {1, 1, 1}, 1);
    back.children.push_back(kvtest::polyMeshObject("still", {kCube}, {kCubeFaces}, {kCubeCounts}));
    AbcObject good = kvtest::xformObject("good", {0x10}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 1, 1}, 2);
    good.children.push_back(kvtest::polyMeshObject("moving", {kCube}, {kCubeFaces}, {kCubeCounts}));
    top.children = {back, good};
    AbcTimeSampling acyclic, seconds;
    acyclic.timePerCycle = DBL_MAX / 32.0;
    acyclic.times = times;
    const uint32_t first = orvo::logEntryCount();
    orvo::AlembicReader* reader = open(top, {acyclic, seconds});
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(logged(logSince(first), "Alembic object back: its sample times do not increase")) << times[1];
    EXPECT_EQ(reader->startTime, 0.0f) << times[1];
    EXPECT_EQ(reader->duration, 2.0f) << times[1];
    orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
    options.target = external;
    orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
    ASSERT_TRUE(group && group->getChildren().size() == 2u);
    for (const float at : {0.0f, 1.0f, 2.0f}) {
      orvo::applyAtTime(*group, at, true);
      for (const auto& child : group->getChildren()) {
        orvo::applyAtTime(*child, at, true);
        const float x = child->getWorldTransform().m[12];
        EXPECT_NEAR(x, child->name == "still" ? 10.0f : at, 1e-3f) << child->name << " at " << at << ", " << times[1];
      }
    }
  }
}

TEST_F(AlembicMeshTest, ChangingFaceListsRebuildTheMeshKeepingSubMeshMaterials) {
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("h", {quad, quad}, {{0, 1, 2}, {0, 1, 2, 0, 2, 3}}, {{3}, {3, 3}}));
  ASSERT_NE(open(top), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  options.target = external;
  ASSERT_TRUE(orvo::ModelImporter::loadFile(path.c_str(), options));
  orvo::AlembicReader* reader = orvo::AlembicReader::getAlembicResource(path.c_str(), false);
  ASSERT_TRUE(reader && reader->nodeMeshIsResizing(1));
  auto& object = static_cast<orvo::MeshSceneObject&>(*external->getChildren()[0]);
  ASSERT_EQ(object.mesh->numTriangles(), 1u);
  object.getChildren()[0]->name = "kept";
  ASSERT_TRUE(orvo::AlembicMeshConverter::deformMesh(reader, &object, 1.0f, 1));
  EXPECT_EQ(object.mesh->numTriangles(), 2u);
  EXPECT_TRUE(object.mesh->isDynamic());
  ASSERT_EQ(object.getChildren().size(), 1u);
  EXPECT_EQ(object.getChildren()[0]->name, "kept");
}

}  // namespace

// A point cache that is read again while its writer is still at it (an Ogawa file not yet
// closed) is refused, and the model keeps playing the cache it had.
TEST_F(AlembicMeshTest, AReloadRefusedKeepsTheArchiveTheModelPlays) {
  orvo::registerExternalModelLoader();
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  std::vector<std::vector<float>> positions;
  for (int s = 0; s < 3; ++s) {
    std::vector<float> p = quad;
    for (int v = 0; v < 4; ++v) p[size_t(v) * 3] += float(s);
    positions.push_back(p);
  }
  AbcObject top;
  top.children.push_back(kvtest::polyMeshObject("q", positions, {{0, 1, 2, 3}}, {{4}}));
  ASSERT_NE(open(top), nullptr);
  orvo::SmartReference<orvo::ExternalSceneObject> external(new orvo::ExternalSceneObject(scene.get()));
  scene->addObject(external);
  external->setPath(path);
  ASSERT_TRUE(external->loadFile(path, true));
  auto lowestX = [&](uint32_t p_frame) {
    orvo::SceneObject* found = scene->findObjectOfType(orvo::fourCC("MSHO"), external.get());
    auto* object = static_cast<orvo::MeshSceneObject*>(found);
    if (!object || !object->mesh) return -1e9f;
    scene->timeline.setCurrentFrame(p_frame);
    scene->animateToCurrentFrame();
    float lowest = 1e9f;
    const orvo::Mesh& mesh = *object->mesh;
    for (uint32_t v = 0; v < mesh.numVertices(); ++v)
      lowest = std::min(lowest, mesh.attribute(orvo::MESH_ATTR_POSITION)[v * mesh.components(orvo::MESH_ATTR_POSITION)]);
    return lowest;
  };
  ASSERT_NEAR(lowestX(45), 1.5f, 1e-4f);
  // The same archive with the frozen byte of a file being written.
  AbcBytes writing = AbcWriter().write(top);
  writing[5] = 0;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(writing.data()), std::streamsize(writing.size()));
  EXPECT_FALSE(external->reload());
  EXPECT_NEAR(lowestX(15), 0.5f, 1e-4f);
}
