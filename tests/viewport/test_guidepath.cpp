// The animation path guide's sampling: the range over the nine channels, the sample colours and
// widths, the upload only when the hash changes, and no path for a missing channel, a range of
// one frame or a frame rate that is not above 0. (Its picture: check_guides.py.)
#include <gtest/gtest.h>

#include <cmath>

#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/keyframe.h"
#include "cpr/render.h"
#include "gpufixture.h"
#include "resource/resource.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/vpguidepath.h"

namespace {

using orvo::SmartReference;

class GuidePath : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    object = scene->createObject(orvo::fourCC("LITO"));
    ASSERT_TRUE(object);
    scene->getRoot()->addChild(object, false);
    view.scene = scene.get();
    view.camera.width = 200;
    view.camera.height = 100;
    view.camera.fieldOfView = 45.0f;
    view.camera.cameraMatrix[14] = 10.0f;  // the eye at (0, 0, 10)
  }
  void TearDown() override {
    object.release();
    scene.release();
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }
  orvo::AnimatedProperty* channel(const char* p_name) {
    return object->getPropertySet()->findAnimatedProperty(p_name, nullptr, true);
  }
  void key(const char* p_name, uint32_t p_frame, double p_value) {
    orvo::AnimatedProperty* property = channel(p_name);
    ASSERT_NE(property, nullptr) << p_name;
    property->keys.setKeyFrame(p_value, p_frame, property->defaultKeyMode);
  }

  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::SceneObject> object;
  orvo::VPDrawRecord view;
};

TEST_F(GuidePath, SamplesTheKeyedRangeAndUploadsOnlyOnChange) {
  key("Translation X", 0, -1.0);
  key("Translation X", 24, 1.0);
  key("Scale Y", 6, 1.0);  // inside the range: it does not widen it
  orvo::VPGuidePath path;
  ASSERT_TRUE(path.updatePath(*object, view));
  const auto& v = path.vertices().vertices;
  ASSERT_EQ(v.size(), 1536u);
  // Point 0 only starts the first segment; segment j ends at sample j.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].offset, 0.0f);
  const orvo::LineVertex& firstEnd = v[6 + 0];  // segment 1 starts at sample 0
  EXPECT_NEAR(firstEnd.position[0], -1.0f, 1e-4f);
  EXPECT_EQ(firstEnd.color[0], 0);
  EXPECT_EQ(firstEnd.color[1], 255);
  EXPECT_EQ(firstEnd.color[2], 50);
  EXPECT_EQ(firstEnd.color[3], 204);
  const orvo::LineVertex& lastEnd = v[1535];  // the end of the last segment: sample 255
  EXPECT_NEAR(lastEnd.position[0], 1.0f, 1e-3f) << "the range ends at frame 24 of 25 frames";
  EXPECT_EQ(lastEnd.color[0], 255);
  EXPECT_EQ(lastEnd.color[1], 0);
  // Width: fov 45 gives 0.0013 per unit of distance.
  EXPECT_NEAR(std::fabs(lastEnd.offset), 0.0013f * std::sqrt(1.0f + 100.0f), 1e-5f);
  EXPECT_NEAR(v[128 * 6 + 5].tangent[0], 1.0f, 1e-3f) << "mid-path segments run along +x";

  EXPECT_EQ(path.uploads(), 1u);
  const uint64_t hash = path.pathHash();
  ASSERT_TRUE(path.updatePath(*object, view));
  EXPECT_EQ(path.uploads(), 1u) << "nothing changed";
  view.camera.cameraMatrix[14] = 12.0f;
  ASSERT_TRUE(path.updatePath(*object, view));
  EXPECT_NE(path.pathHash(), hash);
  EXPECT_EQ(path.uploads(), 2u) << "a moved camera uploads the new widths";
}

