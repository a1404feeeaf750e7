// The surface and mask passes without a device: the UV island graph, its flood fill and SVG
// text, the identifier numbering and colours, the height, curvature and wireframe parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bake/bakeidcolor.h"
#include "bake/bakerpasscurvature.h"
#include "bake/bakerpassheightids.h"
#include "bake/bakerpassuv.h"
#include "gui/autowindow.h"
#include "gui/fontsheets.h"
#include "gui/valuetracker.h"
#include "resource/resource.h"

namespace orvo {
namespace {

// Triangles given by their corners' texture coordinates, one vertex per corner.
void addCorners(BakerPassUVIsland& r_pass, const std::vector<float>& p_uv) {
  std::vector<uint32_t> indices(p_uv.size() / 2);
  for (uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
  r_pass.addTriangles(p_uv.data(), uint32_t(indices.size()), indices.data(), 0, uint32_t(indices.size()));
}

TEST(UVIslandGraph, WeldingDecidesTheIslands) {
  const float nudged = std::nextafter(0.5f, 1.0f);
  struct Case {
    const char* name;
    std::vector<float> uv;
    size_t vertices, triangles, islands;
  } cases[] = {
      {"shared edge", {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0.5f}, 4, 2, 1},
      {"split edge", {0, 0, 0.5f, 0, 0.5f, 0.5f, 0.6f, 0, 1, 0.5f, 0.6f, 0.5f}, 6, 2, 2},
      {"last bit apart", {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0, nudged, 0.5f, 0, 0.5f}, 5, 2, 1},
      {"rotated repeat", {0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0}, 3, 1, 1},
  };
  for (const Case& c : cases) {
    BakerPassUVIsland pass;
    addCorners(pass, c.uv);
    pass.findIslands();
    EXPECT_EQ(pass.uvPositions.size(), c.vertices) << c.name;
    EXPECT_EQ(pass.uvTriangles.size(), c.triangles) << c.name;
    EXPECT_EQ(pass.uvIndices.size(), 3 * c.triangles) << c.name;
    EXPECT_EQ(pass.islands.size(), c.islands) << c.name;
    // Every vertex carries its island's index.
    for (size_t j = 0; j < pass.islands.size(); ++j)
      for (uint32_t v : pass.islands[j]) EXPECT_EQ(pass.islandVertexData[3 * v + 2], float(j)) << c.name;
  }
}

TEST(UVIslandGraph, NonFiniteCoordinatesAreLeftOut) {
  BakerPassUVIsland pass;
  addCorners(pass, {0, 0, 1, 0, NAN, 1, 0, 0, 1, 0, 1, 1});
  pass.findIslands();
  EXPECT_EQ(pass.uvTriangles.size(), 1u);
  EXPECT_EQ(pass.islands.size(), 1u);
}

TEST(UVIslandGraph, OneLongIslandNeedsNoDeepCalls) {
  // A strip of 400 000 triangles: one island whose flood fill walks a path of 200 000 vertex
  // pairs, which a recursive fill could not hold on the call stack.
  const uint32_t quads = 200000;
  std::vector<float> uv;
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i <= quads; ++i) uv.insert(uv.end(), {float(i) / quads, 0.0f, float(i) / quads, 1.0f});
  for (uint32_t i = 0; i < quads; ++i)
    indices.insert(indices.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i, 2 * i + 3, 2 * i + 1});
  BakerPassUVIsland pass;
  pass.addTriangles(uv.data(), uint32_t(uv.size() / 2), indices.data(), 0, uint32_t(indices.size()));
  pass.findIslands();
  ASSERT_EQ(pass.islands.size(), 1u);
  EXPECT_EQ(pass.islands[0].size(), uv.size() / 2);
}

TEST(UVIslandSvg, OutlinesFollowTheLayout) {
  BakerPassUVIsland pass;
  // Island 0: a quad of two triangles. Island 1: a square ring (eight triangles) with a hole.
  // Island 2: one triangle with the vertex (0.5, 0.25).
  std::vector<float> uv = {0, 0, 0.25f, 0, 0.25f, 0.5f, 0, 0, 0.25f, 0.5f, 0, 0.5f};
  const float outer[4][2] = {{0.3f, 0.5f}, {0.7f, 0.5f}, {0.7f, 0.9f}, {0.3f, 0.9f}};
  const float inner[4][2] = {{0.4f, 0.6f}, {0.6f, 0.6f}, {0.6f, 0.8f}, {0.4f, 0.8f}};
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    uv.insert(uv.end(), {outer[k][0], outer[k][1], outer[n][0], outer[n][1], inner[n][0], inner[n][1]});
    uv.insert(uv.end(), {outer[k][0], outer[k][1], inner[n][0], inner[n][1], inner[k][0], inner[k][1]});
  }
  uv.insert(uv.end(), {0.5f, 0.25f, 0.9f, 0.1f, 0.9f, 0.3f});
  addCorners(pass, uv);
  pass.findIslands();
  ASSERT_EQ(pass.islands.size(), 3u);
  const std::string text = pass.svgText(1024, 512);
  const std::string opening =
      "<svg id=\"Pellivar Kelvane SVG Export\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1024\" "
      "height=\"512\">\n";
  EXPECT_EQ(text.substr(0, opening.size()), opening);
  EXPECT_EQ(text.substr(text.size() - 8), " </svg>\n");
  // The quad walks its corners from the lowest boundary edge and closes on the first point.
  EXPECT_NE(text.find("<path style=\"fill: #FF0000;\" d=\"M 0.000000,512.000000 256.000000,512.000000 "
                      "256.000000,256.000000 0.000000,256.000000 0.000000,512.000000 z\" />\n"),
            std::string::npos)
      << text;
  // The ring: two subpaths in one element, separated by a newline.
  const size_t ring = text.find("fill: #004AFF;");
  ASSERT_NE(ring, std::string::npos);
  const std::string ringPath = text.substr(ring, text.find("/>", ring) - ring);
  EXPECT_NE(ringPath.find("z\nM "), std::string::npos) << ringPath;
  EXPECT_NE(text.find("fill: #94FF00;\" d=\"M 512.000000,384.000000 "), std::string::npos) << text;
}

