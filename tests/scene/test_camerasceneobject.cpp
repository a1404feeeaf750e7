// Cameras without a scene: angle tracking, navigation steps, framing, limits, picking and the
// stored form's size checks. Figures are worked out by hand beside each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "core/log.h"
#include "core/matrix.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "resource/resource.h"
#include "scene/camerasceneobject.h"
#include "scene/transformsceneobject.h"

namespace {

using namespace orvo;

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraSceneObject::useLimits = false;
    camera.addReference();
  }
  void TearDown() override { CameraSceneObject::useLimits = false; }
  // The aperture textures cameras load stay cached until released, before the device goes.
  static void TearDownTestSuite() { releaseAllResources(); }

  float position(int p_axis) { return camera.getLocalTransform().m[12 + p_axis]; }

  // Reads into r_camera a stored camera "C" whose camera block p_fill fills.
  static void readStored(const std::function<void(Serializer::WriteBlock&)>& p_fill, CameraSceneObject& r_camera) {
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, STREAM_SCENE_FILE);
    {
      Serializer::WriteBlock block("SObject", writer);
      block.addString("name", "C");
      ASSERT_TRUE(block.finish());
    }
    {
      Serializer::WriteBlock block("CamSO", writer);
      p_fill(block);
      ASSERT_TRUE(block.finish());
    }
    MemoryReadStream in(out.data(), int64_t(out.size()));
    Serializer reader(&in, STREAM_SCENE_FILE);
    r_camera.read(reader);
  }

  CameraSceneObject camera{nullptr};
};

TEST_F(Camera, OrbitStepsScaleWithTheLensOnlyInFreeLook) {
  const struct {
    bool orbit;
    float fov, amount, pitch;
  } cases[] = {{false, 55.0f, 10.0f, 10.0f}, {false, 27.5f, 10.0f, 5.0f}, {true, 27.5f, 10.0f, 10.0f},
               {false, 55.0f, 120.0f, 90.0f}, {true, 45.0f, -200.0f, -90.0f}};
  for (const auto& c : cases) {
    CameraSceneObject fresh(nullptr);
    fresh.addReference();
    fresh.orbitStyle = c.orbit;
    fresh.view.fieldOfView = c.fov;
    fresh.orbitPitch(c.amount);
    EXPECT_NEAR(fresh.orbitAngles[0], c.pitch, 1e-4f) << c.orbit << " " << c.fov << " " << c.amount;
    // The angles follow the transform they built.
    float stored[3];
    fresh.storedAngles(stored);
    EXPECT_NEAR(stored[0], c.pitch, 1e-3f);
  }
}

TEST_F(Camera, DollyNeverReachesANegativeDistance) {
  camera.setOrbitDistance(10.0f);
  camera.dolly(-30.0f);
  EXPECT_FLOAT_EQ(camera.orbitDistance, 1e-8f);
  camera.setOrbitDistance(-3.0f);
  EXPECT_EQ(camera.orbitDistance, 0.0f);

  // With the limits acting the distance stops at the minimum.
  CameraSceneObject::useLimits = true;
  camera.limits.limNear = true;
  camera.limits.limMinR = 4.0f;
  camera.setOrbitDistance(10.0f);
  camera.dolly(-19.0f);
  EXPECT_FLOAT_EQ(camera.orbitDistance, 4.0f);
}

