// XForm: composition, decomposition and its scene-file fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/memorystream.h"
#include "core/serializer.h"
#include "scene/xform.h"

namespace {

using orvo::matrix;
using orvo::Serializer;
using orvo::Vector3;
using orvo::XForm;

void expectNear(const Vector3& p_got, const Vector3& p_want, const char* p_what) {
  EXPECT_NEAR(p_got.x, p_want.x, 1e-5f) << p_what;
  EXPECT_NEAR(p_got.y, p_want.y, 1e-5f) << p_what;
  EXPECT_NEAR(p_got.z, p_want.z, 1e-5f) << p_what;
}

TEST(XForm, ComposesPivotScaleThenRotationsZXY) {
  XForm identity;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(identity.getMatrix().m[i], matrix::identity().m[i]);

  struct Case {
    Vector3 pivot, scale, rotation, point, mapped;
  };
  const Case cases[] = {
      {{1, 0, 0}, {2, 2, 2}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}},   // the pivot stays on the translation
      {{1, 0, 0}, {2, 2, 2}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}},
      {{0, 0, 0}, {1, 1, 1}, {0, 0, 90}, {1, 0, 0}, {0, 1, 0}},  // Z alone
      {{0, 0, 0}, {1, 1, 1}, {90, 0, 90}, {1, 0, 0}, {0, 0, 1}},  // Z first, then X
      {{0, 0, 0}, {1, 1, 1}, {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},  // Y
  };
  for (const Case& c : cases) {
    XForm x;
    x.pivot[0] = c.pivot.x, x.pivot[1] = c.pivot.y, x.pivot[2] = c.pivot.z;
    x.scale[0] = c.scale.x, x.scale[1] = c.scale.y, x.scale[2] = c.scale.z;
    x.rotation[0] = c.rotation.x, x.rotation[1] = c.rotation.y, x.rotation[2] = c.rotation.z;
    expectNear(orvo::transformPoint(x.getMatrix(), c.point), c.mapped, "mapped point");
  }
}

TEST(XForm, DecompositionGivesTheValuesBackNearThePreviousAngles) {
  XForm source;
  source.translation[0] = 3, source.translation[1] = -2, source.translation[2] = 7;
  source.rotation[0] = 10, source.rotation[1] = 20, source.rotation[2] = 30;
  source.scale[0] = 2, source.scale[1] = 0.5f, source.scale[2] = 1.5f;
  source.pivot[0] = 1;
  XForm target;
  target.pivot[0] = 1;
  target.setMatrix(source.getMatrix());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(target.translation[i], source.translation[i], 1e-4f);
    EXPECT_NEAR(target.rotation[i], source.rotation[i], 1e-3f);
    EXPECT_NEAR(target.scale[i], source.scale[i], 1e-5f);
  }

  // Across the 0/360 seam the angle continues from the previous one.
  XForm seam;
  seam.rotation[1] = 359.0f;
  XForm five;
  five.rotation[1] = 5.0f;
  seam.setFromMatrix(five.getMatrix());
  EXPECT_NEAR(seam.rotation[1], 365.0f, 1e-3f);

  // A scale within 2e-7 of the decomposed one is kept as it is.
  XForm close;
  close.scale[0] = 1.0000001f;
  close.setFromMatrix(matrix::identity());
  EXPECT_EQ(close.scale[0], 1.0000001f);
}

TEST(XForm, MirroringMatricesDecomposeIntoNegativeScales) {
  struct Case {
    Vector3 scale, rotation, previousScale, wantSigns;
  };
  const Case cases[] = {
      {{-1, 2, 1}, {0, 0, 28.6f}, {1, 1, 1}, {-1, -1, -1}},  // one axis mirrored, nothing known before
      {{-1, 2, 1}, {17, 0, 28.6f}, {-1, 1, 1}, {-1, 1, 1}},  // the axis that was negative stays so
      {{1, -3, 1}, {40, -70, 5}, {1, -1, 1}, {1, -1, 1}},
      {{-2, -2, -2}, {90, 28.65f, 0}, {1, 1, 1}, {-1, -1, -1}},
      {{1, 1, -0.5f}, {0, 0, 0}, {-1, -1, 1}, {-1, -1, -1}},  // an even count before: all three
  };
  for (const Case& c : cases) {
    XForm source;
    source.translation[0] = 3, source.translation[1] = -2, source.translation[2] = 7;
    source.scale[0] = c.scale.x, source.scale[1] = c.scale.y, source.scale[2] = c.scale.z;
    source.rotation[0] = c.rotation.x, source.rotation[1] = c.rotation.y, source.rotation[2] = c.rotation.z;
    const matrix want = source.getMatrix();
    XForm target;
    target.scale[0] = c.previousScale.x, target.scale[1] = c.previousScale.y, target.scale[2] = c.previousScale.z;
    target.setMatrix(want);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(target.getMatrix().m[i], want.m[i], 2e-5f) << i;
    const float signs[3] = {c.wantSigns.x, c.wantSigns.y, c.wantSigns.z};
    const float magnitudes[3] = {c.scale.x, c.scale.y, c.scale.z};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(target.scale[i], signs[i] * std::fabs(magnitudes[i]), 1e-5f) << i;
  }
}

