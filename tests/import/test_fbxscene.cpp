// The FBX scene conversion on small hand-written ASCII files: mesh triangulation, welding,
// material sections and damaged polygons; units; visibility; cameras and lights.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fstream>

#include "fbxbuilder.h"
#include "importfixture.h"
#include "import/fbx/fbxreader.h"
#include "render/light.h"
#include "scene/camerasceneobject.h"
#include "testutil/tempdir.h"
#include "scene/lightsceneobject.h"

namespace {

// Objects and connections in an ASCII file with a Y-up, metre-unit header.
std::string fbxFile(const std::string& p_objects, const std::string& p_connections) {
  return "; FBX 7.4.0 project file\n"
         "GlobalSettings:  {\n\tProperties70:  {\n"
         "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
         "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",100\n"
         "\t}\n}\n"
         "Objects:  {\n" + p_objects + "}\nConnections:  {\n" + p_connections + "}\n";
}

class FBXSceneTest : public kvtest::ImportTest {
 protected:
  bool load(const std::string& p_text) {
    orvo::MemoryReadStream stream(p_text.data(), int64_t(p_text.size()));
    first = orvo::logEntryCount();
    if (!reader.importStream(stream, "fbx", "test.fbx")) return false;
    reader.importScale = reader.computeImportScale(options);
    reader.collectNodes();
    reader.convertMeshes(options);
    return true;
  }
  uint32_t record(const std::string& p_name) {
    for (uint32_t i = 0; i < reader.nodeCount(); ++i)
      if (reader.nodeName(i) == p_name) return i;
    ADD_FAILURE() << "no node " << p_name;
    return 0;
  }
  // The mesh that model 20 of p_objects, holding geometry 10, gets as its scene object through a
  // fresh reader; null when the file is refused or the model makes no mesh object. The object
  // and the group it was made under live as long as the test.
  const orvo::Mesh* importedModelMesh(const std::string& p_objects) {
    orvo::FBXReader fresh;
    const std::string text = fbxFile(p_objects, "\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n");
    orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
    if (!fresh.importStream(stream, "fbx", "model.fbx")) return nullptr;
    fresh.collectNodes();
    fresh.convertMeshes(options);
    orvo::SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene.get()));
    orvo::SmartReference<orvo::SceneObject> object = fresh.createSceneObject(1, group.get(), options);
    if (!object || object->getTypeCode() != orvo::fourCC("MSHO")) return nullptr;
    made.push_back(group);
    made.push_back(object);
    return static_cast<orvo::MeshSceneObject*>(object.get())->mesh.get();
  }
  orvo::FBXReader reader;
  uint32_t first = 0;
  std::vector<orvo::SmartReference<orvo::SceneObject>> made;
};

//   quad 0-1-2-3 (material 1): |P1 P3| < |P0 P2| splits along 1-3
//   pentagon 4..8 (material 0): a fan of three triangles
//   triangle 0-1-99 (material 1): control point 99 does not exist
//   one corner (0) and two corners (0, 1): no triangle, no edge
TEST_F(FBXSceneTest, PolygonsTriangulateIntoMaterialSectionsAndDamagedCornersAreKeptWhole) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Shapes\", \"Mesh\" {\n"
      "\t\tVertices: *27 {\n\t\t\ta: 0,0,0, 1,0,0, 1.2,1.2,0, 0,1,0, 5,0,0, 6,0,0, 6.5,1,0, 5.5,2,0, 4.5,1,0\n\t\t}\n"
      "\t\tPolygonVertexIndex: *15 {\n\t\t\ta: 0,1,2,-4, 4,5,6,7,-9, 0,1,-100, -1, 0,-2\n\t\t}\n"
      "\t\tLayerElementMaterial: 0 {\n\t\t\tMappingInformationType: \"ByPolygon\"\n"
      "\t\t\tReferenceInformationType: \"IndexToDirect\"\n\t\t\tMaterials: *5 {\n\t\t\t\ta: 1,0,1,0,0\n\t\t\t}\n\t\t}\n"
      "\t}\n"
      "\tModel: 20, \"Model::Shapes\", \"Mesh\" {\n\t}\n"
      "\tMaterial: 30, \"Material::red\", \"\" {\n\t}\n"
      "\tMaterial: 31, \"Material::blue\", \"\" {\n\t}\n";
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n\tC: \"OO\",30,20\n\tC: \"OO\",31,20\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  const uint32_t shapes = record("Shapes");
  const orvo::SharedBufferData& data = reader.getNodeRecord(shapes)->meshData;
  ASSERT_TRUE(data.mesh);
  const orvo::Mesh& mesh = *data.mesh;
  EXPECT_EQ(mesh.numTriangles(), 6u);
  EXPECT_EQ(mesh.numWireframeIndices(), 2u * (4 + 5 + 3));
  EXPECT_EQ(mesh.numVertices(), 10u);  // the missing control point is one more vertex, at zero

  ASSERT_EQ(data.sections.size(), 2u);
  EXPECT_EQ(data.sections[0].name, "red");
  EXPECT_EQ(data.sections[0].indexStart, 0u);
  EXPECT_EQ(data.sections[0].indexCount, 9u);  // the pentagon's fan
  EXPECT_EQ(data.sections[1].name, "blue");
  EXPECT_EQ(data.sections[1].indexStart, 9u);
  EXPECT_EQ(data.sections[1].indexCount, 9u);  // the quad and the triangle, joined

  // Render vertices are numbered by first appearance: quad 0-3, pentagon 4-8, missing point 9.
  const std::vector<uint32_t> expected = {4, 5, 6, 4, 6, 7, 4, 7, 8, 0, 1, 3, 1, 2, 3, 0, 1, 9};
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices(), mesh.indices() + 18), expected);
  ASSERT_EQ(mesh.polyGroups.size(), 2u);
  EXPECT_EQ(mesh.polyGroups[0].indexStart, 0u);
  EXPECT_EQ(mesh.polyGroups[0].triangleCount, 3u);
  EXPECT_EQ(mesh.polyGroups[1].indexStart, 9u);
  EXPECT_EQ(mesh.polyGroups[1].triangleCount, 2u);
  const float* missing = mesh.attribute(orvo::MESH_ATTR_POSITION) + 3 * 9;
  EXPECT_EQ(missing[0], 0.0f);
  EXPECT_EQ(missing[1], 0.0f);
  EXPECT_EQ(missing[2], 0.0f);

  const std::vector<std::string> log = logSince(first);
  EXPECT_EQ(std::count(log.begin(), log.end(), "FBX mesh Shapes: 1 corners name control points that do not exist"), 1);
}