TEST_F(Camera, FramingPerspectiveOrthographicEmptyAndNonFinite) {
  const float box[6] = {-1, -2, -3, 1, 2, 3};
  camera.view.fieldOfView = 60.0f;
  camera.frameBounds(box);
  const float s = std::sqrt(4.0f + 16.0f + 36.0f);
  EXPECT_NEAR(camera.orbitDistance, 0.5f * s / std::sin(30.0f * 0.017453292f), 1e-4f);
  EXPECT_NEAR(position(2), camera.orbitDistance, 1e-4f);

  // A field of view read as 0 or NaN frames as the view draws it, never from infinitely far.
  for (float typed : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
    CameraSceneObject held(nullptr);
    held.addReference();
    held.view.fieldOfView = typed;
    held.frameBounds(box);
    const float half = CameraView::heldFieldOfView(typed) * 0.5f * 0.017453292f;
    EXPECT_NEAR(held.orbitDistance / (0.5f * s / std::sin(half)), 1.0f, 1e-4f) << typed;
    EXPECT_TRUE(std::isfinite(held.getLocalTransform().m[14])) << typed;
  }

  // An empty box keeps a positive orbit distance.
  const float point[6] = {5, 0, 0, 5, 0, 0};
  camera.setOrbitDistance(3.0f);
  camera.frameBounds(point);
  EXPECT_FLOAT_EQ(camera.orbitDistance, 3.0f);
  EXPECT_NEAR(position(0), 5.0f, 1e-5f);
  EXPECT_NEAR(position(2), 3.0f, 1e-5f);

  // A box with a non-finite corner changes nothing.
  const matrix before = camera.getLocalTransform();
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const float broken[6] = {0, 0, 0, 1, bad, 1};
    camera.frameBounds(broken);
    EXPECT_FLOAT_EQ(camera.orbitDistance, 3.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera.getLocalTransform().m[i], before.m[i]);
  }

  camera.view.projection = PROJECTION_ORTHOGRAPHIC;
  const float cube[6] = {0, 0, 0, 0, 0, 8};
  camera.frameBounds(cube);
  EXPECT_FLOAT_EQ(camera.view.orthoHeight, 8.0f);
  EXPECT_FLOAT_EQ(camera.orbitDistance, 8.0f);
  // A frame half as wide as high holds the box across its width; a wide one as a square one.
  camera.frameBounds(cube, 0.5f);
  EXPECT_FLOAT_EQ(camera.view.orthoHeight, 16.0f);
  camera.frameBounds(cube, 2.0f);
  EXPECT_FLOAT_EQ(camera.view.orthoHeight, 8.0f);
  // A single point keeps the view's height and the orbit distance instead of a view 0 high.
  camera.frameBounds(point);
  EXPECT_FLOAT_EQ(camera.view.orthoHeight, 8.0f);
  EXPECT_FLOAT_EQ(camera.orbitDistance, 8.0f);
  EXPECT_NEAR(position(0), 5.0f, 1e-5f);
  camera.view.projection = PROJECTION_PERSPECTIVE;
  camera.frameBounds(cube, 0.5f);
  EXPECT_NEAR(camera.orbitDistance, 4.0f / std::sin(std::atan(std::tan(30.0f * 0.017453292f) * 0.5f)), 1e-3f);
}

// A zoom step on an orthographic height framed outside the zoom range (a huge or a tiny object)
// goes the step's way or not at all, instead of jumping to the range's end.
TEST_F(Camera, OrthographicZoomStepsOutsideTheRangeOnlyMoveBackToward) {
  camera.view.projection = PROJECTION_ORTHOGRAPHIC;
  const struct {
    float height, amount, expected;
    bool lens;
  } cases[] = {{2e5f, -1.0f, 2e5f * 0.95f, false}, {2e5f, 1.0f, 2e5f, false},   {2e-5f, 1.0f, 2e-5f * 1.05f, false},
               {2e-5f, -1.0f, 2e-5f, false},      {2e5f, -1.0f, 2e5f * 0.95f, true}, {2e5f, 1.0f, 2e5f, true},
               {2e-5f, 1.0f, 2e-5f * 1.05f, true}, {2e-5f, -1.0f, 2e-5f, true},
               // Inside the range the ends still hold.
               {9990.0f, 1.0f, 10000.0f, false},  {0.00101f, -1.0f, 0.001f, true}};
  for (const auto& c : cases) {
    camera.view.orthoHeight = c.height;
    if (c.lens) camera.zoomLens(c.amount);
    else camera.dolly(c.amount);
    EXPECT_FLOAT_EQ(camera.view.orthoHeight, c.expected) << c.height << " " << c.amount << " " << c.lens;
  }
}

