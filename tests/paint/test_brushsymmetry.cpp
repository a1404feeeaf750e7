// The symmetry copies of a stroke, the axis and pivot of attachments, and the stencil matrix
// and shader values without a texture.
#include <gtest/gtest.h>

#include <cmath>

#include "paint/brushstencilsettings.h"
#include "paint/brushsymmetrysettings.h"

using namespace orvo;

namespace {

Vector3 apply(const matrix& p_m, float p_x, float p_y, float p_z) {
  return {p_m.m[0] * p_x + p_m.m[4] * p_y + p_m.m[8] * p_z + p_m.m[12],
          p_m.m[1] * p_x + p_m.m[5] * p_y + p_m.m[9] * p_z + p_m.m[13],
          p_m.m[2] * p_x + p_m.m[6] * p_y + p_m.m[10] * p_z + p_m.m[14]};
}

void expectNear(const Vector3& p_v, float p_x, float p_y, float p_z) {
  EXPECT_NEAR(p_v.x, p_x, 1e-4f);
  EXPECT_NEAR(p_v.y, p_y, 1e-4f);
  EXPECT_NEAR(p_v.z, p_z, 1e-4f);
}

}  // namespace

TEST(BrushSymmetry, MirrorAndRadialCopies) {
  BrushSymmetrySettings s;
  EXPECT_EQ(s.copyCount(), 1);
  s.enabled = 1;
  EXPECT_EQ(s.copyCount(), 2);
  expectNear(apply(s.copyTransform(1), 1, 2, 3), -1, 2, 3);
  expectNear(apply(s.copyTransform(0), 1, 2, 3), 1, 2, 3);
  s.mirrorAxis = AXIS_Z;
  expectNear(apply(s.copyTransform(1), 1, 2, 3), 1, 2, -3);

  s.mode = SYMMETRY_RADIAL;
  s.count = 4;
  s.radialAxis = AXIS_Y;
  EXPECT_EQ(s.copyCount(), 4);
  expectNear(apply(s.copyTransform(2), 1, 5, 2), -1, 5, -2);  // 180 degrees about world Y
  // The default custom radial plane is the identity turned 90 degrees about Z: its axis is Y.
  s.radialAxis = AXIS_CUSTOM;
  const Vector3 axis = s.axis();
  EXPECT_NEAR(std::fabs(axis.y), 1.0f, 1e-5f);
  s.count = 1;
  EXPECT_EQ(s.copyCount(), 1);
  expectNear(apply(s.copyTransform(1), 1, 5, 2), 1, 5, 2);
}

TEST(BrushSymmetry, CustomPlaneFollowsItsAttachment) {
  BrushSymmetrySettings s;
  s.enabled = 1;
  s.mirrorAxis = AXIS_CUSTOM;
  s.attachment = ATTACH_OBJECT;
  s.objectId = 42;
  s.mirrorPlane.translation[0] = 1.0f;
  matrix world = matrix::identity();
  translateMatrix(world, 10.0f, 0.0f, 0.0f);
  symmetryAttachmentSource().objectWorldTransform = [world](uint64_t p_id, matrix& r_world) {
    if (p_id != 42) return false;
    r_world = world;
    return true;
  };
  float pivot[4];
  s.pivot(pivot);
  EXPECT_FLOAT_EQ(pivot[0], 11.0f);
  EXPECT_FLOAT_EQ(pivot[3], 1.0f);
  // Mirrored across x = 11.
  expectNear(apply(s.copyTransform(1), 12, 1, 1), 10, 1, 1);
  // A preset ignores the attachment; an unknown object falls back to the identity.
  s.mirrorAxis = AXIS_X;
  s.pivot(pivot);
  EXPECT_EQ(pivot[0], 0.0f);
  s.mirrorAxis = AXIS_CUSTOM;
  s.objectId = 7;
  s.pivot(pivot);
  EXPECT_FLOAT_EQ(pivot[0], 1.0f);
  symmetryAttachmentSource().objectWorldTransform = Function<bool(uint64_t, matrix&)>();
}