// A binary file (as Blender writes) whose texture coordinates and colours hold nan and inf: the
// mesh comes in with 0 in their places, and its tangents, made from the coordinates, are numbers.
TEST_F(FBXSceneTest, TextureCoordinatesAndColoursThatAreNoNumbersReadAsZero) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  kvtest::FBXBuilder b;
  b.begin("Objects");
  b.begin("Geometry").i64(10).text(std::string("Quad\0\1Geometry", 14)).text("Mesh");
  b.begin("Vertices").doubles({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}).end();
  b.begin("PolygonVertexIndex").ints({0, 1, 2, -4}).end();
  b.begin("LayerElementUV").i32(0);
  b.begin("MappingInformationType").text("ByPolygonVertex").end();
  b.begin("ReferenceInformationType").text("Direct").end();
  b.begin("UV").doubles({nan, 0, 1, 0, 1, inf, 0, 1}, true).end();
  b.end();
  b.begin("LayerElementColor").i32(0);
  b.begin("MappingInformationType").text("ByPolygonVertex").end();
  b.begin("ReferenceInformationType").text("Direct").end();
  b.begin("Colors").doubles({1, 1, 1, 1, -inf, 1, 1, 1, 1, nan, 1, 1, 1, 1, 1, 1}).end();
  b.end();
  b.end();
  b.begin("Model").i64(20).text(std::string("Quad\0\1Model", 11)).text("Mesh").end();
  b.end();
  b.begin("Connections");
  b.begin("C").text("OO").i64(20).i64(0).end();
  b.begin("C").text("OO").i64(10).i64(20).end();
  b.end();
  const std::vector<uint8_t> bytes = b.finish();
  orvo::FBXReader fresh;
  orvo::MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
  ASSERT_TRUE(fresh.importStream(stream, "fbx", "quad.fbx"));
  fresh.collectNodes();
  fresh.convertMeshes(options);
  orvo::SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene.get()));
  orvo::SmartReference<orvo::SceneObject> object = fresh.createSceneObject(1, group.get(), options);
  ASSERT_TRUE(object && object->getTypeCode() == orvo::fourCC("MSHO"));
  const orvo::Mesh& mesh = *static_cast<orvo::MeshSceneObject&>(*object).mesh;
  ASSERT_EQ(mesh.numVertices(), 4u);
  ASSERT_EQ(mesh.components(orvo::MESH_ATTR_COLOR), 4u);
  bool zeroU = false, zeroV = false, zeroRed = false, zeroGreen = false;
  for (uint32_t slot : {orvo::MESH_ATTR_TEXCOORD0, orvo::MESH_ATTR_COLOR, orvo::MESH_ATTR_TANGENT,
                        orvo::MESH_ATTR_BITANGENT, orvo::MESH_ATTR_NORMAL}) {
    const uint32_t stride = mesh.components(slot);
    ASSERT_GT(stride, 0u) << slot;
    for (uint32_t i = 0; i < mesh.numVertices() * stride; ++i)
      EXPECT_TRUE(std::isfinite(mesh.attribute(slot)[i])) << "slot " << slot << " value " << i;
  }
  for (uint32_t v = 0; v < 4; ++v) {
    const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION) + 3 * v;
    const float* uv = mesh.attribute(orvo::MESH_ATTR_TEXCOORD0) + 2 * v;
    const float* colour = mesh.attribute(orvo::MESH_ATTR_COLOR) + 4 * v;
    if (p[0] == 0.0f && p[1] == 0.0f) zeroU = uv[0] == 0.0f && uv[1] == 0.0f;
    if (p[0] == 1.0f && p[1] == 1.0f) zeroV = uv[0] == 1.0f && uv[1] == 0.0f;
    if (p[0] == 1.0f && p[1] == 0.0f) zeroRed = colour[0] == 0.0f && colour[1] == 1.0f;
    if (p[0] == 1.0f && p[1] == 1.0f) zeroGreen = colour[0] == 1.0f && colour[1] == 0.0f;
  }
  EXPECT_TRUE(zeroU && zeroV && zeroRed && zeroGreen);
}