TEST_F(Camera, FramingUnderAScaledMirroredParentUsesWorldDistances) {
  SmartReference<GroupSceneObject> parent(new GroupSceneObject(nullptr));
  parent->setScale({-2.0f, 2.0f, 2.0f});
  parent->setTranslation({1.0f, 0.0f, 0.0f});
  SmartReference<CameraSceneObject> child(new CameraSceneObject(nullptr));
  parent->addChild(SmartReference<SceneObject>(child.get()), false);
  child->view.fieldOfView = 60.0f;
  const float box[6] = {9, -1, -1, 11, 1, 1};
  child->frameBounds(box);
  const float d = 0.5f * std::sqrt(12.0f) / std::sin(30.0f * 0.017453292f);
  matrix w = child->getWorldTransform();
  EXPECT_NEAR(w.m[12], 10.0f, 1e-4f);
  EXPECT_NEAR(w.m[13], 0.0f, 1e-4f);
  EXPECT_NEAR(w.m[14], d, 1e-4f);
  // Orbiting turns about the box centre: the orbit distance is in the parent's units.
  EXPECT_NEAR(child->orbitDistance, d / 2.0f, 1e-4f);
  child->orbitYaw(90.0f);
  w = child->getWorldTransform();
  const float away[3] = {w.m[12] - 10.0f, w.m[13], w.m[14]};
  EXPECT_NEAR(std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]), d, 1e-3f);
  EXPECT_NEAR(w.m[14], 0.0f, 1e-3f);
}

TEST_F(Camera, FieldOfViewChangeKeepsFramingAndClampsTheLens) {
  camera.setOrbitDistance(10.0f);
  camera.keepFramingOnFovChange = true;
  camera.view.fieldOfView = 60.0f;
  camera.fieldOfViewChanged();  // the first change never moves the camera
  EXPECT_FLOAT_EQ(camera.orbitDistance, 10.0f);
  camera.view.fieldOfView = 30.0f;
  camera.fieldOfViewChanged();
  EXPECT_NEAR(camera.orbitDistance, 21.547f, 1e-3f);
  EXPECT_NEAR(position(2), 21.547f - 10.0f, 1e-3f);  // about the orbit centre at z = -10
  EXPECT_NEAR(camera.focalLength, 24.0f / (2.0f * std::tan(15.0f * 0.017453292f)), 1e-4f);

  for (float bad : {0.0f, -5.0f, 400.0f, std::numeric_limits<float>::quiet_NaN()}) {
    camera.view.fieldOfView = bad;
    camera.fieldOfViewChanged();
    EXPECT_TRUE(camera.view.fieldOfView >= 0.1f && camera.view.fieldOfView <= 150.0f) << bad;
    EXPECT_TRUE(std::isfinite(camera.focalLength) && std::isfinite(camera.orbitDistance)) << bad;
    EXPECT_TRUE(std::isfinite(position(2))) << bad;
  }
}

TEST_F(Camera, YOnlyPanMovesVerticallyOnly) {
  CameraSceneObject::useLimits = true;
  camera.limPanM = 2;
  camera.applyPanLimitMode();
  camera.transformChanged();
  camera.panHorizontal(3.0f);
  EXPECT_NEAR(position(0), 0.0f, 1e-6f);
  camera.panVertical(2.0f);
  EXPECT_NEAR(position(1), 2.0f, 1e-6f);
  camera.limPanM = 1;
  camera.applyPanLimitMode();
  camera.panVertical(2.0f);
  EXPECT_NEAR(position(1), 2.0f, 1e-6f);
}

TEST_F(Camera, YawStepsWrapOnlyUnderAYawLimit) {
  const struct {
    bool limited;
    float from, to, step;
  } cases[] = {{true, -170.0f, 170.0f, -20.0f}, {true, 170.0f, -170.0f, 20.0f}, {false, 170.0f, -170.0f, -340.0f}};
  for (const auto& c : cases) {
    CameraSceneObject::useLimits = c.limited;
    CameraSceneObject fresh(nullptr);
    fresh.addReference();
    fresh.limits.limAng[1] = true;
    fresh.limits.limMinA[1] = -360.0f;
    fresh.limits.limMaxA[1] = 360.0f;
    fresh.transform.rotation[1] = c.from;
    fresh.transformValuesEdited();
    const float before = fresh.orbitAngles[1];
    fresh.transform.rotation[1] = c.to;
    fresh.transformValuesEdited();
    EXPECT_NEAR(fresh.orbitAngles[1] - before, c.step, 1e-3f) << c.from << " -> " << c.to;
  }
}

