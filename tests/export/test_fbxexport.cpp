// The FBX node transform (Euler angles in 0..360, X turned first, scales as column lengths with
// a mirror's sign on X) and the binary records read back by the FBX import's document parser.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/path.h"
#include "core/vector.h"
#include "export/colladawriter.h"
#include "export/fbxbinarywriter.h"
#include "export/fbxexportscene.h"
#include "export/fbxscenepopulate.h"
#include "export/modelexportoptions.h"
#include "export/sceneexportmap.h"
#include "import/fbx/fbxdocument.h"
#include "testutil/tempdir.h"

using namespace orvo;

namespace {

// A map of the root and one exported child whose world matrix is p_world.
FbxExportNode transformOf(const matrix& p_world) {
  SceneExportMap map;
  map.nodes.resize(2);
  map.nodes[0].worldMatrix = matrix::identity();
  map.nodes[0].exported = true;
  map.nodes[1].worldMatrix = p_world;
  map.nodes[1].exported = true;
  map.nodes[1].parentIndex = 0;
  FbxExportNode node;
  map.setFBXNodeTransform(node, 1);
  return node;
}

matrix turned(float p_x, float p_y, float p_z) {
  // X first: M = Rz Ry Rx.
  matrix m = matrix::identity();
  rotateMatrixAboutAxis(m, p_z, 2);
  rotateMatrixAboutAxis(m, p_y, 1);
  rotateMatrixAboutAxis(m, p_x, 0);
  return m;
}

}  // namespace

TEST(FbxNodeTransform, AnglesWrapIntoOneTurnAndScalesAreColumnLengths) {
  struct Case {
    float x, y, z;
    double ex, ey, ez;
  };
  const Case cases[] = {
      {0, 0, -30, 0, 0, 330},   // negative angles wrap
      {20, 30, 40, 20, 30, 40},
      {-10, 0, 0, 350, 0, 0},
      {0, 90, 0, 0, 90, 0},     // gimbal lock, both signs
      {0, -90, 0, 0, 270, 0},
      {0, 0, 0, 0, 0, 0},       // never -0
      {0, 0, -1e-7f, 0, 0, 0},  // a hair below 0 is 0, not a whole turn
      {-1e-6f, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const FbxExportNode node = transformOf(turned(c.x, c.y, c.z));
    // The angles must give the same rotation back (gimbal lock trades X for Z).
    const matrix back = turned(float(node.rotation[0]), float(node.rotation[1]), float(node.rotation[2]));
    const matrix want = turned(c.x, c.y, c.z);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], want[i], 1e-4) << c.x << " " << c.y << " " << c.z;
    if (std::fabs(c.y) != 90) {
      EXPECT_NEAR(node.rotation[0], c.ex, 1e-3);
      EXPECT_NEAR(node.rotation[1], c.ey, 1e-3);
      EXPECT_NEAR(node.rotation[2], c.ez, 1e-3);
    }
    for (double angle : node.rotation) {
      EXPECT_GE(angle, 0.0);
      EXPECT_LT(angle, 360.0);
      EXPECT_FALSE(std::signbit(angle));
    }
  }
  // Scaled matrices, mirrored on one axis or on three: translation, turn and scales give the
  // matrix back (a mirror keeps its handedness: one scale, X, carries the sign).
  const float scales[][3] = {{2, 3, 0.5f}, {-2, 3, 0.5f}, {2, -3, 0.5f}, {-1, -1, -1}};
  for (const float* s : scales) {
    matrix m = turned(10, 20, 45);
    for (int i = 0; i < 3; ++i) m[i] *= s[0], m[4 + i] *= s[1], m[8 + i] *= s[2];
    m[12] = 1, m[13] = -2, m[14] = 3;
    const FbxExportNode node = transformOf(m);
    matrix back = turned(float(node.rotation[0]), float(node.rotation[1]), float(node.rotation[2]));
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) back[4 * c + i] *= float(node.scaling[c]);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(back[i], m[i], 1e-4) << s[0] << " " << s[1] << " " << s[2] << " at " << i;
    EXPECT_NEAR(std::fabs(node.scaling[1]), std::fabs(s[1]), 1e-5);
    EXPECT_NEAR(std::fabs(node.scaling[2]), std::fabs(s[2]), 1e-5);
    EXPECT_EQ(node.translation[1], -2.0);
  }
}