// An object scaled twice as long in x and moved, with a custom plane turned 45 degrees about Z in
// its own space: a copy of a point on the object lands on the object's symmetric point, the
// mirror's axis is the normal of the plane the object's plane became, and a radial copy turns
// about the object's own axis.
TEST(BrushSymmetry, UnevenlyScaledObjectKeepsItsSymmetry) {
  matrix world = matrix::identity();
  translateMatrix(world, 3.0f, 1.0f, 0.0f);
  world.m[0] = 2.0f;
  symmetryAttachmentSource().objectWorldTransform = [world](uint64_t p_id, matrix& r_world) {
    if (p_id != 42) return false;
    r_world = world;
    return true;
  };
  BrushSymmetrySettings s;
  s.enabled = 1;
  s.mirrorAxis = AXIS_CUSTOM;
  s.attachment = ATTACH_OBJECT;
  s.objectId = 42;
  s.mirrorPlane.rotation[2] = 45.0f;
  s.mirrorPlane.getMatrix();
  // In the object the plane through the origin with normal (1, 1, 0) / sqrt 2 takes (1, 0, 0.5)
  // to (0, -1, 0.5); the world sees (2, 0, 0.5) + (3, 1, 0) and (0, -1, 0.5) + (3, 1, 0).
  expectNear(apply(s.copyTransform(1), 5, 1, 0.5f), 3, 0, 0.5f);
  expectNear(apply(s.copyTransform(1), 3, 0, 0.5f), 5, 1, 0.5f);
  // The object's plane holds (1, -1, 0) and (0, 0, 1): in the world (2, -1, 0) and (0, 0, 1).
  const Vector3 a = s.axis();
  EXPECT_NEAR(a.x * 2.0f - a.y, 0.0f, 1e-5f);
  EXPECT_NEAR(a.z, 0.0f, 1e-5f);
  EXPECT_NEAR(a.x * a.x + a.y * a.y, 1.0f, 1e-5f);
  // Radial, four copies about the object's z axis: (1, 0, 0) turns to (0, 1, 0).
  s.mode = SYMMETRY_RADIAL;
  s.radialAxis = AXIS_CUSTOM;
  s.count = 4;
  s.radialPlane.rotation[0] = s.radialPlane.rotation[1] = 0.0f;
  s.radialPlane.rotation[2] = 0.0f;
  s.radialPlane.rotation[1] = -90.0f;
  s.radialPlane.getMatrix();
  const Vector3 turned = apply(s.copyTransform(1), 5, 1, 0);
  const Vector3 back = apply(s.copyTransform(3), 5, 1, 0);
  EXPECT_NEAR(std::fabs(turned.x - 3.0f) + std::fabs(back.x - 3.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(turned.y - 1.0f), 1.0f, 1e-4f);
  EXPECT_NEAR(turned.y + back.y, 2.0f, 1e-4f);
  symmetryAttachmentSource().objectWorldTransform = Function<bool(uint64_t, matrix&)>();
}

TEST(BrushStencil, MatrixAndPaddingWithoutTexture) {
  BrushStencilSettings s;
  const matrix identity = s.textureMatrix(1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(identity.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
  s.enabled = 1;
  s.blur = 1.0f;
  s.repeat = 0;
  EXPECT_EQ(s.aspect(), 1.0f);
  EXPECT_EQ(s.paddingPixels(), 0);
  float scale[2];
  s.paddingScale(scale);
  EXPECT_EQ(scale[0], 1.0f);
  EXPECT_EQ(scale[1], 1.0f);
  // What the paint shaders get: a disabled stencil wraps and keeps its padding scale at 1.
  s.enabled = false;
  s.repeat = false;
  s.invert = true;
  const StencilShaderValues bound = s.shaderValues(1.0f);
  EXPECT_EQ(bound.wrap, 1);
  EXPECT_EQ(bound.padding[0], 1.0f);
  EXPECT_EQ(bound.padding[1], 1.0f);
  EXPECT_EQ(bound.invert, 1.0f);
  s.enabled = true;
  EXPECT_EQ(s.shaderValues(1.0f).wrap, 0);
  // Offsets, rotation and scale: the view point of the stencil's centre maps to the origin.
  s.offsetX = 0.25f;
  s.offsetY = -0.5f;
  s.rotation = 30.0f;
  s.scaleU = 2.0f;
  const matrix m = s.textureMatrix(2.0f);
  expectNear(apply(m, 0.25f, -1.0f, 0.0f), 0, 0, 0);
}