TEST_F(Camera, LimitHandlesPickTheNearestAlongTheRay) {
  CameraSceneObject::useLimits = true;
  camera.setOrbitDistance(10.0f);
  camera.limits.limAng[0] = camera.limits.limAng[1] = true;
  float center[4], offset[4];
  camera.getOrbitCenter(center);
  EXPECT_NEAR(center[2], -10.0f, 1e-6f);
  // Handle 3 (maximum pitch, 45 degrees) lies above and in front of the centre.
  camera.limitHandleOffset(3, offset);
  const float r = camera.limitHandleSphereRadius();
  EXPECT_NEAR(offset[1], -std::sin(45.0f * 0.017453292f) * r, 1e-5f);
  const float origin[3] = {center[0] + offset[0], center[1] + offset[1], center[2] + offset[2] + 20.0f};
  const float down[3] = {0, 0, -1};
  EXPECT_EQ(camera.pickLimitHandle(origin, down), 3);
  const float away[3] = {0, 1, 0};
  EXPECT_EQ(camera.pickLimitHandle(origin, away), 0);
  // Handles 1, 2 and 3 coincide when the pitch range is empty; the ray reaches 3's sphere
  // (pick radius x 1.02) first, then 2's (x 1), then 1's (x 0.99).
  camera.limits.limMaxA[0] = camera.limits.limMinA[0];
  camera.limitHandleOffset(2, offset);
  const float through[3] = {center[0] + offset[0], center[1] + offset[1], center[2] + offset[2] + 20.0f};
  EXPECT_EQ(camera.pickLimitHandle(through, down), 3);
}

// Where both ends of a limit meet, the pick finds only the maximum's handle (its pick size is
// the larger); a first move of that press towards the minimum must take the minimum along, not
// stop dead. Within a drag the held end still stops at the other one.
TEST_F(Camera, LimitDragFromMetEndsTakesTheEndItMovesTowards) {
  const struct {
    int axis, held, taken;
    float step, min, max;
  } cases[] = {{0, 3, 2, -10.0f, 20.0f, 30.0f}, {0, 2, 3, 10.0f, 30.0f, 40.0f},
               {1, 5, 4, -10.0f, -10.0f, 0.0f}, {1, 4, 5, 10.0f, 0.0f, 10.0f}};
  for (const auto& c : cases) {
    CameraSceneObject fresh(nullptr);
    fresh.addReference();
    fresh.limits.limAng[0] = fresh.limits.limAng[1] = true;
    for (int k = 0; k < 2; ++k) {
      fresh.limits.limOffA[k] = 0.0f;
      fresh.limits.limMinA[k] = fresh.limits.limMaxA[k] = k == 0 ? 30.0f : 0.0f;
    }
    fresh.activeLimitHandle = c.held;
    fresh.limitHandleJustPressed = true;
    float step[4] = {0, 0, 0, 0};
    step[c.axis] = c.step;
    fresh.dragLimits(step);
    EXPECT_EQ(fresh.activeLimitHandle, c.taken) << "handle " << c.held;
    // Yaw ranges are kept symmetric about their offset: the absolute ends are compared.
    EXPECT_NEAR(fresh.limits.limOffA[c.axis] + fresh.limits.limMinA[c.axis], c.min, 1e-4f) << "handle " << c.held;
    EXPECT_NEAR(fresh.limits.limOffA[c.axis] + fresh.limits.limMaxA[c.axis], c.max, 1e-4f) << "handle " << c.held;
    EXPECT_NEAR(step[c.axis], c.step, 1e-4f) << "the camera travels with the moved end";
    EXPECT_FALSE(fresh.limitHandleJustPressed);
  }
  // A drag that brought the minimum up to the maximum keeps it there: nothing moves past.
  camera.limits.limAng[0] = true;
  camera.limits.limOffA[0] = 0.0f;
  camera.limits.limMinA[0] = 20.0f;
  camera.limits.limMaxA[0] = 30.0f;
  camera.activeLimitHandle = 2;
  camera.limitHandleJustPressed = true;
  for (float push : {15.0f, 5.0f}) {
    float step[4] = {push, 0, 0, 0};
    camera.dragLimits(step);
  }
  EXPECT_EQ(camera.activeLimitHandle, 2);
  EXPECT_FLOAT_EQ(camera.limits.limMinA[0], 30.0f);
  EXPECT_FLOAT_EQ(camera.limits.limMaxA[0], 30.0f);
}

