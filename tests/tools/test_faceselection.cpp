// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The face tools' picks and the wand's texture-space fill: UV-island floods that stop at seams
// where the chunk flood crosses them, polygons as modelled, the cut to the project's sub-meshes,
// polygon outlines, click levels in time, and the wand's contiguous region with its seeds at the
// borders, normals, one-channel and one-texel-wide images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cpr/pixelformat.h"
#include "gui/guiclock.h"
#include "mesh/mesh.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "tools/faceselection.h"
#include "tools/vptoolpaintselectface.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolinput.h"
#include "tools/wandflood.h"

using namespace orvo;

namespace {

// The unit cube split at every face (faces +x, -x, +y, -y, +z, -z, two triangles each, each
// quad one polygon). p_joinTop puts +z (face 4) in the same island as +x (face 0): their shared
// edge gets the same texture coordinates on both sides.
SmartReference<Mesh> cube(bool p_joinTop) {
  const float faces[6][4][3] = {
      {{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
      {{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}},
      {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}},
      {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
      {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
  };
  MeshDesc desc;
  desc.numVertices = 24;
  desc.numIndices = 36;
  SmartReference<Mesh> mesh(new Mesh(desc));
  float* p = mesh->setVertexAttribute(MESH_ATTR_POSITION, 3);
  float* uv = mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2);
  const float local[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t f = 0; f < 6; ++f) {
    for (uint32_t k = 0; k < 4; ++k) {
      std::memcpy(p + 3 * (4 * f + k), faces[f][k], 12);
      uv[2 * (4 * f + k)] = 0.1f * float(f) + 0.08f * local[k][0];
      uv[2 * (4 * f + k) + 1] = 0.08f * local[k][1];
    }
    const uint32_t b = 4 * f;
    const uint32_t tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
    std::memcpy(mesh->indices() + 6 * f, tri, sizeof(tri));
    mesh->polyGroups.push_back({6 * f, 2});
  }
  if (p_joinTop) {
    // +z's corners (0.5, -0.5, 0.5) and (0.5, 0.5, 0.5) (vertices 17, 18) take +x's texture
    // coordinates of the same points (vertices 0 and 3).
    std::memcpy(uv + 2 * 17, uv + 0, 8);
    std::memcpy(uv + 2 * 18, uv + 2 * 3, 8);
  }
  return mesh;
}

TEST(FaceSelection, IslandFloodStopsAtSeamsAndChunkFloodCrossesThem) {
  struct Case {
    bool joined, byTexcoords;
    std::set<uint32_t> marked;
  } cases[] = {
      {false, true, {0, 1}},
      {true, true, {0, 1, 8, 9}},
      {false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    std::set<uint32_t> marked;
    floodSelectTriangles(cube(c.joined), 0, c.byTexcoords, marked);
    EXPECT_EQ(marked, c.marked) << c.joined << c.byTexcoords;
  }
  // A marked seed floods nothing; a single-triangle island is its seed alone.
  std::set<uint32_t> marked{0};
  floodSelectTriangles(cube(false), 0, false, marked);
  EXPECT_EQ(marked, std::set<uint32_t>{0});
  MeshDesc one;
  one.numVertices = 3;
  one.numIndices = 3;
  SmartReference<Mesh> lone(new Mesh(one));
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(lone->setVertexAttribute(MESH_ATTR_POSITION, 3), corners, sizeof(corners));
  std::memset(lone->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2), 0, 24);
  const uint32_t indices[3] = {0, 1, 2};
  std::memcpy(lone->indices(), indices, sizeof(indices));
  marked.clear();
  floodSelectTriangles(lone, 0, true, marked);
  EXPECT_EQ(marked, std::set<uint32_t>{0});
}

TEST(FaceSelection, PolygonsRangesAndOutlines) {
  const std::vector<PolyGroup> ranges = {{0, 2}, {6, 1}, {9, 3}};
  const struct {
    uint32_t triangle, first, count;
  } cases[] = {{0, 0, 2}, {1, 0, 2}, {2, 2, 1}, {3, 3, 3}, {5, 3, 3}, {6, 6, 1}};
  for (const auto& c : cases) {
    const PolygonRange polygon = findPolygon(ranges, c.triangle);
    EXPECT_EQ(polygon.firstTriangle, c.first) << c.triangle;
    EXPECT_EQ(polygon.count, c.count) << c.triangle;
  }
  EXPECT_EQ(findPolygon({}, 7).count, 1u);

  SmartReference<Scene> scene(new Scene(false));
  SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
  object->mesh = cube(false);
  const std::vector<Vector4> loop = polygonOutline(*object, 9, false);
  ASSERT_EQ(loop.size(), 4u);  // +z's quad
  for (const Vector4& corner : loop) EXPECT_FLOAT_EQ(corner.z, 0.5f);
  const std::vector<Vector4> uvLoop = polygonOutline(*object, 9, true);
  ASSERT_EQ(uvLoop.size(), 4u);
  for (const Vector4& corner : uvLoop) EXPECT_NEAR(corner.x, 0.44f, 0.041f);
}

TEST(FaceSelection, MarksOutsideTheProjectsSubMeshesDropOut) {
  SmartReference<Scene> scene(new Scene(false));
  SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
  object->mesh = cube(false);
  SmartReference<SubMeshSceneObject> first(new SubMeshSceneObject(scene.get()));
  SmartReference<SubMeshSceneObject> second(new SubMeshSceneObject(scene.get()));
  object->addChild(first, false);
  object->addChild(second, false);
  first->setup(nullptr, 0, 18, 0, 0);    // triangles 0..5
  second->setup(nullptr, 18, 18, 0, 0);  // triangles 6..11
  MarkedTriangles marked;
  marked[object.get()] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const MarkedTriangles kept = restrictToSubMeshes(marked, {first});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.at(object.get()), (std::set<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(restrictToSubMeshes(marked, {}).empty());
  EXPECT_TRUE(restrictToSubMeshes({}, {second}).at(object.get()).empty());
}

TEST(FaceSelection, ClicksWithinFourTenthsOfASecondStepUp) {
  ClickCounter clicks;
  const struct {
    double at;
    ClickCounter::Level level;
  } presses[] = {{100.0, ClickCounter::SINGLE}, {100.3, ClickCounter::DOUBLE}, {100.6, ClickCounter::TRIPLE},
                 {100.9, ClickCounter::DOUBLE}, {101.5, ClickCounter::SINGLE}, {101.95, ClickCounter::SINGLE}};
  for (const auto& press : presses) EXPECT_EQ(clicks.press(press.at), press.level) << press.at;
  EXPECT_EQ(ClickCounter().press(0.1), ClickCounter::SINGLE);  // the first press, however early
}

// The tool times its clicks by the presses (the event's time in the viewport, the press being
// handed out on the canvas), not by when a pass takes them: two presses 0.05 s apart split by a
// slow pass are a double click, two presses 0.5 s apart taken in quick passes are not.
TEST(FaceSelection, ToolClicksAreTimedByThePressesNotByThePasses) {
  struct Case {
    double gap;      // between the presses' events
    float passStep;  // the frame step of the pass between them
    bool isDouble;
  };
  for (const Case& c : {Case{0.05, 0.5f, true}, Case{0.5, 0.02f, false}}) {
    SmartReference<VPToolPaintSelectFace> tool(new VPToolPaintSelectFace());
    ToolInput input;
    input.button = 0;
    const double start = guiCurrentTime() + 10.0;
    for (double at : {start, start + c.gap}) {
      input.time = at;
      tool->mouseDown(input);
      advanceGUIClock(c.passStep);
    }
    EXPECT_EQ(tool->clicks.lastDoubleClick == start + c.gap, c.isDouble) << "viewport, gap " << c.gap;
  }
  // On the canvas outside a window's press the press time is the GUI clock's: only the clock's
  // steps count, however quickly the passes run.
  SmartReference<VPToolPaintSelectFace> tool(new VPToolPaintSelectFace());
  CanvasToolInput canvas;
  canvas.button = 0;
  for (int press = 0; press < 2; ++press) {
    tool->canvasMouseDown(canvas);
    advanceGUIClock(0.5f);
  }
  EXPECT_LT(tool->clicks.lastDoubleClick, tool->clicks.lastClick) << "canvas presses 0.5 s apart";
}

ImageHandle image(uint32_t p_width, uint32_t p_height, uint32_t p_format) {
  ImageDesc desc;
  desc.width = p_width;
  desc.height = p_height;
  desc.format = uint8_t(p_format);
  return createImage(desc);
}

size_t count(const ImageHandle& p_mask) {
  size_t n = 0;
  const ImageLevel& level = p_mask->level(0, 0);
  for (uint64_t i = 0; i < level.byteSize; ++i) n += level.data[i] == 255;
  return n;
}

TEST(WandFloodFillUV, SelectsTheClickedBlobOnly) {
  // Two red squares on white: 4 x 4 at (2, 2) and 3 x 3 at (10, 10) of 16 x 16.
  ImageHandle source = image(16, 16, cpr::BGRA8);
  uint8_t* t = source->level(0, 0).data;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const bool red = (x >= 2 && x < 6 && y >= 2 && y < 6) || (x >= 10 && x < 13 && y >= 10 && y < 13);
      uint8_t* p = t + 4 * (y * 16 + x);
      p[0] = red ? 0 : 255, p[1] = red ? 0 : 255, p[2] = 255, p[3] = 255;
    }
  ImageHandle first = floodFillUV(source, 3.0f / 15, 3.0f / 15, 0.0f, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->format(), cpr::R8);
  EXPECT_EQ(count(first), 16u);
  EXPECT_EQ(first->level(0, 0).data[3 * 16 + 3], 255);
  EXPECT_EQ(count(floodFillUV(source, 11.0f / 15, 11.5f / 15, 0.0f, false)), 9u);
  EXPECT_EQ(count(floodFillUV(source, 0.0f, 0.0f, 0.0f, false)), 256u - 25u);  // the white around
  // Seeds at and beyond the border take the last column and row.
  EXPECT_EQ(wandSeedTexel(1.0f, 16), 15u);
  EXPECT_EQ(wandSeedTexel(-0.5f, 16), 15u);
  EXPECT_EQ(wandSeedTexel(__builtin_nanf(""), 16), 15u);
  // The seed is the texel under the coordinate, in the right half as in the left: a click on
  // the middle of a one-texel line at column 12 selects that line, not the white beside it.
  EXPECT_EQ(wandSeedTexel(0.5f, 16), 8u);
  EXPECT_EQ(wandSeedTexel(0.49f, 16), 7u);
  for (uint32_t y = 0; y < 16; ++y) {
    uint8_t* p = t + 4 * (y * 16 + 12);
    p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
  }
  EXPECT_EQ(count(floodFillUV(source, 12.5f / 16, 7.5f / 16, 0.0f, false)), 16u);
  // Normals at tolerance 0 select nothing, even the sample itself.
  ImageHandle normals = image(8, 8, cpr::BGRA8);
  uint8_t* n = normals->level(0, 0).data;
  for (uint32_t i = 0; i < 64; ++i) n[4 * i] = 127, n[4 * i + 1] = 127, n[4 * i + 2] = 254, n[4 * i + 3] = 255;
  EXPECT_EQ(count(floodFillUV(normals, 0.5f, 0.5f, 0.0f, true)), 0u);
  EXPECT_EQ(count(floodFillUV(normals, 0.5f, 0.5f, 5.0f, true)), 64u);
}

TEST(WandFloodFillUV, ThinAndOneChannelImagesStayInside) {
  for (const auto& size : {std::pair<uint32_t, uint32_t>{1, 64}, {64, 1}, {1, 1}}) {
    ImageHandle grey = image(size.first, size.second, cpr::R8);
    uint8_t* g = grey->level(0, 0).data;
    for (uint32_t i = 0; i < size.first * size.second; ++i) g[i] = uint8_t(i < 32 ? 40 : 200);
    for (const auto& seed : {std::pair<float, float>{0, 0}, {1, 1}, {-0.5f, 2.0f}}) {
      ImageHandle mask = floodFillUV(grey, seed.first, seed.second, 1.0f, false);
      ASSERT_TRUE(mask);
      EXPECT_EQ(mask->width(), size.first);
      EXPECT_EQ(mask->height(), size.second);
      const size_t filled = count(mask);
      EXPECT_TRUE(filled == std::min<size_t>(32, size.first * size.second) ||
                  filled == size.first * size.second - std::min<size_t>(32, size.first * size.second))
          << size.first << "x" << size.second << " seed " << seed.first;
    }
  }
  EXPECT_FALSE(floodFillUV(image(8, 8, cpr::BC1), 0.5f, 0.5f, 10.0f, false));
  EXPECT_FALSE(floodFillUV(ImageHandle(), 0.5f, 0.5f, 10.0f, false));
}

}  // namespace
