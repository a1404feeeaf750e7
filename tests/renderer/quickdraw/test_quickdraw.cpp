/*
 * Checks how batches of immediate-mode vertices become plain point, line and triangle lists, and
 * how wide line segments become triangles in a mesh. The first half fills a drawer through begin
 * and addVertex, then compares the built list with vertex numbers worked out by hand. The tests
 * between cover the state a drawer holds: current colours, texture coordinate and transform stack,
 * with errors read back from the log. The last two follow a segment from the vertex list into a
 * GPU buffer and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "gpufixture.h"
#include "gui/fontsheets.h"
#include "render/linerender.h"
#include "renderer/quickdraw.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

class QuickDrawTest : public cprtest::GpuTest {
 protected:
  // The shared objects belong to the class, not to a test's local drawer, so they outlive it and
  // are released here. The base fixture is torn down last, so that these releases run while it is
  // still set up.
  void TearDown() override {
    QuickDraw::releaseSharedObjects();
    clearFontSheetCache();
    releaseAllResources();
    cprtest::GpuTest::TearDown();
  }
};

// Batch vertex i sits at x = i, so a list's vertices name the batch vertices they copy.
std::vector<int> order(const QuickDrawList& p_list) {
  std::vector<int> indices;
  for (const QuickDrawVertex& v : p_list.vertices) indices.push_back(static_cast<int>(v.position[0]));
  return indices;
}

// One drawer is filled again and again, so begin has to drop the previous batch: the caller
// expects vertices.size() to equal this count alone.
void fill(QuickDraw& r_drawer, int32_t p_mode, int p_count) {
  r_drawer.begin(p_mode);
  for (int i = 0; i < p_count; ++i) r_drawer.addVertex(static_cast<float>(i), 0.0f, 0.0f);
}

TEST_F(QuickDrawTest, BuildDrawListTurnsEveryModeIntoPlainLists) {
  struct Case {
    int32_t mode;
    int count;
    int32_t type;
    std::vector<int> order;
  };
  // In the strip of four, triangle 0-1-2 comes out reversed as 2, 1, 0, while 1-2-3 comes out as
  // 3, 1, 2, the same cycle, so both face the same way. A quad is split along its 3-1 diagonal.
  // Too few vertices for one primitive still give the mode's list type with no vertices; EMPTY is
  // kept for no vertices at all or a mode that is not drawn, such as 12.
  const Case cases[] = {
      {QuickDraw::Points, 2, QuickDrawList::POINTS, {0, 1}},
      {QuickDraw::Lines, 3, QuickDrawList::LINES, {0, 1, 2}},
      {QuickDraw::Triangles, 3, QuickDrawList::TRIANGLES, {0, 1, 2}},
      // Alternate triangles keep their winding.
      {QuickDraw::TriangleStrip, 4, QuickDrawList::TRIANGLES, {2, 1, 0, 3, 1, 2}},
      {QuickDraw::TriangleStrip, 2, QuickDrawList::TRIANGLES, {}},
      {QuickDraw::TriangleFan, 4, QuickDrawList::TRIANGLES, {0, 1, 2, 0, 2, 3}},
      // Two trailing vertices of an incomplete quad are dropped.
      {QuickDraw::Quads, 6, QuickDrawList::TRIANGLES, {3, 0, 1, 3, 1, 2}},
      {QuickDraw::Quads, 3, QuickDrawList::TRIANGLES, {}},
      {QuickDraw::LineStrip, 3, QuickDrawList::LINES, {0, 1, 1, 2}},
      {QuickDraw::LineStrip, 1, QuickDrawList::LINES, {}},
      {QuickDraw::LineLoop, 3, QuickDrawList::LINES, {0, 1, 1, 2, 2, 0}},
      // A loop of two has no closing segment.
      {QuickDraw::LineLoop, 2, QuickDrawList::LINES, {0, 1}},
      {QuickDraw::None, 4, QuickDrawList::EMPTY, {}},
      {12, 4, QuickDrawList::EMPTY, {}},
      {QuickDraw::Triangles, 0, QuickDrawList::EMPTY, {}},
  };
  QuickDraw drawer(QuickDraw::Screen);
  // Set once, before the loop: begin must not reset it, and even an EMPTY list has to carry it.
  drawer.size = 5.0f;
  for (const Case& c : cases) {
    fill(drawer, c.mode, c.count);
    const QuickDrawList list = drawer.buildDrawList();
    EXPECT_EQ(list.type, c.type) << "mode " << c.mode << " with " << c.count;
    EXPECT_EQ(order(list), c.order) << "mode " << c.mode << " with " << c.count;
    EXPECT_EQ(list.size, 5.0f);
    EXPECT_EQ(drawer.vertices.size(), size_t(c.count)) << "building leaves the batch as it is";
  }
}

// Each line copy carries the direction of the segment before it (first copy) or after it
// (second copy); open ends and plain line lists carry zero.
TEST_F(QuickDrawTest, LineCopiesCarryTheirNeighboursDirections) {
  QuickDraw drawer(QuickDraw::World);
  const float points[3][2] = {{0, 0}, {1, 0}, {1, 2}};
  auto build = [&](int32_t p_mode) {
    drawer.begin(p_mode);
    for (const float(&p)[2] : points) drawer.addVertex(p[0], p[1], 0.0f);
    std::vector<std::vector<float>> directions;
    for (const QuickDrawVertex& v : drawer.buildDrawList().vertices)
      directions.push_back({v.neighbourDirection[0], v.neighbourDirection[1], v.neighbourDirection[2],
                            v.neighbourDirection[3]});
    return directions;
  };
  using D = std::vector<std::vector<float>>;
  // The directions are plain differences, not unit vectors: (1,0) to (1,2) gives (0,2). In the
  // strip, the copy of point 1 that ends the first segment holds (0,2), and the copy that starts
  // the second holds (1,0). The loop adds the closing segment from (1,2) to (0,0), so (-1,-2)
  // replaces the zeros at the ends.
  EXPECT_EQ(build(QuickDraw::LineStrip), (D{{0, 0, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}));
  EXPECT_EQ(build(QuickDraw::LineLoop), (D{{-1, -2, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0}, {-1, -2, 0, 0},
                                           {0, 2, 0, 0}, {1, 0, 0, 0}}));
  EXPECT_EQ(build(QuickDraw::Lines), (D{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
}

TEST_F(QuickDrawTest, VerticesCaptureTheColoursAndTextureCoordinateOfTheirTime) {
  QuickDraw drawer(QuickDraw::Pixels);
  drawer.begin(QuickDraw::Lines);
  drawer.setColors({1, 0, 0, 1}, {0, 0, 1, 0.5f});
  drawer.texCoord[0] = 0.25f;
  drawer.addVertex(0, 0, 0);
  // setColor writes the secondary colour too, which is why the second vertex no longer has the
  // blue one. The first vertex keeps its own copy.
  drawer.setColor(0, 1, 0, 1);
  drawer.addVertex(1, 0, 0);
  const QuickDrawVertex& a = drawer.vertices[0];
  const QuickDrawVertex& b = drawer.vertices[1];
  EXPECT_EQ(std::vector<float>(a.color, a.color + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(a.secondaryColor, a.secondaryColor + 4), (std::vector<float>{0, 0, 1, 0.5f}));
  EXPECT_EQ(a.texCoord[0], 0.25f);
  EXPECT_EQ(a.w, 0.0f);
  EXPECT_EQ(std::vector<float>(b.secondaryColor, b.secondaryColor + 4), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(QuickDrawTest, RasterTransformStackHoldsOneToTwentyMatrices) {
  QuickDraw drawer(QuickDraw::Screen);
  clearLastLogError();
  // The stack starts with one matrix, and popping it is refused with a logged error, so there is
  // always a top to transform.
  drawer.popTransform();
  EXPECT_STREQ(getLastLogError(), "QuickDraw stack underflow!\n");
  EXPECT_EQ(drawer.transformStack.size(), 1u);
  drawer.translate(3.0f, 4.0f);
  // Clears the underflow message, which would otherwise still be the last error after the pushes.
  clearLastLogError();
  for (int i = 0; i < 19; ++i) drawer.pushTransform();
  EXPECT_STREQ(getLastLogError(), "") << "nineteen pushes fit";
  drawer.scale(2.0f, 0.5f);
  drawer.pushTransform();
  EXPECT_STREQ(getLastLogError(), "QuickDraw stack overflow!\n");
  ASSERT_EQ(drawer.transformStack.size(), 20u);
  // Each push copies the top, so the translation made at the bottom is still there after nineteen
  // of them. The refused push leaves the scaled matrix on top.
  const matrix& top = drawer.topTransform();
  EXPECT_EQ(top[0], 2.0f);
  EXPECT_EQ(top[5], 0.5f);
  EXPECT_EQ(top[12], 3.0f);
  EXPECT_EQ(top[13], 4.0f);
  // translate moves along the scaled axes.
  drawer.translate(1.0f, 1.0f);
  // 3 + 1 * 2 = 5 along x and 4 + 1 * 0.5 = 4.5 along y.
  EXPECT_EQ(drawer.topTransform()[12], 5.0f);
  EXPECT_EQ(drawer.topTransform()[13], 4.5f);
}

TEST_F(QuickDrawTest, ColourPresets) {
  QuickDraw drawer(QuickDraw::Screen);
  drawer.setColor(0.1f, 0.2f, 0.3f, 0.4f);
  // Preset 10 keeps the current colour whole: even the alpha stays 0.4 rather than the 0.5 passed
  // in.
  drawer.setColorPreset(10, 0.5f);
  EXPECT_EQ(std::vector<float>(drawer.color, drawer.color + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  drawer.setColorPreset(7, 0.5f);
  EXPECT_EQ(std::vector<float>(drawer.color, drawer.color + 4), (std::vector<float>{1.0f, 0.2f, 0.5f, 0.5f}));
  EXPECT_EQ(std::vector<float>(drawer.secondaryColor, drawer.secondaryColor + 4),
            (std::vector<float>{0.5f, 0.2f, 0.3f, 0.5f}));
  // Indices outside the presets, on either side, fall back to black with the alpha passed in.
  for (int index : {12, -1}) {
    drawer.setColorPreset(index, 0.5f);
    EXPECT_EQ(std::vector<float>(drawer.color, drawer.color + 4), (std::vector<float>{0, 0, 0, 0.5f}));
    EXPECT_EQ(std::vector<float>(drawer.secondaryColor, drawer.secondaryColor + 4),
              (std::vector<float>{0, 0, 0, 0.5f}));
  }
}

TEST_F(QuickDrawTest, FilledCircleFanClosesOnItsFirstRimVertex) {
  QuickDraw drawer(QuickDraw::Screen);
  drawer.drawCircle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 64, true);
  ASSERT_EQ(drawer.vertices.size(), 66u) << "centre, 64 rim vertices and the closing repeat";
  const QuickDrawVertex& first = drawer.vertices[1];
  const QuickDrawVertex& last = drawer.vertices[65];
  EXPECT_NEAR(first.position[0], last.position[0], 1e-4f);
  EXPECT_NEAR(first.position[1], last.position[1], 1e-4f);
  // drawCircle begins its own batch, so the 66 vertices of the fan are gone. The two rim vertices
  // make a loop of two, which has no closing segment and so yields a single line.
  drawer.drawCircle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, false);
  EXPECT_EQ(drawer.primitiveMode, QuickDraw::LineLoop);
  EXPECT_EQ(drawer.buildDrawList().vertices.size(), 2u) << "one segment asked for is raised to two";
}

TEST(LineVertexList, SegmentsAreTwoTrianglesWithMirroredOffsets) {
  LineVertexList list;
  LineVertex a, b;
  a.offset = 0.25f;
  b.offset = 0.5f;
  b.position[0] = 1.0f;
  list.addSegment(a, b);
  ASSERT_EQ(list.vertices.size(), 6u);
  // Columns are the two texture coordinates and the offset. The first coordinate is 0 at a and 1
  // at b; the second is 1 on the side with the positive offset and 0 on the mirrored side. The
  // triangles share the diagonal from a's positive side to b's negative side.
  const float expected[6][3] = {{0, 1, 0.25f}, {0, 0, -0.25f}, {1, 0, -0.5f}, {0, 1, 0.25f}, {1, 0, -0.5f}, {1, 1, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(list.vertices[i].texCoord[0], expected[i][0]) << i;
    EXPECT_EQ(list.vertices[i].texCoord[1], expected[i][1]) << i;
    EXPECT_EQ(list.vertices[i].offset, expected[i][2]) << i;
  }
  EXPECT_EQ(a.texCoord[1], 1.0f) << "the caller's records get their coordinates";

  list.reset();
  ASSERT_EQ(list.vertices.size(), LineRender::kResetVertexCount);
  EXPECT_TRUE(list.changed);
  // Reset leaves room for 256 segments of six vertices, 1536 in all, so slot 255 is the last and
  // ends at vertex 255 * 6 + 5 = 1535.
  EXPECT_TRUE(list.setSegment(255, a, b));
  EXPECT_EQ(list.vertices[255 * 6 + 5].position[0], 1.0f);
  EXPECT_FALSE(list.setSegment(256, a, b)) << "slot past the list";
}

TEST_F(QuickDrawTest, UpdateMeshRewritesOnlyMeshesOfTheSameVertexCount) {
  LineRender lines;
  LineVertexList list;
  LineVertex a, b;
  list.addSegment(a, b);
  SmartReference<LineRender::Mesh> mesh = lines.createMesh(list, nullptr, false);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertexCount, 6u);
  EXPECT_TRUE(mesh->texture) << "the white texture stands in for none";
  const cpr::VertexLayoutDesc& layout = mesh->vertexLayout.getDesc();
  // Byte offsets of the attributes within a vertex of ten floats, the same stride the buffer is
  // read back with below.
  const int offsets[5] = {0, 12, 24, 28, 32};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(layout.attribs[i].offset, offsets[i]);

  b.position[1] = 2.0f;
  list.setSegment(0, a, b);
  EXPECT_TRUE(lines.updateMesh(*mesh, list));
  const float* read = static_cast<const float*>(mesh->vertexBuffer.map(cpr::BUFFER_MAP_READ));
  ASSERT_NE(read, nullptr);
  // Float 51 is the y of vertex 5, the last corner of the second triangle.
  EXPECT_EQ(read[5 * 10 + 1], 2.0f) << "vertex 5 is b";
  mesh->vertexBuffer.unmap();

  list.reset();
  // The count before the call is the index of the next entry, so the warning can be fetched by it.
  const uint32_t before = logEntryCount();
  EXPECT_FALSE(lines.updateMesh(*mesh, list));
  LogEntry entry;
  ASSERT_TRUE(getLogEntry(before, entry));
  EXPECT_EQ(entry.text, "LineRender::updateMesh src/dst mismatch 1536 != 6\n");
  EXPECT_EQ(entry.level, LOG_WARNING);
}

}  // namespace