TEST(FbxBinary, RecordsReadBackWithDeflatedArraysAndNesting) {
  FbxExportScene scene;
  scene.name = "s";
  const int32_t root = scene.createNode("Root", -1);
  const int32_t child = scene.createNode("Child", root);
  scene.nodes[size_t(child)].hasTransform = true;
  scene.nodes[size_t(child)].translation[0] = 1.5;
  FbxExportMesh mesh;
  for (int i = 0; i < 300; ++i) mesh.controlPoints.push_back(double(i));  // large: deflated
  mesh.beginPolygon();
  for (int32_t c = 0; c < 4; ++c) mesh.addCorner(c, -1);
  mesh.normals.assign(12, 0.0);
  scene.meshes.push_back(mesh);
  scene.nodes[size_t(child)].attribute = FBX_ATTRIBUTE_MESH;
  scene.nodes[size_t(child)].mesh = 0;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(encodeFbxBinary(scene, bytes, error));

  FBXDocument document;
  ASSERT_EQ(document.parse(bytes.data(), bytes.size()), FBXDocument::Status::Ok) << document.error();
  EXPECT_TRUE(document.binary());
  EXPECT_EQ(document.version(), 7400u);
  const uint32_t objects = document.child(0, "Objects");
  ASSERT_NE(objects, FBXDocument::kNone);
  const uint32_t geometry = document.child(objects, "Geometry");
  ASSERT_NE(geometry, FBXDocument::kNone);
  const uint32_t vertices = document.child(geometry, "Vertices");
  ASSERT_NE(vertices, FBXDocument::kNone);
  const FBXProperty& points = document.element(vertices).properties.at(0);
  ASSERT_EQ(points.arraySize(), 300u);
  EXPECT_EQ(points.arrayDouble(299), 299.0);
  const uint32_t polygon = document.child(geometry, "PolygonVertexIndex");
  const FBXProperty& corners = document.element(polygon).properties.at(0);
  ASSERT_EQ(corners.arraySize(), 4u);
  EXPECT_EQ(corners.arrayInt(3), ~int64_t(3));  // the last corner of a polygon is negated
  // Four sides, each an edge once.
  EXPECT_EQ(document.element(document.child(geometry, "Edges")).properties.at(0).arraySize(), 4u);
}

// Record offsets are 32-bit: a list that ends past 4 GiB cannot be addressed and is refused, one
// that ends exactly at the last addressable byte is not.
TEST(FbxBinary, AListEndingPast4GiBIsRefused) {
  std::vector<FbxRecord> records;
  records.emplace_back("Big").string(std::string(300, 'x'));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encodeFbxRecords(records, bytes, 0));
  const size_t size = bytes.size();
  const uint32_t lastFitting = uint32_t(0xFFFFFFFFull - size);
  bytes.clear();
  EXPECT_TRUE(encodeFbxRecords(records, bytes, lastFitting));
  bytes.clear();
  EXPECT_FALSE(encodeFbxRecords(records, bytes, lastFitting + 1));
  bytes.clear();
  EXPECT_FALSE(encodeFbxRecords(records, bytes, 0xFFFFFF00u)) << "the end offset wraps round to a small number";
}