// Transforms past the float range, alone (a scale of 1e39) or only once composed (1e20 under
// 1e20), place nothing: the node is left where its parent puts it, and no vertex goes to nan.
TEST_F(FBXSceneTest, TransformsPastTheFloatRangePlaceNothing) {
  auto model = [](int p_id, const std::string& p_name, const std::string& p_scale) {
    return "\tModel: " + std::to_string(p_id) + ", \"Model::" + p_name + "\", \"Null\" {\n\t\tProperties70:  {\n"
           "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," + p_scale + ",1,1\n\t\t}\n\t}\n";
  };
  ASSERT_TRUE(load(fbxFile(model(10, "Big", "1e39") + model(20, "Twice", "1e20") + model(30, "Child", "1e20"),
                           "\tC: \"OO\",10,0\n\tC: \"OO\",20,0\n\tC: \"OO\",30,20\n")));
  for (const auto& [name, placed] : {std::make_pair("Big", false), std::make_pair("Twice", true),
                                     std::make_pair("Child", false)}) {
    orvo::matrix world;
    EXPECT_EQ(reader.getNodeWorldMatrix(record(name), world), placed) << name;
    for (float v : world.m) EXPECT_TRUE(std::isfinite(v)) << name;
  }
  const std::vector<std::string> log = logSince(first);
  const std::string warning = "FBX node Big has a transform that is not finite numbers; it is left out";
  EXPECT_EQ(std::count(log.begin(), log.end(), warning), 1);

  // A geometric scaling past the float range leaves the mesh's points nowhere: it is refused.
  const std::string geometry =
      "\tGeometry: 10, \"Geometry::Tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,0, 1,0,0, 0,1,0\n\t\t}\n"
      "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n";
  for (const char* scaling : {"1,1,1", "1e39,1,1"}) {
    const uint32_t before = orvo::logEntryCount();
    const orvo::Mesh* mesh = importedModelMesh(
        geometry + "\tModel: 20, \"Model::Tri\", \"Mesh\" {\n\t\tProperties70:  {\n"
                   "\t\t\tP: \"GeometricScaling\", \"Vector3D\", \"Vector\", \"\"," + scaling + "\n\t\t}\n\t}\n");
    const bool refused = std::string(scaling) != "1,1,1";
    EXPECT_EQ(mesh == nullptr, refused) << scaling;
    const std::vector<std::string> lines = logSince(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FBX mesh Tri holds positions that are not finite numbers"),
              refused ? 1 : 0)
        << scaling;
  }
}