TEST_F(Camera, IconPickAndFollowingItself) {
  float distance = 1e30f;
  EXPECT_FALSE(camera.intersectRay({0, 0, 0}, {0, 0, -1}, distance, false, 1.0f, false));
  EXPECT_TRUE(camera.intersectRay({0.01f, 0, 5}, {0, 0, -1}, distance, false, 1.0f, false));
  EXPECT_NEAR(distance, 0.01f, 1e-6f);
  EXPECT_FALSE(camera.intersectRay({0.03f, 0, 5}, {0, 0, -1}, distance, false, 1.0f, false));
  EXPECT_FALSE(camera.intersectRay({0.01f, 0, 5}, {0, 0, -1}, distance, true, 1.0f, false));

  camera.setLookAtTarget(&camera, true);
  EXPECT_FALSE(camera.getLookAtTarget());
  EXPECT_EQ(camera.lookAtID, 0u);
}

// A "CamSO" block with one field of a wrong size keeps that member and reads the rest.
TEST_F(Camera, ScaleOfZeroOnAnAxisKeepsAViewThatInverts) {
  // A camera turned (30, -50, 20) degrees; its scale collapsed on one or two axes must still
  // look where the unscaled camera looks: the view is the inverse of the camera's matrix.
  const float turn[3] = {30.0f, -50.0f, 20.0f}, place[3] = {1.0f, 2.0f, 3.0f};
  CameraSceneObject unscaled(nullptr);
  unscaled.addReference();
  unscaled.setRotation(turn);
  unscaled.setTranslation(place);
  const float* want = unscaled.view.cameraMatrix;
  const struct {
    float scale[3];
    bool sameAxes;  // one zero axis: rebuilt from the two kept ones
    int keptAxis;   // two zero axes: the one left keeps its direction
  } cases[] = {{{0, 1, 1}, true, -1}, {{1, 0, 1}, true, -1}, {{2, 3, 0}, true, -1},
               {{0, 0, 1}, false, 2}, {{0, 1, 0}, false, 1}, {{0, 0, 0}, false, -1}};
  for (const auto& c : cases) {
    CameraSceneObject cam(nullptr);
    cam.addReference();
    cam.setRotation(turn);
    cam.setTranslation(place);
    cam.setScale(c.scale);
    const float* m = cam.view.cameraMatrix;
    matrix inverse;
    std::memcpy(inverse.m, m, sizeof(inverse.m));
    EXPECT_TRUE(invertAffineMatrix(inverse)) << c.scale[0] << c.scale[1] << c.scale[2];
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m[i])) << i;
    for (int a = 0; a < 3; ++a) {
      const float* axis = m + 4 * a;
      EXPECT_NEAR(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2], 1.0f, 1e-5f) << a;
      const bool compare = c.sameAxes || a == c.keptAxis;
      for (int k = 0; k < 3 && compare; ++k) EXPECT_NEAR(axis[k], want[4 * a + k], 1e-5f) << a << "," << k;
    }
    for (int k = 12; k < 15; ++k) EXPECT_NEAR(m[k], want[k], 1e-5f);
  }
}