TEST(FbxUnits, CentimetresPerUnitWithMetreForUnknownIndices) {
  const struct {
    int32_t index;
    double centimetres;
  } cases[] = {{0, 0.1}, {1, 1.0}, {2, 100.0}, {4, 2.54}, {7, 160934.4}, {8, 100.0}, {9, 100.0}, {-1, 100.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(fbxSystemUnit(c.index), c.centimetres) << c.index;
    EXPECT_DOUBLE_EQ(unitToMetres(c.index) * 100.0, c.centimetres) << c.index;
  }
}

TEST(ColladaNumbers, NonFiniteValuesKeepTheirArraysReadable) {
  // A triangle with a not-a-number and two infinite coordinates and an infinite scale.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  FbxExportScene scene;
  scene.createNode("Root", -1);
  const int32_t node = scene.createNode("Tri", 0);
  scene.nodes[size_t(node)].hasTransform = true;
  scene.nodes[size_t(node)].scaling[1] = inf;
  scene.nodes[size_t(node)].attribute = FBX_ATTRIBUTE_MESH;
  scene.nodes[size_t(node)].mesh = 0;
  FbxExportMesh mesh;
  mesh.controlPoints = {0, 0, 0, nan, 1, 0, -inf, inf, 0};
  mesh.beginPolygon();
  for (int32_t c = 0; c < 3; ++c) mesh.addCorner(c, -1);
  scene.meshes.push_back(mesh);
  const std::string text = encodeCollada(scene);
  // Every number of the arrays and the node's scale in the lexical form of xs:double, which
  // COLLADA readers parse them by.
  const std::regex xsDouble("[-+]?(([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?|INF)|NaN");
  const std::regex element("<(float_array|scale)[^>]*>([^<]*)</");
  size_t numbers = 0;
  for (std::sregex_iterator m(text.begin(), text.end(), element), end; m != end; ++m) {
    std::istringstream words((*m)[2].str());
    for (std::string word; words >> word; ++numbers) EXPECT_TRUE(std::regex_match(word, xsDouble)) << word;
  }
  EXPECT_GE(numbers, 9u + 3u);
  EXPECT_NE(text.find(">0 0 0 NaN 1 0 -INF INF 0<"), std::string::npos) << text;
}

// A library texture is named by its folder's macro: the exported file names the real file in
// every texture mode (its own file, a copy in the texture folder, embedded), and reads its bytes.
TEST(FbxTextures, ALibraryTextureIsNamedByItsRealFileInEveryMode) {
  const kvtest::TempDir temp;
  const std::string wood = temp.path() + "/user/wood.png";
  ASSERT_EQ(::system(("mkdir -p '" + temp.path() + "/user' '" + temp.path() + "/out/tex'").c_str()), 0);
  std::ofstream(wood) << "png";
  std::ofstream(temp.path() + "/out/tex/wood.png") << "png";
  if (!setPathMacro("ORVOUSERLIBRARY", (temp.path() + "/user").c_str()))
    registerPathMacro("ORVOUSERLIBRARY", (temp.path() + "/user").c_str());
  const std::string working = getCurrentDirectory();
  struct Mode {
    const char* label;
    uint8_t embedAssets, embedTextures;
    std::string folder, named;
  };
  const Mode modes[] = {{"own file", 0, 0, temp.path() + "/out/none", wood},
                        {"folder copy", 1, 0, temp.path() + "/out/tex", temp.path() + "/out/tex/wood.png"},
                        {"embedded", 1, 1, std::string(), wood}};
  for (const Mode& mode : modes) {
    ModelExportOptions options;
    options.embedAssets = mode.embedAssets;
    options.embedTextures = mode.embedTextures;
    options.textureFolder = mode.folder;
    FbxExportScene scene;
    const int32_t index = createFbxTexture(scene, "%ORVOUSERLIBRARY%/wood.png", "Diffuse Color", options);
    ASSERT_EQ(index, 0) << mode.label;
    const FbxExportTexture& texture = scene.textures[0];
    EXPECT_EQ(texture.sourcePath, wood) << mode.label;
    EXPECT_EQ(pathMakeAbsolute(texture.fileName.c_str(), working.c_str()), mode.named)
        << mode.label << ": " << texture.fileName;
  }
  setPathMacro("ORVOUSERLIBRARY", "");
}