// Concave polygons are covered as their outlines draw them: an L-shaped hexagon whose fan from
// its first corner would fold a triangle back over the notch, and a dart-shaped quad whose
// shorter diagonal lies outside it. Every triangle faces +z and the areas add up to the outline's.
TEST_F(FBXSceneTest, ConcavePolygonsKeepToTheirOutlines) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Floor\", \"Mesh\" {\n"
      "\t\tVertices: *30 {\n\t\t\ta: 2,0,0, 2,1,0, 1,1,0, 1,2,0, 0,2,0, 0,0,0, 10,0,0, 16,1,0, 10,2,0, 10.5,1,0\n\t\t}\n"
      "\t\tPolygonVertexIndex: *10 {\n\t\t\ta: 0,1,2,3,4,-6, 6,7,8,-10\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Floor\", \"Mesh\" {\n\t}\n";
  ASSERT_TRUE(load(fbxFile(objects, "\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n")));
  const orvo::SharedBufferData& data = reader.getNodeRecord(record("Floor"))->meshData;
  ASSERT_TRUE(data.mesh);
  const orvo::Mesh& mesh = *data.mesh;
  ASSERT_EQ(mesh.numTriangles(), 6u);
  const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
  double area[2] = {0, 0};
  for (uint32_t t = 0; t < 6; ++t) {
    const uint32_t* c = mesh.indices() + 3 * t;
    const float *a = p + 3 * c[0], *b = p + 3 * c[1], *d = p + 3 * c[2];
    const double z = 0.5 * ((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
    EXPECT_GT(z, 0.0) << "triangle " << t << " turns against its polygon";
    area[a[0] >= 10.0f] += std::fabs(z);
  }
  EXPECT_NEAR(area[0], 3.0, 1e-6);  // the L
  EXPECT_NEAR(area[1], 5.5, 1e-6);  // the dart
}

// Normals by control point weld a cube's 24 corners into its 8 points; by polygon vertex (one
// normal per face) into 24 vertices.
TEST_F(FBXSceneTest, CornersWeldByTheirNormals) {
  const std::string points = "-1,-1,-1, 1,-1,-1, 1,1,-1, -1,1,-1, -1,-1,1, 1,-1,1, 1,1,1, -1,1,1";
  const std::string faces = "0,3,2,-2, 4,5,6,-8, 0,1,5,-5, 1,2,6,-6, 2,3,7,-7, 3,0,4,-8";
  std::string byPoint, byCorner;
  for (int i = 0; i < 8; ++i) byPoint += std::string(i ? "," : "") + (i & 1 ? "1" : "-1") + ",0,0";
  const char* faceNormals[6] = {"0,0,-1", "0,0,1", "0,-1,0", "1,0,0", "0,1,0", "-1,0,0"};
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) byCorner += std::string(byCorner.empty() ? "" : ",") + faceNormals[f];
  for (const auto& [mapping, normals, count, vertices] :
       {std::make_tuple("ByVertice", byPoint, 24, 8u), std::make_tuple("ByPolygonVertex", byCorner, 72, 24u)}) {
    SCOPED_TRACE(mapping);
    const std::string objects =
        "\tGeometry: 10, \"Geometry::Cube\", \"Mesh\" {\n\t\tVertices: *24 {\n\t\t\ta: " + points +
        "\n\t\t}\n\t\tPolygonVertexIndex: *24 {\n\t\t\ta: " + faces +
        "\n\t\t}\n\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"" + mapping +
        "\"\n\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *" + std::to_string(count) + " {\n\t\t\t\ta: " +
        normals + "\n\t\t\t}\n\t\t}\n\t}\n\tModel: 20, \"Model::Cube\", \"Mesh\" {\n\t}\n";
    orvo::FBXReader fresh;
    std::string text = fbxFile(objects, "\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n");
    orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
    ASSERT_TRUE(fresh.importStream(stream, "fbx", "cube.fbx"));
    fresh.collectNodes();
    fresh.convertMeshes(options);
    const orvo::SharedBufferData& data = fresh.getNodeRecord(1)->meshData;
    ASSERT_TRUE(data.mesh);
    EXPECT_EQ(data.mesh->numVertices(), vertices);
    EXPECT_EQ(data.mesh->numTriangles(), 12u);
    EXPECT_TRUE(data.hasNormals);
  }

  // Normals by polygon vertex that end after the fourth face: the corners of the last two
  // faces take normals of their faces (pointing out), the others keep the file's.
  std::string firstFour;
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 4; ++k) firstFour += std::string(firstFour.empty() ? "" : ",") + faceNormals[f];
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Cube\", \"Mesh\" {\n\t\tVertices: *24 {\n\t\t\ta: " + points +
      "\n\t\t}\n\t\tPolygonVertexIndex: *24 {\n\t\t\ta: " + faces +
      "\n\t\t}\n\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
      "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *48 {\n\t\t\t\ta: " +
      firstFour +
      "\n\t\t\t}\n\t\t}\n\t}\n\tModel: 20, \"Model::Cube\", \"Mesh\" {\n\t}\n";
  orvo::FBXReader shortNormals;
  std::string text = fbxFile(objects, "\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n");
  orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
  ASSERT_TRUE(shortNormals.importStream(stream, "fbx", "cube.fbx"));
  shortNormals.collectNodes();
  shortNormals.convertMeshes(options);
  const orvo::Mesh& mesh = *shortNormals.getNodeRecord(1)->meshData.mesh;
  const float* n = mesh.attribute(orvo::MESH_ATTR_NORMAL);
  const float* p = mesh.attribute(orvo::MESH_ATTR_POSITION);
  for (uint32_t t = 0; t < mesh.numTriangles(); ++t) {
    const uint32_t* corner = mesh.indices() + 3 * t;
    const float* a = p + 3 * corner[0];
    const float* b = p + 3 * corner[1];
    const float* c = p + 3 * corner[2];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float face[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    for (int k = 0; k < 3; ++k) {
      const float* normal = n + 3 * corner[k];
      EXPECT_GT(normal[0] * face[0] + normal[1] * face[1] + normal[2] * face[2], 0.0f) << "triangle " << t;
    }
  }
}

// A static mesh carries its node's geometric transform. Mirroring (a negative scale) and
// stretching it keep the cube's faces facing out: every triangle winds counter-clockwise seen
// from outside and its vertex normals point out along its plane's normal.
TEST_F(FBXSceneTest, GeometricTransformsKeepFacesAndNormalsPointingOut) {
  const std::string points = "-1,-1,-1, 1,-1,-1, 1,1,-1, -1,1,-1, -1,-1,1, 1,-1,1, 1,1,1, -1,1,1";
  const std::string faces = "0,3,2,-2, 4,5,6,-8, 0,1,5,-5, 1,2,6,-6, 2,3,7,-7, 3,0,4,-8";
  const char* faceNormals[6] = {"0,0,-1", "0,0,1", "0,-1,0", "1,0,0", "0,1,0", "-1,0,0"};
  std::string normals;
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) normals += std::string(normals.empty() ? "" : ",") + faceNormals[f];
  for (const char* scaling : {"1,1,1", "-1,1,1", "2,0.5,1", "-1,-1,-1", "-2,1,3"}) {
    SCOPED_TRACE(scaling);
    const std::string objects =
        "\tGeometry: 10, \"Geometry::Cube\", \"Mesh\" {\n\t\tVertices: *24 {\n\t\t\ta: " + points +
        "\n\t\t}\n\t\tPolygonVertexIndex: *24 {\n\t\t\ta: " + faces +
        "\n\t\t}\n\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
        "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *72 {\n\t\t\t\ta: " + normals +
        "\n\t\t\t}\n\t\t}\n\t}\n\tModel: 20, \"Model::Cube\", \"Mesh\" {\n\t\tProperties70:  {\n"
        "\t\t\tP: \"GeometricTranslation\", \"Vector3D\", \"Vector\", \"\",3,0,0\n"
        "\t\t\tP: \"GeometricRotation\", \"Vector3D\", \"Vector\", \"\",20,30,40\n"
        "\t\t\tP: \"GeometricScaling\", \"Vector3D\", \"Vector\", \"\"," + scaling + "\n\t\t}\n\t}\n";
    const orvo::Mesh* mesh = importedModelMesh(objects);
    ASSERT_TRUE(mesh && mesh->numTriangles() == 12u);
    const float* p = mesh->attribute(orvo::MESH_ATTR_POSITION);
    const float* n = mesh->attribute(orvo::MESH_ATTR_NORMAL);
    double centre[3] = {0, 0, 0};
    for (uint32_t v = 0; v < mesh->numVertices(); ++v)
      for (int c = 0; c < 3; ++c) centre[c] += p[3 * v + c] / mesh->numVertices();
    EXPECT_NEAR(centre[0], 3.0, 1e-5);
    int inward = 0, bent = 0;
    for (uint32_t t = 0; t < mesh->numTriangles(); ++t) {
      const uint32_t* corner = mesh->indices() + 3 * t;
      const float *a = p + 3 * corner[0], *b = p + 3 * corner[1], *c = p + 3 * corner[2];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      double face[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double length = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
      double out = 0;
      for (int k = 0; k < 3; ++k) out += face[k] / length * (a[k] - centre[k]);
      inward += out <= 0.0;
      for (int k = 0; k < 3; ++k) {
        const float* normal = n + 3 * corner[k];
        const double along = (normal[0] * face[0] + normal[1] * face[1] + normal[2] * face[2]) / length;
        const double size = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        bent += std::fabs(along - 1.0) > 1e-4 || std::fabs(size - 1.0) > 1e-4;
      }
    }
    EXPECT_EQ(inward, 0) << "triangles facing in";
    EXPECT_EQ(bent, 0) << "corner normals that are not the unit normal of their triangle";
  }
}