// In an orthographic view every sample has the one width a 45-degree view of the same height
// gives, wherever the eye stands; a width from the eye's distance was a hundredth of a pixel.
TEST_F(GuidePath, OrthographicWidthIsTheSameAtEveryDepth) {
  key("Translation Z", 0, -5.0);
  key("Translation Z", 24, 5.0);
  view.camera.projection = orvo::PROJECTION_ORTHOGRAPHIC;
  view.camera.orthoHeight = 4.0f;
  const float expected = 0.0013f * 4.0f / (2.0f * std::tan(22.5f * 0.017453292f));
  for (const float eye : {10.0f, 1000.0f}) {
    view.camera.cameraMatrix[14] = eye;
    orvo::VPGuidePath path;
    ASSERT_TRUE(path.updatePath(*object, view));
    const auto& v = path.vertices().vertices;
    for (const size_t i : {size_t(6), size_t(128 * 6), size_t(1535)})
      EXPECT_NEAR(std::fabs(v[i].offset), expected, 1e-7f) << "vertex " << i << ", eye at " << eye;
  }
}

TEST_F(GuidePath, NoPath) {
  orvo::VPGuidePath path;
  EXPECT_FALSE(path.updatePath(*object, view)) << "no keys";
  key("Translation X", 5, 1.0);
  EXPECT_FALSE(path.updatePath(*object, view)) << "keys on one frame";
  key("Translation X", 9, 2.0);
  ASSERT_TRUE(path.updatePath(*object, view));
  for (const float rate : {0.0f, -24.0f, NAN}) {
    scene->timeline.fps = rate;
    EXPECT_FALSE(path.updatePath(*object, view)) << "frame rate " << rate;
  }
  scene->timeline.fps = 30.0f;
  ASSERT_TRUE(object->getPropertySet()->removeProperty(channel("Rotation Z")));
  EXPECT_FALSE(path.updatePath(*object, view)) << "a channel missing";
}

// A far key (1e38, or a spline swinging towards it), NaN or an infinity: every vertex stays a
// number and inside the reach, and the part of the path near the first keys is drawn; a segment
// with an end that is not a number is left empty. The line shader squares view-space lengths in
// single precision: with the far samples as they were, every width and direction overflowed and
// no path was drawn at all.
TEST_F(GuidePath, FarAndNonFiniteKeysKeepTheNearPartDrawn) {
  struct Case {
    int32_t mode;
    double far;
  };
  const Case cases[] = {{orvo::KEYFRAME_LINEAR, 1e38}, {orvo::KEYFRAME_SPLINE, 1e38},
                        {orvo::KEYFRAME_LINEAR, NAN}, {orvo::KEYFRAME_LINEAR, -INFINITY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", far key " << c.far);
    orvo::AnimatedProperty* x = channel("Translation X");
    ASSERT_NE(x, nullptr);
    x->keys.setKeyFrame(-1.0, 0, c.mode);
    x->keys.setKeyFrame(1.0, 24, c.mode);
    x->keys.setKeyFrame(c.far, 48, c.mode);
    orvo::VPGuidePath path;
    ASSERT_TRUE(path.updatePath(*object, view));
    const auto& v = path.vertices().vertices;
    bool allFinite = true;
    for (const orvo::LineVertex& vertex : v) {
      for (float f : vertex.position) allFinite = allFinite && std::isfinite(f) && std::fabs(f) <= 1.0001e9f;
      for (float f : vertex.tangent) allFinite = allFinite && std::isfinite(f);
      allFinite = allFinite && std::isfinite(vertex.offset);
    }
    EXPECT_TRUE(allFinite);
    const orvo::LineVertex& start = v[6];  // segment 1 starts at sample 0
    EXPECT_NEAR(start.position[0], -1.0f, 1e-4f);
    EXPECT_GT(std::fabs(start.offset), 0.01f) << "the first segment has its width";
    EXPECT_NEAR(std::fabs(start.tangent[0]), 1.0f, 1e-5f) << "and its direction";
    if (c.mode == orvo::KEYFRAME_LINEAR) {
      const orvo::LineVertex& quarter = v[60 * 6 + 5];  // ends at sample 60: frame 60 / 255 x 49
      EXPECT_NEAR(quarter.position[0], 60.0f / 255.0f * 49.0f / 12.0f - 1.0f, 1e-3f);
      EXPECT_NEAR(quarter.tangent[0], 1.0f, 1e-5f);
    }
    if (std::isnan(c.far)) {
      const orvo::LineVertex& last = v[1535];
      EXPECT_EQ(last.offset, 0.0f) << "a segment ending at NaN is empty";
      EXPECT_EQ(last.position[0], 0.0f);
    }
  }
}

}  // namespace
