// View reconstruction constants: the symmetric cases, and off-centre projections against the
// mapping they must invert (a texture coordinate of a projected view-space point gives back its
// x and y at unit distance, or directly for orthographic).
#include <gtest/gtest.h>

#include "render/viewreconstruction.h"

using namespace orvo;

namespace {

void expectRecon(const ViewReconstruction& r, float sx, float sy, float ox, float oy) {
  EXPECT_FLOAT_EQ(r.scaleX, sx);
  EXPECT_FLOAT_EQ(r.scaleY, sy);
  EXPECT_FLOAT_EQ(r.offsetX, ox);
  EXPECT_FLOAT_EQ(r.offsetY, oy);
}

TEST(ViewReconstruction, SymmetricCases) {
  float persp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -0.1f, 0};
  expectRecon(computeViewReconstructionPerspective(persp, true), -2, 2, 1, -1);
  expectRecon(computeViewReconstructionPerspective(persp, false), -2, -2, 1, 1);
  float ortho[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
  expectRecon(computeViewReconstructionOrthographic(ortho, true), 4, -4, -2, 2);
  expectRecon(computeViewReconstructionOrthographic(ortho, false), 4, 4, -2, -2);
}

// Row-vector convention: clip = (x, y, z, 1) * P. With the texture coordinate u = (ndc.x + 1) / 2
// and v = (1 - ndc.y) / 2 (F set) or (ndc.y + 1) / 2, the constants rebuild x and y.
TEST(ViewReconstruction, OffCentreProjectionsRebuildThePoint) {
  struct Case { float p00, p11, a, b; bool perspective; };
  const Case cases[] = {{1.3f, 2.1f, 0.2f, -0.35f, true}, {0.7f, 0.9f, -0.4f, 0.15f, true},
                        {0.25f, 0.4f, 0.3f, -0.2f, false}, {2.0f, 1.5f, -0.6f, 0.45f, false}};
  for (const Case& c : cases) {
    for (bool flip : {false, true}) {
      float p[16] = {c.p00, 0, 0, 0, 0, c.p11, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      if (c.perspective) { p[8] = c.a; p[9] = c.b; p[11] = -1; p[15] = 0; }
      else { p[12] = c.a; p[13] = c.b; }
      const ViewReconstruction r = c.perspective ? computeViewReconstructionPerspective(p, flip)
                                                 : computeViewReconstructionOrthographic(p, flip);
      const float x = 0.3f, y = -0.7f;
      const float z = c.perspective ? -2.5f : -5.0f;  // the view looks down -z
      const float cx = x * p[0] + z * p[8] + p[12];
      const float cy = y * p[5] + z * p[9] + p[13];
      const float w = c.perspective ? -z : 1.0f;
      const float u = (cx / w + 1) * 0.5f;
      const float v = flip ? (1 - cy / w) * 0.5f : (cy / w + 1) * 0.5f;
      // Perspective rebuilds the point divided by its view depth z; orthographic the point itself.
      const float ex = c.perspective ? x / z : x, ey = c.perspective ? y / z : y;
      SCOPED_TRACE(testing::Message() << "p00=" << c.p00 << " perspective=" << c.perspective << " flip=" << flip);
      EXPECT_NEAR(u * r.scaleX + r.offsetX, ex, 1e-5);
      EXPECT_NEAR(v * r.scaleY + r.offsetY, ey, 1e-5);
    }
  }
}

}  // namespace