// The geometric transform scales a point first, then rotates and moves it: with a quarter turn
// about z and the scaling (2, 3, 1), (1, 0, 0) becomes (0, 2, 0) before the move, not (0, 1, 0).
TEST_F(FBXSceneTest, GeometricScalingAppliesBeforeTheRotation) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 1,0,0, 0,1,0, 0,0,1\n\t\t}\n"
      "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Tri\", \"Mesh\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"GeometricTranslation\", \"Vector3D\", \"Vector\", \"\",3,0,0\n"
      "\t\t\tP: \"GeometricRotation\", \"Vector3D\", \"Vector\", \"\",0,0,90\n"
      "\t\t\tP: \"GeometricScaling\", \"Vector3D\", \"Vector\", \"\",2,3,1\n\t\t}\n\t}\n";
  const orvo::Mesh* mesh = importedModelMesh(objects);
  ASSERT_TRUE(mesh && mesh->numVertices() == 3u);
  const float* p = mesh->attribute(orvo::MESH_ATTR_POSITION);
  const float expected[3][3] = {{3, 2, 0}, {0, 0, 0}, {3, 0, 1}};
  for (const auto& e : expected) {
    bool found = false;
    for (uint32_t v = 0; v < 3; ++v)
      found |= std::fabs(p[3 * v] - e[0]) < 1e-5f && std::fabs(p[3 * v + 1] - e[1]) < 1e-5f &&
               std::fabs(p[3 * v + 2] - e[2]) < 1e-5f;
    EXPECT_TRUE(found) << "no point at " << e[0] << ", " << e[1] << ", " << e[2] << "; got " << p[0] << ", " << p[1]
                       << ", " << p[2] << " / " << p[3] << ", " << p[4] << ", " << p[5] << " / " << p[6] << ", " << p[7]
                       << ", " << p[8];
  }
}

// FBX 6 files (objects named, not numbered, and "Properties60") are refused with their version,
// in either form, rather than read as a scene with nothing in it.
TEST_F(FBXSceneTest, FilesOlderThanFbx7AreRefusedWithTheirVersion) {
  const std::string ascii =
      "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
      "Objects:  {\n\tModel: \"Model::Tri\", \"Mesh\" {\n\t\tVertices: 0,0,0,1,0,0,0,1,0\n"
      "\t\tPolygonVertexIndex: 0,1,-3\n\t}\n}\nConnections:  {\n\tConnect: \"OO\", \"Model::Tri\", \"Model::Scene\"\n}\n";
  kvtest::FBXBuilder b(6100);
  b.begin("Objects").begin("Model").text(std::string("Tri\0\1Model", 10)).text("Mesh");
  b.begin("Vertices").doubles({0, 0, 0, 1, 0, 0, 0, 1, 0}).end().end().end();
  b.begin("Connections").begin("Connect").text("OO").text(std::string("Tri\0\1Model", 10)).text("Scene").end().end();
  const std::vector<uint8_t> binary = b.finish();
  for (const std::string& text : {ascii, std::string(binary.begin(), binary.end())}) {
    orvo::FBXReader fresh;
    orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
    const uint32_t mark = orvo::logEntryCount();
    EXPECT_FALSE(fresh.importStream(stream, "fbx", "old.fbx"));
    const std::vector<std::string> log = logSince(mark);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "FBX file old.fbx is of version 6100: only FBX 7 files (version 7000 and later) can be read"),
              1);
  }
}

