// GUI quads: rectangles and texture coordinates, moving and sizing, centring, aspect fit,
// clamping, clipping with texture coordinates, and rectangle intersection.
#include <gtest/gtest.h>

#include "gui/guiquad.h"

using orvo::GUIQuad;
using orvo::GUIRect;

namespace {

// Takes edges, not a size, in the order left, bottom, right, top with y pointing up: rect(10, 20,
// 30, 60) is 20 wide and 40 high.
GUIQuad rect(float p_x0, float p_y0, float p_x1, float p_y1) {
  GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

void expectEdges(const GUIQuad& p_q, float p_l, float p_b, float p_r, float p_t) {
  EXPECT_FLOAT_EQ(p_q.left(), p_l);
  EXPECT_FLOAT_EQ(p_q.bottom(), p_b);
  EXPECT_FLOAT_EQ(p_q.right(), p_r);
  EXPECT_FLOAT_EQ(p_q.top(), p_t);
}

TEST(GUIQuad, RectangleVertexOrderUvAndColours) {
  GUIQuad q = rect(10, 20, 30, 60);
  // Each row is x, y, u, v. The vertices run top left, bottom left, bottom right, top right, and v
  // is 1 at the top edge. Floats 4 to 7 hold the colour, which starts as all ones.
  const float expected[4][4] = {{10, 60, 0, 1}, {10, 20, 0, 0}, {30, 20, 1, 0}, {30, 60, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(q.v[i][c], expected[i][c]) << i << "," << c;
    for (int c = 4; c < 8; ++c) EXPECT_FLOAT_EQ(q.v[i][c], 1.0f);
  }
  // The last four arguments are a start and an extent, not two corners: the top right gets u =
  // 0.25 + 0.25 and v = 0.5 + 0.5.
  q.setRectUV(0, 0, 10, 10, 0.25f, 0.5f, 0.25f, 0.5f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::TOP_RIGHT][2], 0.5f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::TOP_RIGHT][3], 1.0f);
  // On this 10 by 10 quad the texture repeats twice across and five times down. v is 0 at the top
  // and falls to -5 at the bottom, so the first tile starts at the top edge.
  q.setTiledUV(5, 2);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::BOTTOM_RIGHT][2], 2.0f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::BOTTOM_RIGHT][3], -5.0f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::TOP_LEFT][3], 0.0f);
  q.setVertexColour(2, 0.1f, 0.2f, 0.3f, 0.4f);
  GUIQuad other;
  other.copyColours(q);
  EXPECT_FLOAT_EQ(other.v[2][7], 0.4f);
  EXPECT_FLOAT_EQ(other.v[1][7], 1.0f);
}

TEST(GUIQuad, MovingSizingAndCentring) {
  GUIQuad q = rect(10, 20, 30, 60);
  q.moveTo(0, 0);
  expectEdges(q, 0, 0, 20, 40);
  q.setX(5);
  q.setY(-5);
  expectEdges(q, 5, -5, 25, 35);
  q.setWidth(10);
  q.setHeight(10);
  expectEdges(q, 5, -5, 15, 5);
  // The left bottom corner stays put: 10 x 10 at (5, -5) becomes 20 x 30, so right and top both
  // land on 25.
  q.scale(2, 3);
  expectEdges(q, 5, -5, 25, 25);
  q.inflate(-5);
  expectEdges(q, 10, 0, 20, 20);
  // The quad is 10 x 20 by now and the bounds 25 x 31. The halves of what is left over, 7.5 and
  // 5.5, are rounded down to 7 and 5 to keep whole pixels.
  q.centreIn(rect(100, 100, 125, 131));
  expectEdges(q, 107, 105, 117, 125);
  q.centreInSize(rect(100, 100, 125, 131));
  expectEdges(q, 7, 5, 17, 25);
  // Edges count as inside, here the left and top ones at once. containsLocal measures from the
  // quad's own corner, so (10, 20) is its far corner.
  EXPECT_TRUE(q.contains(7, 25));
  EXPECT_FALSE(q.contains(6.9f, 10));
  EXPECT_TRUE(q.containsLocal(10, 20));
  EXPECT_FLOAT_EQ(q.centreX(), 12.0f);
}

TEST(GUIQuad, AspectFitAndClamping) {
  GUIQuad q = rect(0, 0, 200, 100);
  q.fitAspect(rect(0, 0, 100, 100));
  expectEdges(q, 0, 25, 100, 75);
  q = rect(0, 0, 50, 100);
  q.fitAspect(rect(0, 0, 100, 100));
  expectEdges(q, 25, 0, 75, 100);
  q = rect(0, 0, 0, 100);
  q.fitAspect(rect(0, 0, 100, 100));
  expectEdges(q, 0, 0, 0, 100);  // an empty quad is left alone

  GUIQuad popup = rect(90, 90, 130, 110);
  popup.clampInto(rect(500, 500, 600, 600), 4);  // only the bounds' size counts
  expectEdges(popup, 56, 76, 96, 96);
  GUIQuad large = rect(10, 10, 300, 30);
  large.clampInto(rect(0, 0, 100, 100), 4);
  EXPECT_FLOAT_EQ(large.left(), 4.0f) << "too wide: kept at the left margin";
}

TEST(GUIQuad, ClipMovesEdgesAndTheirTextureCoordinates) {
  GUIQuad q = rect(0, 0, 100, 50);
  // u and v move with the cut edges so that the picture is cropped, not squeezed: 25 / 100 = 0.25
  // on the left, 10 / 50 = 0.2 below and 40 / 50 = 0.8 above. The right edge already lies inside,
  // so its u stays 1.
  q.clipTo(rect(25, 10, 200, 40));
  expectEdges(q, 25, 10, 100, 40);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::BOTTOM_LEFT][2], 0.25f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::BOTTOM_LEFT][3], 0.2f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::TOP_RIGHT][2], 1.0f);
  EXPECT_FLOAT_EQ(q.v[GUIQuad::TOP_RIGHT][3], 0.8f);
  GUIQuad outside = rect(0, 0, 10, 10);
  outside.clipTo(rect(20, 20, 30, 30));
  expectEdges(outside, 0, 0, 1, 1);
}

TEST(GUIRect, IntersectionClampsToEmpty) {
  GUIRect a{10, 10, 100, 50};
  // Right and top ends are compared, not sizes: x runs from 50 to min(110, 150), giving 60, and y
  // from 10 to min(60, 30), giving 20.
  a.intersect({50, 0, 100, 30});
  EXPECT_EQ(a.x, 50u);
  EXPECT_EQ(a.y, 10u);
  EXPECT_EQ(a.width, 60u);
  EXPECT_EQ(a.height, 20u);
  GUIRect b{0, 0, 10, 10};
  b.intersect({20, 20, 5, 5});
  EXPECT_EQ(b.width, 0u);
  EXPECT_EQ(b.height, 0u);
}

}  // namespace