TEST_F(Camera, WrongSizedFieldsKeepTheirMembers) {
  struct Entry {
    const char* tag;
    uint32_t size;
  };
  const Entry entries[] = {{"camFOV", 2},  {"camMat", 60},   {"angles", 8},  {"orbitR", 8},  {"camMode", 2},
                           {"dofMode", 1}, {"dofFpt", 12},   {"mbCount", 8}, {"limAng", 2},  {"limMinA", 4},
                           {"lookAtID", 4}, {"lookLag", 3},  {"dofAper", 5}, {"autoMov", 4}, {"limPanM", 2}};
  for (const Entry& e : entries) {
    CameraSceneObject fresh(nullptr);
    fresh.addReference();
    CameraSceneObject reference(nullptr);
    reference.addReference();
    readStored(
        [&e](Serializer::WriteBlock& r_block) {
          std::vector<char> junk(e.size, char(0x7f));
          r_block.addBytes(e.tag, junk.data(), e.size);
          r_block.addFloat("lfSize", 9.0f);
        },
        fresh);
    EXPECT_EQ(fresh.flareSize, 9.0f) << e.tag;
    EXPECT_EQ(fresh.view.fieldOfView, reference.view.fieldOfView) << e.tag;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fresh.view.cameraMatrix[i], reference.view.cameraMatrix[i]) << e.tag;
    EXPECT_EQ(fresh.orbitAngles[0], 0.0f) << e.tag;
    EXPECT_EQ(fresh.orbitDistance, 0.0f) << e.tag;
    EXPECT_EQ(fresh.view.projection, 0u) << e.tag;
    EXPECT_EQ(fresh.dofMode, 0) << e.tag;
    EXPECT_EQ(fresh.focusPoint[0], 0.0f) << e.tag;
    EXPECT_EQ(fresh.motionBlurSamples, 16u) << e.tag;
    EXPECT_FALSE(fresh.limits.limAng[0]) << e.tag;
    EXPECT_EQ(fresh.limits.limMinA[0], -45.0f) << e.tag;
    EXPECT_EQ(fresh.lookAtID, 0u) << e.tag;
    EXPECT_EQ(fresh.lookLag, 50.0f) << e.tag;
    EXPECT_EQ(fresh.fStop, reference.fStop) << e.tag;
    EXPECT_TRUE(fresh.autoMoveSpeed) << e.tag;
    EXPECT_EQ(fresh.limPanM, 0) << e.tag;
  }
}

// A file whose limits hold NaN or an infinity keeps the defaults for those values alone, and says
// so: read as stored, a NaN range clamped nothing and its handles had no place in the viewport. A
// minimum above its maximum is kept as stored (plugins may set one too).
TEST_F(Camera, NonFiniteLimitsInAFileKeepTheirDefaultsAndWarn) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float minA[3], maxA[3], maxR;
    bool warns;
  };
  const Case cases[] = {{{nan, 20.0f, 0.0f}, {30.0f, inf, 0.0f}, -inf, true},
                        {{40.0f, 20.0f, 0.0f}, {30.0f, 10.0f, 0.0f}, 7.0f, false}};
  for (const Case& c : cases) {
    CameraSceneObject fresh(nullptr);
    fresh.addReference();
    const uint32_t from = logEntryCount();
    readStored(
        [&c](Serializer::WriteBlock& r_block) {
          const bool on[3] = {true, true, false};
          r_block.addBools("limAng", on, 3);
          r_block.addFloats("limMinA", c.minA, 3);
          r_block.addFloats("limMaxA", c.maxA, 3);
          r_block.addFloat("limMaxR", c.maxR);
        },
        fresh);
    const CameraLimits& l = fresh.limits;
    EXPECT_TRUE(l.limAng[0] && l.limAng[1]);
    EXPECT_EQ(l.limMinA[0], c.warns ? -45.0f : c.minA[0]);
    EXPECT_EQ(l.limMinA[1], c.minA[1]);
    EXPECT_EQ(l.limMaxA[0], c.maxA[0]);
    EXPECT_EQ(l.limMaxA[1], c.warns ? 90.0f : c.maxA[1]);
    EXPECT_EQ(l.limMaxR, c.warns ? 0.0f : c.maxR);
    bool warned = false;
    for (uint32_t i = from; i < logEntryCount(); ++i) {
      LogEntry entry;
      if (getLogEntry(i, entry) && entry.text.find("camera 'C' has limits that are not numbers") != std::string::npos)
        warned = true;
    }
    EXPECT_EQ(warned, c.warns);
  }
}

}  // namespace