TEST_F(FBXSceneTest, ImportScaleFollowsTheUnitOptions) {
  ASSERT_TRUE(load(fbxFile("", "")));
  struct Case {
    bool useFileUnits, ignoreUnits;
    int32_t importUnits, sceneUnits;
    float scale, factor;
  };
  const Case cases[] = {
      {true, false, 2, 2, 2.0f, 2.0f},      // a file in metres into metres
      {true, false, 2, 1, 1.0f, 100.0f},    // into centimetres
      {false, false, 4, 1, 1.0f, 2.54f},    // taken as inches, whatever the file says
      {true, true, 0, 7, 3.0f, 3.0f},       // the scale alone
  };
  for (const Case& c : cases) {
    orvo::ModelLoadOptions o;
    o.useFileUnits = c.useFileUnits;
    o.ignoreUnits = c.ignoreUnits;
    o.importUnits = c.importUnits;
    o.sceneUnits = c.sceneUnits;
    o.scale = c.scale;
    EXPECT_FLOAT_EQ(reader.computeImportScale(o), c.factor);
  }
}

//   Parent (Visibility 0)
//   ├── Child        inherits: hidden
//   └── Loner        Visibility Inheritance 0: shown
//   Off (Show 0)     hidden
TEST_F(FBXSceneTest, VisibilityFollowsInheritance) {
  const std::string objects =
      "\tModel: 1, \"Model::Parent\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Visibility\", \"Visibility\", \"\", \"A\",0\n\t\t}\n\t}\n"
      "\tModel: 2, \"Model::Child\", \"Null\" {\n\t}\n"
      "\tModel: 3, \"Model::Loner\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Visibility Inheritance\", \"Visibility Inheritance\", \"\", \"\",0\n\t\t}\n\t}\n"
      "\tModel: 4, \"Model::Off\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Show\", \"bool\", \"\", \"\",0\n\t\t}\n\t}\n";
  ASSERT_TRUE(load(fbxFile(objects, "\tC: \"OO\",1,0\n\tC: \"OO\",2,1\n\tC: \"OO\",3,1\n\tC: \"OO\",4,0\n")));
  ASSERT_EQ(reader.nodeCount(), 5u);
  EXPECT_EQ(reader.getNodeRecord(record("Child"))->parentIndex, record("Parent"));
  EXPECT_FALSE(reader.isNodeVisible(record("Parent")));
  EXPECT_FALSE(reader.isNodeVisible(record("Child")));
  EXPECT_TRUE(reader.isNodeVisible(record("Loner")));
  EXPECT_FALSE(reader.isNodeVisible(record("Off")));
}

// A model connected into a loop still gets exactly one record, under the root.
TEST_F(FBXSceneTest, ConnectionLoopsDoNotHangOrDuplicate) {
  const std::string objects = "\tModel: 1, \"Model::A\", \"Null\" {\n\t}\n\tModel: 2, \"Model::B\", \"Null\" {\n\t}\n";
  ASSERT_TRUE(load(fbxFile(objects, "\tC: \"OO\",1,2\n\tC: \"OO\",2,1\n")));
  EXPECT_EQ(reader.nodeCount(), 3u);
}

// Models nest at most 1024 deep under the root; a chain one deeper is refused with the reason
// (every level becomes a scene object under the one above, and a chain of 100000 took minutes).
TEST_F(FBXSceneTest, ModelsNestAtMost1024Deep) {
  for (const uint32_t depth : {1024u, 1025u}) {
    std::string objects, connections;
    for (uint32_t i = 1; i <= depth; ++i) {
      objects += "\tModel: " + std::to_string(i) + ", \"Model::n\", \"Null\" {\n\t}\n";
      connections += "\tC: \"OO\"," + std::to_string(i) + "," + std::to_string(i - 1) + "\n";
    }
    orvo::FBXReader fresh;
    const std::string text = fbxFile(objects, connections);
    orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
    const uint32_t from = orvo::logEntryCount();
    const bool read = fresh.importStream(stream, "fbx", "deep.fbx");
    EXPECT_EQ(read, depth == 1024u) << depth;
    if (read) {
      fresh.collectNodes();
      EXPECT_EQ(fresh.nodeCount(), depth + 1);
      EXPECT_EQ(fresh.getNodeRecord(depth)->parentIndex, depth - 1);
    } else {
      bool said = false;
      for (const std::string& line : logSince(from))
        said = said || line == "FBX file deep.fbx is damaged: its models nest deeper than 1024";
      EXPECT_TRUE(said);
    }
  }
}