TEST(XForm, AxesScaledToZeroKeepTheTurnTheOthersShow) {
  // A matrix whose scale collapses one or two axes decomposes into the same scale and the
  // rotation it was built with, when the axes left show that rotation whole.
  struct Case {
    Vector3 scale, rotation;
  };
  const Case cases[] = {
      {{0, 1, 1}, {0, 0, 90}},
      {{0, 2, 1}, {30, -40, 75}},
      {{1, 0, 1}, {12, 50, -20}},
      {{1, 1, 0}, {-35, 20, 10}},
  };
  for (const Case& c : cases) {
    XForm source;
    source.translation[0] = 1, source.translation[1] = 2, source.translation[2] = 3;
    source.scale[0] = c.scale.x, source.scale[1] = c.scale.y, source.scale[2] = c.scale.z;
    source.rotation[0] = c.rotation.x, source.rotation[1] = c.rotation.y, source.rotation[2] = c.rotation.z;
    XForm target;
    target.setMatrix(source.getMatrix());
    const float want[3] = {c.rotation.x, c.rotation.y, c.rotation.z};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(target.rotation[i], want[i], 1e-3f) << "rotation " << i;
    expectNear({target.scale[0], target.scale[1], target.scale[2]}, c.scale, "scale");
    expectNear({target.translation[0], target.translation[1], target.translation[2]}, {1, 2, 3}, "translation");
  }
}

// Writes one block holding the given float fields and reads it back into an XForm.
XForm readFields(const std::vector<std::pair<const char*, std::vector<float>>>& p_fields) {
  orvo::MemoryWriteStream out(1024, 1024);
  Serializer writer(&out);
  {
    Serializer::WriteBlock block("SObject", writer);
    for (const auto& field : p_fields) block.addFloats(field.first, field.second.data(), uint32_t(field.second.size()));
    EXPECT_TRUE(block.finish());
  }
  orvo::MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  Serializer::ReadBlock block("SObject", reader);
  XForm x;
  x.read(block);
  return x;
}

TEST(XForm, ReadsCurrentAndOlderFields) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  XForm values = readFields({{"xformT", {1, 2, 3}}, {"xformR", {nan, 90, 0}}, {"xformS", {1, nan, 1}}});
  EXPECT_EQ(values.rotation[0], 0.0f);
  EXPECT_EQ(values.scale[1], 1.0f);
  EXPECT_NEAR(values.getMatrix().m[13], 2.0f, 1e-6f);

  // Infinities are taken as NaN is, and a pivot that is no finite number keeps the one it would
  // replace: either would make the matrix, and every world matrix below it, NaN.
  const float inf = std::numeric_limits<float>::infinity();
  XForm infinite = readFields({{"xformT", {inf, 2, 3}}, {"xformR", {0, -inf, 0}}, {"xformS", {1, 1, inf}},
                               {"xformP", {nan, inf, 0.5f}}});
  EXPECT_EQ(infinite.translation[0], 0.0f);
  EXPECT_EQ(infinite.rotation[1], 0.0f);
  EXPECT_EQ(infinite.scale[2], 1.0f);
  EXPECT_EQ(infinite.pivot[0], 0.0f);
  EXPECT_EQ(infinite.pivot[1], 0.0f);
  EXPECT_EQ(infinite.pivot[2], 0.5f);
  for (float v : infinite.getMatrix().m) EXPECT_TRUE(std::isfinite(v));

  // Older data: only the matrix, kept exactly (here with a shear no values can express).
  const std::vector<float> sheared = {1, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
  XForm old = readFields({{"xform", sheared}});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(old.builtMatrix().m[i], sheared[size_t(i)]);
  EXPECT_NEAR(old.translation[0], 4.0f, 1e-6f);

  // A non-finite stored matrix is not adopted.
  std::vector<float> broken = sheared;
  broken[5] = std::numeric_limits<float>::infinity();
  XForm guarded = readFields({{"xform", broken}});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(guarded.builtMatrix().m[i], matrix::identity().m[i]);
}

TEST(XForm, WritesTheMatrixOfTheCurrentValues) {
  XForm x;
  x.getMatrix();
  x.translation[0] = 9.0f;  // written directly, as animation does
  orvo::MemoryWriteStream out(1024, 1024);
  Serializer writer(&out);
  {
    Serializer::WriteBlock block("SObject", writer);
    x.write(block);
    ASSERT_TRUE(block.finish());
  }
  orvo::MemoryReadStream in(out.data(), out.size());
  Serializer reader(&in);
  Serializer::ReadBlock block("SObject", reader);
  float stored[16] = {};
  ASSERT_TRUE(block.readBlockFloat("xform", stored, 16));
  EXPECT_EQ(stored[12], 9.0f);
}

}  // namespace
