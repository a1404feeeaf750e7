// The projector's transforms: composition order, the decomposition back to stored angles in
// [0, 360) with its gimbal branch, the UV transform, and sound reads of non-finite numbers.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <cmath>
#include <limits>
#include <random>

#include "material/projector.h"

using namespace orvo;

namespace {

Vector3 apply(const matrix& p_m, float p_x, float p_y, float p_z) {
  return {p_m[0] * p_x + p_m[4] * p_y + p_m[8] * p_z + p_m[12], p_m[1] * p_x + p_m[5] * p_y + p_m[9] * p_z + p_m[13],
          p_m[2] * p_x + p_m[6] * p_y + p_m[10] * p_z + p_m[14]};
}

void expectMatrixNear(const matrix& p_a, const matrix& p_b, float p_tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p_a[i], p_b[i], p_tolerance) << "element " << i;
}

JSONNode parse(const char* p_text) {
  cJSON* root = cJSON_Parse(p_text);
  return JSONNode(makeReference<JSONRef>(root), root);
}

TEST(ProjectorTransforms, CompositionAndDecomposition) {
  Projector p;
  expectMatrixNear(p.getTransform(), matrix::identity(), 0);
  expectMatrixNear(p.getUVTransform(), matrix::identity(), 0);

  p.translation[0] = 1, p.translation[1] = 2, p.translation[2] = 3;
  p.rotation[1] = 90;
  p.scale[0] = p.scale[1] = p.scale[2] = 2;
  const Vector3 q = apply(p.getTransform(), 1, 0, 0);
  EXPECT_NEAR(q.x, 1, 1e-5);
  EXPECT_NEAR(q.y, 2, 1e-5);
  EXPECT_NEAR(q.z, 1, 1e-5);
  Projector back;
  back.setTransform(p.getTransform());
  EXPECT_NEAR(back.rotation[1], 90, 1e-3);
  EXPECT_NEAR(back.scale[2], 2, 1e-5);
  EXPECT_EQ(back.translation[2], 3);

  // Negative angles come back in [0, 360); the order is T Ry Rx Rz S on random records.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(0.0f, 360.0f), size(0.2f, 5.0f);
  for (int n = 0; n < 50; ++n) {
    Projector r;
    r.rotation[0] = angle(rng) * 0.5f - 90.0f + 0.5f;  // x kept inside (-90, 90): one decomposition
    if (r.rotation[0] < 0) r.rotation[0] += 360.0f;
    r.rotation[1] = angle(rng);
    r.rotation[2] = angle(rng);
    for (int i = 0; i < 3; ++i) r.scale[i] = size(rng);
    Projector s;
    s.setTransform(r.getTransform());
    for (int i = 0; i < 3; ++i) {
      const float d = std::fmod(std::fabs(s.rotation[i] - r.rotation[i]), 360.0f);
      EXPECT_LT(std::min(d, 360.0f - d), 1e-3f) << n << " axis " << i;
      EXPECT_NEAR(s.scale[i], r.scale[i], 1e-4);
      EXPECT_GE(s.rotation[i], 0.0f);
      EXPECT_LT(s.rotation[i], 360.0f);
    }
    expectMatrixNear(s.getTransform(), r.getTransform(), 1e-4f);
  }

  Projector minus;
  minus.rotation[1] = -90;
  Projector got;
  got.setTransform(minus.getTransform());
  EXPECT_NEAR(got.rotation[1], 270, 1e-3);

  // Gimbal branch: element 9 exactly -1 is 90 degrees about X.
  matrix m = matrix::identity();
  m[5] = 0, m[6] = 1, m[9] = -1, m[10] = 0;
  got.setTransform(m);
  EXPECT_EQ(got.rotation[2], 0.0f);
  EXPECT_NEAR(got.rotation[0], 90, 1e-3);
}

TEST(ProjectorTransforms, UVTransformAndEdits) {
  Projector p;
  p.UVScale[0] = 2;
  p.UVOffset[0] = 0.25f;
  const Vector3 q = apply(p.getUVTransform(), 0, 0, 0);
  EXPECT_NEAR(q.x, 0.5f, 1e-6);
  EXPECT_NEAR(q.y, 0.0f, 1e-6);

  // A quarter turn about the centre: (1, 0.5) goes to (0.5, 1); the inverse rotation undoes it.
  Projector r;
  r.UVRotation = 90;
  const Vector3 t = apply(r.getUVTransform(), 1, 0.5f, 0);
  EXPECT_NEAR(t.x, 0.5f, 1e-6);
  EXPECT_NEAR(t.y, 1.0f, 1e-6);
  const Vector3 u = apply(r.getUVRotationInverse(), 0, 1, 0);
  EXPECT_NEAR(u.x, 1.0f, 1e-6);
  EXPECT_NEAR(u.y, 0.0f, 1e-6);

  p.translation[0] = 1, p.translation[1] = -2;
  EXPECT_EQ(p.scaleTranslation(3), 3.0f);
  EXPECT_EQ(p.translation[1], -6.0f);
  p.offsetUV(0.5f, -1);
  EXPECT_EQ(p.UVOffset[0], 0.75f);
  EXPECT_EQ(p.UVOffset[1], -1.0f);
}

// Tilings typed far apart give no finite V : U ratio: the aspect keeps its last value and a
// linked edit stops the other component at the largest float, so no tiling turns infinite.
TEST(ProjectorTransforms, TilingEditsStayFinite) {
  Projector p;
  p.linkScale = false;
  p.UVScale[0] = 2, p.UVScale[1] = 4;
  p.editTilingU(2);
  ASSERT_FLOAT_EQ(p.uvAspect, 2.0f);
  p.editTilingV(1e38f);
  EXPECT_FLOAT_EQ(p.uvAspect, 5e37f);
  p.editTilingU(0);
  EXPECT_FLOAT_EQ(p.uvAspect, 5e37f) << "1e38 / 0.001 is past the float range";
  p.linkScale = true;
  p.editTilingU(1);
  EXPECT_FLOAT_EQ(p.UVScale[1], 5e37f);
  p.editTilingU(100);
  EXPECT_EQ(p.UVScale[1], std::numeric_limits<float>::max());
  p.editTilingV(2);
  EXPECT_TRUE(std::isfinite(p.UVScale[0]) && p.UVScale[0] > 0.0f) << p.UVScale[0];
}

TEST(ProjectorTransforms, NonFiniteJSONNumbersKeepTheField) {
  Projector p;
  p.triplanarFade = 0.25f;
  ASSERT_TRUE(p.fromJSON(parse(R"({"triplanarFade": 1e999, "scale": {"x": -1e999, "y": 3}, "UVScale": {"x": 2, "y": 4}})")));
  EXPECT_EQ(p.triplanarFade, 0.25f);
  EXPECT_EQ(p.scale[0], 1.0f);
  EXPECT_EQ(p.scale[1], 3.0f);
  EXPECT_FLOAT_EQ(p.uvAspect, 2.0f);  // a linked tiling keeps its ratio when read from JSON
}

}  // namespace