TEST_F(FBXSceneTest, CamerasAndLightsTakeTheirLensAndBrightness) {
  const std::string objects =
      "\tNodeAttribute: 11, \"NodeAttribute::\", \"Camera\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"ApertureMode\", \"enum\", \"\", \"\",1\n"
      "\t\t\tP: \"FieldOfView\", \"FieldOfView\", \"\", \"A\",90\n"
      "\t\t\tP: \"AspectWidth\", \"double\", \"Number\", \"\",16\n"
      "\t\t\tP: \"AspectHeight\", \"double\", \"Number\", \"\",9\n\t\t}\n\t}\n"
      "\tModel: 10, \"Model::Wide\", \"Camera\" {\n\t}\n"
      "\tNodeAttribute: 21, \"NodeAttribute::\", \"Camera\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"ApertureMode\", \"enum\", \"\", \"\",2\n"
      "\t\t\tP: \"FieldOfView\", \"FieldOfView\", \"\", \"A\",0\n"
      "\t\t\tP: \"FocalLength\", \"Number\", \"\", \"A\",0\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Plain\", \"Camera\" {\n\t}\n"
      "\tNodeAttribute: 31, \"NodeAttribute::\", \"Light\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",0\n"
      "\t\t\tP: \"Intensity\", \"Number\", \"\", \"A\",100\n\t\t}\n\t}\n"
      "\tModel: 30, \"Model::Bulb\", \"Light\" {\n\t}\n"
      "\tNodeAttribute: 41, \"NodeAttribute::\", \"Light\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",1\n"
      "\t\t\tP: \"Intensity\", \"Number\", \"\", \"A\",250\n\t\t}\n\t}\n"
      "\tModel: 40, \"Model::Sun\", \"Light\" {\n\t}\n"
      // As Blender writes an orthographic camera of scale 7 for a 16:9 frame.
      "\tNodeAttribute: 51, \"NodeAttribute::\", \"Camera\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"ApertureMode\", \"enum\", \"\", \"\",3\n"
      "\t\t\tP: \"FocalLength\", \"Number\", \"\", \"A\",50\n"
      "\t\t\tP: \"AspectWidth\", \"double\", \"Number\", \"\",1920\n"
      "\t\t\tP: \"AspectHeight\", \"double\", \"Number\", \"\",1080\n"
      "\t\t\tP: \"CameraProjectionType\", \"enum\", \"\", \"\",1\n"
      "\t\t\tP: \"OrthoZoom\", \"double\", \"Number\", \"\",7\n\t\t}\n\t}\n"
      "\tModel: 50, \"Model::Side\", \"Camera\" {\n\t}\n";
  const std::string connections =
      "\tC: \"OO\",10,0\n\tC: \"OO\",11,10\n\tC: \"OO\",20,0\n\tC: \"OO\",21,20\n"
      "\tC: \"OO\",30,0\n\tC: \"OO\",31,30\n\tC: \"OO\",40,0\n\tC: \"OO\",41,40\n"
      "\tC: \"OO\",50,0\n\tC: \"OO\",51,50\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  orvo::SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene.get()));
  auto camera = [&](const char* p_name) {
    orvo::SmartReference<orvo::SceneObject> object = reader.createSceneObject(record(p_name), group.get(), options);
    EXPECT_TRUE(object && object->getTypeCode() == orvo::fourCC("CAMO"));
    return object ? static_cast<orvo::CameraSceneObject*>(object.get())->view.fieldOfView : 0.0f;
  };
  EXPECT_NEAR(camera("Wide"), 2.0 * std::atan(std::tan(M_PI / 4) * 9.0 / 16.0) * 180.0 / M_PI, 1e-3);  // about 58.7
  EXPECT_NEAR(camera("Plain"), 2.0 * std::atan(24.0 / 57.94) * 180.0 / M_PI, 1e-3);               // about 45.0
  // Perspective cameras stay perspective; an orthographic one keeps its projection and is as high
  // as its frame: the zoom spans the longer, horizontal side.
  orvo::SmartReference<orvo::SceneObject> wide = reader.createSceneObject(record("Wide"), group.get(), options);
  ASSERT_TRUE(wide);
  EXPECT_EQ(static_cast<orvo::CameraSceneObject*>(wide.get())->view.projection, orvo::PROJECTION_PERSPECTIVE);
  orvo::SmartReference<orvo::SceneObject> side = reader.createSceneObject(record("Side"), group.get(), options);
  ASSERT_TRUE(side && side->getTypeCode() == orvo::fourCC("CAMO"));
  const orvo::CameraView& sideView = static_cast<orvo::CameraSceneObject*>(side.get())->view;
  EXPECT_EQ(sideView.projection, orvo::PROJECTION_ORTHOGRAPHIC);
  EXPECT_NEAR(sideView.orthoHeight, 7.0 * 1080.0 / 1920.0, 1e-5);
  auto light = [&](const char* p_name) {
    orvo::SmartReference<orvo::SceneObject> object = reader.createSceneObject(record(p_name), group.get(), options);
    EXPECT_TRUE(object && object->getTypeCode() == orvo::fourCC("LITO"));
    return object ? static_cast<orvo::LightSceneObject*>(object.get())->getLight() : nullptr;
  };
  const orvo::Light* bulb = light("Bulb");
  ASSERT_TRUE(bulb);
  EXPECT_EQ(bulb->type, orvo::LIGHT_OMNI);
  EXPECT_FLOAT_EQ(bulb->brightness, 10625.0f);  // range 50, r = 25: 25 x 1 x 0.5 x 25 x 34
  const orvo::Light* sun = light("Sun");
  ASSERT_TRUE(sun);
  EXPECT_EQ(sun->type, orvo::LIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(sun->brightness, 2.5f);
  options.importCameras = false;
  EXPECT_FALSE(reader.createSceneObject(record("Wide"), group.get(), options));
}

// A camera's focus distance is a length in the file's units, like its place; Blender writes it a
// thousand times larger, so its camera focused at 7.5 m (750000 in a file of centimetres) came in
// focused 750 km away with depth of field on, every object in view blurred.
TEST_F(FBXSceneTest, CameraFocusDistancesAreLengthsOfTheFile) {
  const std::string objects =
      "\tNodeAttribute: 11, \"NodeAttribute::\", \"Camera\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"UseDepthOfField\", \"bool\", \"\", \"\",1\n"
      "\t\t\tP: \"FocusDistance\", \"Number\", \"\", \"A\",FOCUS\n\t\t}\n\t}\n"
      "\tModel: 10, \"Model::Cam\", \"Camera\" {\n\t}\n";
  const struct {
    const char* creator;
    const char* focus;
  } rows[] = {{"", "750"}, {"Creator: \"FBX SDK/FBX Plugins version 2020.2\"\n", "750"},
              {"Creator: \"Blender (stable FBX IO) - 3.4.1 - 4.37.1\"\n", "750000"}};
  for (const auto& row : rows) {
    orvo::FBXReader fresh;
    std::string camera = objects;
    camera.replace(camera.find("FOCUS"), 5, row.focus);
    std::string text = fbxFile(camera, "\tC: \"OO\",10,0\n\tC: \"OO\",11,10\n");
    text.insert(text.find('\n') + 1, row.creator);
    orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
    ASSERT_TRUE(fresh.importStream(stream, "fbx", "focus.fbx")) << row.creator;
    fresh.collectNodes();
    fresh.importScale = 0.01f;  // a file of centimetres in a scene of metres
    orvo::SmartReference<orvo::SceneObject> group(new orvo::GroupSceneObject(scene.get()));
    orvo::SmartReference<orvo::SceneObject> object = fresh.createSceneObject(1, group.get(), options);
    ASSERT_TRUE(object && object->getTypeCode() == orvo::fourCC("CAMO")) << row.creator;
    const auto& made = static_cast<const orvo::CameraSceneObject&>(*object);
    EXPECT_EQ(made.dofMode, 1) << row.creator;
    EXPECT_NEAR(made.focusDistance, 7.5f, 1e-5f) << row.creator;
    EXPECT_NEAR(made.stickyFocusDistance, 7.5f, 1e-5f) << row.creator;
  }
}

// A mesh turned 45 degrees about z under a node stretched by 2 in x, inheriting its scale after
// its own turn (InheritType 1, as Blender writes a child of a non-uniformly scaled Empty),
// shears, which its object's transform cannot hold: the rest of its world matrix goes into its
// vertices, so they land where Blender and the FBX SDK put them (the corner (1, 0, 0) at
// (sqrt 2, sqrt 1/2, 0)), and its normals stay perpendicular. They kept only the object's
// rotation and scale, the square's corners 0.71 units from their places.
TEST_F(FBXSceneTest, AMeshTurnedUnderAStretchedNodeKeepsItsShearInItsVertices) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::q\", \"Mesh\" {\n\t\tVertices: *12 {\n\t\t\ta: 1,0,0,0,1,0,-1,0,0,0,-1,0\n\t\t}\n"
      "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Square\", \"Mesh\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",1\n"
      "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,0,45\n\t\t}\n\t}\n"
      "\tNodeAttribute: 31, \"NodeAttribute::\", \"Null\" {\n\t}\n"
      "\tModel: 30, \"Model::Stretch\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",2,1,1\n\t\t}\n\t}\n";
  kvtest::TempDir dir;
  const std::string path = dir.file("sheared.fbx");
  std::ofstream(path, std::ios::binary)
      << fbxFile(objects, "\tC: \"OO\",30,0\n\tC: \"OO\",31,30\n\tC: \"OO\",20,30\n\tC: \"OO\",10,20\n");
  options.useFileUnits = true;
  for (const bool fullScene : {false, true}) {
    options.fullScene = fullScene;
    orvo::SmartReference<orvo::SceneObject> group = orvo::ModelImporter::loadFile(path.c_str(), options);
    ASSERT_TRUE(group);
    orvo::SceneObject* square = group->getChild(0).get();
    if (fullScene) square = square && !square->getChildren().empty() ? square->getChild(0).get() : nullptr;
    ASSERT_TRUE(square && square->name == "Square" && square->getTypeCode() == orvo::fourCC("MSHO")) << fullScene;
    const orvo::Mesh* mesh = static_cast<orvo::MeshSceneObject*>(square)->mesh.get();
    ASSERT_TRUE(mesh && mesh->numVertices() == 4u) << fullScene;
    const orvo::matrix world = square->getWorldTransform();
    const float h = std::sqrt(0.5f);
    // The corners as the file places them, x stretched after the turn.
    const float expected[4][3] = {{2 * h, h, 0}, {-2 * h, h, 0}, {-2 * h, -h, 0}, {2 * h, -h, 0}};
    for (const auto& corner : expected) {
      float nearest = 1e9f;
      for (uint32_t v = 0; v < 4; ++v) {
        const float* p = mesh->attribute(orvo::MESH_ATTR_POSITION) + v * mesh->components(orvo::MESH_ATTR_POSITION);
        float d = 0.0f;
        for (int c = 0; c < 3; ++c) {
          const float w = p[0] * world.m[c] + p[1] * world.m[4 + c] + p[2] * world.m[8 + c] + world.m[12 + c];
          d += (w - corner[c]) * (w - corner[c]);
        }
        nearest = std::min(nearest, std::sqrt(d));
      }
      EXPECT_LT(nearest, 1e-5f) << fullScene << " corner " << corner[0] << ", " << corner[1];
    }
    for (uint32_t v = 0; v < 4; ++v) {
      const float* n = mesh->attribute(orvo::MESH_ATTR_NORMAL) + v * mesh->components(orvo::MESH_ATTR_NORMAL);
      EXPECT_NEAR(std::fabs(n[2]), 1.0f, 1e-5f) << fullScene << " vertex " << v;
    }
  }
}

}  // namespace