TEST(UVIslandSvg, IslandsWithoutAnOutlineKeepTheirIndex) {
  // A closed surface (a tetrahedron) has no boundary: island 0 writes nothing, island 1 is
  // still the second colour.
  BakerPassUVIsland pass;
  const std::vector<float> coords = {0, 0, 0.1f, 0, 0, 0.1f, 0.1f, 0.1f, 0.6f, 0.6f, 0.9f, 0.6f, 0.6f, 0.9f};
  const uint32_t indices[] = {0, 1, 2, 0, 1, 3, 1, 2, 3, 0, 2, 3, 4, 5, 6};
  pass.addTriangles(coords.data(), 7, indices, 0, 15);
  pass.findIslands();
  ASSERT_EQ(pass.islands.size(), 2u);
  const std::string text = pass.svgText(100, 100);
  EXPECT_EQ(text.find("FF0000"), std::string::npos) << text;
  EXPECT_NE(text.find("fill: #004AFF;"), std::string::npos) << text;
}

TEST(BakeIdColor, FollowsTheGoldenHueRule) {
  const char* expected[] = {"FF0000", "004AFF", "94FF00", "FF00DF"};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(bakeIdColorHex(i), expected[i]) << i;
  EXPECT_EQ(bakeIdColorWord(1), 0xFFFF4A00u);
}

TEST(BakerPassIDsNumbering, MaterialsInFirstMetOrderAndIdsWrap) {
  BakerPassIDs pass;
  const MaterialResource* a = reinterpret_cast<const MaterialResource*>(0x1000);
  const MaterialResource* b = reinterpret_cast<const MaterialResource*>(0x800);
  EXPECT_EQ(pass.materialIdOf(a), 0u);
  EXPECT_EQ(pass.materialIdOf(b), 1u);
  EXPECT_EQ(pass.materialIdOf(a), 0u);
  EXPECT_EQ(pass.wrapId(kBakeIdLimit - 1), kBakeIdLimit - 1);
  EXPECT_EQ(pass.wrapId(kBakeIdLimit + 5), 5u);
  BakeContext context;
  pass.nextObjectId = 7;
  pass.finishBake(context);
  EXPECT_TRUE(pass.materialIds.empty());
  EXPECT_EQ(pass.nextObjectId, 0u);
}

TEST(BakerPassParams, HeightCurvatureAndDither) {
  BakerPassHeightPosition height;
  float sb[2];
  height.heightScaleBias(sb);
  EXPECT_FLOAT_EQ(sb[0], -1.0f);
  EXPECT_FLOAT_EQ(sb[1], 0.5f);
  height.innerDistance = -2.0f;
  height.outerDistance = 1.0f;
  height.heightScaleBias(sb);
  EXPECT_FLOAT_EQ(sb[0], -1.0f / 3.0f);
  EXPECT_FLOAT_EQ(sb[1], 2.0f / 3.0f);
  height.outerDistance = height.innerDistance;
  height.heightScaleBias(sb);
  EXPECT_TRUE(std::isfinite(sb[0]) && std::isfinite(sb[1]));

  float kernel[2];
  BakerPassCurvature::kernelSize(2048, 1024, kernel);
  EXPECT_FLOAT_EQ(kernel[0], 1.0f / 4096.0f);
  EXPECT_FLOAT_EQ(kernel[1], 1.0f / 2048.0f);
  BakerPassCurvature::kernelSize(4096, 4096, kernel);
  EXPECT_FLOAT_EQ(kernel[0], 1.0f / 4096.0f);
  EXPECT_FLOAT_EQ(kernel[1], 1.0f / 4096.0f);
  BakerPassConcavity cavity;
  EXPECT_TRUE(cavity.ditherOn(cpr::BGRA8));
  EXPECT_FALSE(cavity.ditherOn(cpr::RGBA16));
  EXPECT_FALSE(cavity.ditherOn(cpr::RGBA_FLOAT32));
  cavity.strength = 0.5f;
  EXPECT_FLOAT_EQ(cavity.strengthParam(), 4.0f);
  EXPECT_FLOAT_EQ(cavity.curvatureBias, 1.0f);
}

TEST(BakerPassWireframeGeometry, LinesAndDotsInOutputTexels) {
  BakerPassWireframe pass;
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  // Thickness 2 at 1024 x 512: a horizontal edge's sides lie 1/512 above and below it, a
  // vertical edge's 1/1024 left and right.
  pass.wireThickness = 2.0f;
  const float a[2] = {0.25f, 0.5f}, b[2] = {0.75f, 0.5f}, c[2] = {0.25f, 0.9f};
  pass.addEdge(a, b, 1024, 512, positions, indices);
  ASSERT_EQ(positions.size(), 8u);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_NEAR(std::fabs(positions[1] - 0.5f), 1.0f / 512.0f, 1e-7f);
  EXPECT_NEAR(positions[0], 0.25f, 1e-7f);
  positions.clear();
  indices.clear();
  pass.addEdge(a, c, 1024, 512, positions, indices);
  EXPECT_NEAR(std::fabs(positions[0] - 0.25f), 1.0f / 1024.0f, 1e-7f);
  // Radius 2 with thickness 4: a 12-segment dot of radius 4 texels around the first end.
  positions.clear();
  indices.clear();
  pass.wireThickness = 4.0f;
  pass.vertexRadius = 2.0f;
  pass.addEdge(a, b, 1024, 512, positions, indices);
  EXPECT_EQ(positions.size() / 2, 2u + 13u + 4u);
  EXPECT_EQ(indices.size() / 3, 13u + 1u + 2u);
  for (int k = 1; k < 15; ++k) {
    const float du = (positions[2 * k] - a[0]) * 1024.0f, dv = (positions[2 * k + 1] - a[1]) * 512.0f;
    EXPECT_NEAR(std::sqrt(du * du + dv * dv), 4.0f, 1e-3f) << k;
  }
}

// The tooltip keys of a map's settings rows, in order.
std::vector<std::string> settingsKeys(BakerPass& r_pass, size_t p_map) {
  AutoWindow window;
  r_pass.maps[p_map].settingsGui(&r_pass, &window);
  std::vector<std::string> keys;
  for (const SmartReference<Control>& item : window.items)
    if (item && !item->getTooltipKey().empty()) keys.push_back(item->getTooltipKey());
  return keys;
}

// The controls load their skin images; the shared device must see them released.
class BakerPassSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    clearFontSheetCache();
    releaseAllResources();
  }
};

TEST_F(BakerPassSettings, RowsBindTheirFields) {
  BakerPassHeightPosition height;
  EXPECT_EQ(settingsKeys(height, 0), (std::vector<std::string>{"baker_height_innerDist", "baker_height_innerDist",
                                                               "baker_height_outerDist", "baker_height_outerDist",
                                                               "baker_dither"}));
  EXPECT_EQ(settingsKeys(height, 1), (std::vector<std::string>{"baker_position_normalization"}));
  BakerPassConvexity convexity;
  EXPECT_EQ(settingsKeys(convexity, 0),
            (std::vector<std::string>{"baker_curve_strength", "baker_curve_strength", "baker_dither"}));
  BakerPassUVIsland islands;
  EXPECT_EQ(settingsKeys(islands, 0), (std::vector<std::string>{"baker_uvisland_svg"}));
  BakerPassWireframe wire;
  EXPECT_EQ(settingsKeys(wire, 0),
            (std::vector<std::string>{"baker_wireframe_thickness", "baker_wireframe_thickness", "baker_wireframe_vertex",
                                      "baker_wireframe_vertex", "baker_wireframe_color"}));
  // "Use Alpha" is the fill mode: unchecking it makes the map opaque (0), checking it cuts the
  // alpha back (1).
  BakerPassVertexColor colors;
  AutoWindow window;
  colors.maps[0].settingsGui(&colors, &window);
  std::vector<ValueTracker*> boxes;
  for (const SmartReference<Control>& item : window.items)
    if (auto* box = dynamic_cast<ValueTracker*>(item.get())) boxes.push_back(box);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->getTooltipKey(), "baker_vcolor_gamma");
  EXPECT_EQ(boxes[1]->getTooltipKey(), "baker_vcolor_alpha");
  boxes[1]->converter().setBool(false);
  EXPECT_EQ(colors.fillMode, 0);
  boxes[1]->converter().setBool(true);
  EXPECT_EQ(colors.fillMode, 1);
  boxes[0]->converter().setBool(false);
  EXPECT_FALSE(colors.gammaCurve);
}

}  // namespace
}  // namespace orvo
