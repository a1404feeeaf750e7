// The baker tools over a target group: the view-ray cast (cage skipped, nearest hit, wrapped
// texture coordinates, world point and distance), the events as map editor calls, the shared
// 3D brush and the activation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bake/bakerdestinationsceneobject.h"
#include "bake/bakersourcesceneobject.h"
#include "core/matrix.h"
#include "material/materialresource.h"
#include "mesh/meshmeasure.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "tools/vptoolbakeroffset.h"
#include "tools/vptoolbakerskew.h"
#include "tools/vpguidebaker.h"
#include "viewport/standardguides.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"

namespace orvo {
namespace {

struct RecordingPainter : BakerCagePainter {
  void paintUV(float p_u, float p_v, float p_start, float p_end, int p_kind, int p_entry) override {
    char text[96];
    std::snprintf(text, sizeof(text), "paintUV:%.2f:%.2f:%g:%g:%d:%d", p_u, p_v, p_start, p_end, p_kind, p_entry);
    calls.push_back(text);
  }
  void paintBrush3D(const float*, float, float, int p_kind, int) override {
    calls.push_back("paintBrush3D:" + std::to_string(p_kind));
  }
  void commitStroke(BakerDestinationSceneObject*) override { calls.push_back("commitStroke"); }
  void begin(int p_which, BakerDestinationSceneObject*) override { calls.push_back(p_which ? "begin:skew" : "begin:offset"); }
  void finish(BakerDestinationSceneObject*) override { calls.push_back("finish"); }
  bool editorVisible() const override { return true; }
  int brushMode() const override { return mode; }
  float brushSize() const override { return 1.0f; }
  float brushSharpness() const override { return 0.9f; }
  std::vector<int> entriesFor(const SubMeshSceneObject*) const override { return {-1}; }
  std::vector<std::string> calls;
  int mode = 0;
};

// A 2 x 2 quad in the y = 0 plane of its object, u 0..1.25 along x, v 0..1 along z, at height y.
SmartReference<MeshSceneObject> addQuad(Scene& r_scene, SceneObject& r_parent, float p_y, float p_uScale) {
  SmartReference<MeshSceneObject> object(new MeshSceneObject(&r_scene));
  r_parent.addChild(object, false);
  object->mesh = createPlaneMesh(2.0f);
  const float uv[8] = {0, 0, p_uScale, 0, p_uScale, 1, 0, 1};
  std::copy(uv, uv + 8, object->mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2));
  matrix m = matrix::identity();
  m.m[13] = p_y;
  object->setLocalTransform(m);
  SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&r_scene));
  object->addChild(sub, false);
  sub->setCurrentRange(SubMeshRange{0, 6});
  return object;
}

struct BakerToolTest : ::testing::Test {
  BakerToolTest() : scene(new Scene(true)), destination(new BakerDestinationSceneObject(scene.get())) {
    scene->addObject(destination);
    // Earlier in the tree but farther away: the quad below the target.
    below = addQuad(*scene, *destination, -1.0f, 0.5f);
    target = addQuad(*scene, *destination, 0.0f, 1.25f);
    // The cage, nearest to the camera, is never hit.
    SmartReference<SceneObject> cage(new BakerDestinationCageSceneObject(scene.get()));
    destination->addChild(cage, false);
    addQuad(*scene, *cage, 1.0f, 0.1f);
    scene->selection = {destination};
    viewportLink().currentScene = [this] { return scene.get(); };
  }
  ~BakerToolTest() override { viewportLink().currentScene = nullptr; }

  // A ray from height 10 straight down, its direction of length 0.5, at (x, z).
  ToolInput rayAt(float p_x, float p_z) {
    ToolInput input;
    input.scene = scene.get();
    input.button = 0;
    input.rayOrigin = Vector3{p_x, 10.0f, p_z};
    input.rayDirection = Vector3{0.0f, -0.5f, 0.0f};
    input.pointerExtras[0].kind = input.pointerExtras[1].kind = 0;
    return input;
  }
  // The point of the target quad with texture coordinate (u, v) before wrapping.
  ToolInput rayAtUV(float p_u, float p_v) { return rayAt(p_u / 1.25f * 2.0f - 1.0f, p_v * 2.0f - 1.0f); }

  SmartReference<Scene> scene;
  SmartReference<BakerDestinationSceneObject> destination;
  SmartReference<MeshSceneObject> below, target;
  RecordingPainter painter;
};

TEST_F(BakerToolTest, CastSkipsTheCageTakesTheNearestHitAndWrapsUV) {
  BakerSurfaceHit hit;
  const ToolInput in = rayAtUV(0.6f, 0.3f);
  ASSERT_TRUE(pickBakerSurfaceUV(scene.get(), in.rayOrigin, in.rayDirection, hit));
  EXPECT_EQ(hit.subMesh, target->getChild(0).get());
  EXPECT_NEAR(hit.uv[0], 0.6f, 1e-4f);
  EXPECT_NEAR(hit.uv[1], 0.3f, 1e-4f);
  // The world point and its distance, not the parameter of the half-length direction.
  EXPECT_NEAR(hit.point[0], in.rayOrigin.x, 1e-5f);
  EXPECT_NEAR(hit.point[1], 0.0f, 1e-4f);
  EXPECT_NEAR(hit.point[2], in.rayOrigin.z, 1e-5f);
  EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
  // The 3D pick publishes the brush: 10 units away with size 1 the cone's radius is 10 sin 45.
  ASSERT_TRUE(pickBakerSurfacePoint(scene.get(), in.rayOrigin, in.rayDirection, hit, 1.0f));
  EXPECT_NEAR(VPToolBaker::brushRadius, 7.0711f, 1e-3f);
  EXPECT_NEAR(VPToolBaker::brushCenter[1], 0.0f, 1e-4f);
  // Above 1 wraps; fmod keeps the sign below 0 (the quad spans u 0..1.25; a ray at x < -1
  // misses, so a negative coordinate is shown with a flipped quad).
  ASSERT_TRUE(pickBakerSurfaceUV(scene.get(), rayAtUV(1.2f, 0.5f).rayOrigin, in.rayDirection, hit));
  EXPECT_NEAR(hit.uv[0], 0.2f, 1e-4f);
  const float flipped[8] = {0, 0, -1.25f, 0, -1.25f, 1, 0, 1};
  std::copy(flipped, flipped + 8, target->mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2));
  ASSERT_TRUE(pickBakerSurfaceUV(scene.get(), rayAtUV(0.25f, 0.5f).rayOrigin, in.rayDirection, hit));
  EXPECT_NEAR(hit.uv[0], -0.25f, 1e-4f);
  // Off the quads, two objects selected, or something else selected: nothing.
  EXPECT_FALSE(pickBakerSurfaceUV(scene.get(), Vector3{5, 10, 5}, in.rayDirection, hit));
  scene->selection = {destination, SmartReference<SceneObject>(target)};
  EXPECT_FALSE(pickBakerSurfaceUV(scene.get(), in.rayOrigin, in.rayDirection, hit));
  scene->selection = {SmartReference<SceneObject>(target)};
  EXPECT_FALSE(pickBakerSurfaceUV(scene.get(), in.rayOrigin, in.rayDirection, hit));
  // A size that is negative or not finite is no brush rather than a NaN sphere.
  for (float size : {-1.0f, NAN, INFINITY}) EXPECT_EQ(bakerBrushRadiusAt(10.0f, size), 0.0f) << size;
}

TEST_F(BakerToolTest, EventsPaintTheHitWithTheirModeAndPressures) {
  VPToolBakerOffset tool(&painter);
  struct Case {
    uint32_t modifiers;
    int pen;
    bool taken;
    const char* call;
  } cases[] = {
      {0, 0, true, "paintUV:0.60:0.30:1:1:0:-1"},
      {2, 0, true, "paintUV:0.60:0.30:1:1:1:-1"},
      {0, 2, true, "paintUV:0.60:0.30:0.25:0.75:2:-1"},  // eraser end: previous, current pressure
      {2, 2, true, "paintUV:0.60:0.30:0.25:0.75:2:-1"},
      {1, 0, false, nullptr},
      {4, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    painter.calls.clear();
    ToolInput in = rayAtUV(0.6f, 0.3f);
    in.modifiers = c.modifiers;
    // The viewport's two pen samples: the earlier one, then the current one.
    in.pointerExtras[1].kind = c.pen;
    in.pointerExtras[0].pressure = 0.25f;
    in.pointerExtras[1].pressure = 0.75f;
    EXPECT_EQ(tool.mouseDown(in), c.taken) << c.modifiers << " " << c.pen;
    EXPECT_EQ(painter.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  painter.calls.clear();
  tool.mouseUp(rayAtUV(0.6f, 0.3f));
  EXPECT_EQ(painter.calls, (std::vector<std::string>{"commitStroke", "finish"}));

  // 3D brush: the hover publishes the sphere at the hit, moving off resets it.
  painter.mode = 1;
  tool.mouseMove(rayAtUV(0.6f, 0.3f));
  EXPECT_NEAR(VPToolBaker::brushRadius, 7.0711f, 1e-3f);
  EXPECT_NEAR(VPToolBaker::brushCenter[0], rayAtUV(0.6f, 0.3f).rayOrigin.x, 1e-4f);
  tool.mouseMove(rayAt(5.0f, 5.0f));
  EXPECT_EQ(VPToolBaker::brushCenter[0], -1e20f);
  EXPECT_EQ(VPToolBaker::brushRadius, 1.0f);
}

TEST_F(BakerToolTest, ActivationStartsItsMapOnlyWithTheGroupSelected) {
  VPToolBakerOffset offset(&painter);
  VPToolBakerSkew skew(&painter);
  offset.setActive(true);
  offset.setActive(false);
  skew.setActive(true);
  EXPECT_EQ(painter.calls, (std::vector<std::string>{"begin:offset", "begin:skew"}));
  painter.calls.clear();
  scene->selection = {destination, SmartReference<SceneObject>(target)};
  offset.setActive(true);
  EXPECT_EQ(painter.calls, std::vector<std::string>{});
  // A selected target group's toolbar list starts with both tools once they are installed.
  installBakerTools();
  std::vector<SmartReference<VPTool>> list = {nullptr};
  destination->addViewportTools(list);
  setBakerCageToolMaker(nullptr);
  std::string codes;
  for (const SmartReference<VPTool>& tool : list) codes += tool ? fourCCText(tool->getTypeCode()) + " " : "- ";
  EXPECT_EQ(codes, "BAKO BAKS ");
}

TEST_F(BakerToolTest, GuideAsksForDepthOnlyForASelectedGroupWithADisplayOn) {
  VPGuideBaker guide;
  VPDrawRecord view;
  view.scene = scene.get();
  struct Case {
    bool offset, skew, alone, depth;
  } cases[] = {
      {true, false, true, true}, {false, true, true, true}, {false, false, true, false}, {true, true, false, false}};
  for (const Case& c : cases) {
    destination->showOffset = c.offset;
    destination->showSkew = c.skew;
    scene->selection = {destination};
    if (!c.alone) scene->selection.push_back(SmartReference<SceneObject>(target));
    EXPECT_EQ(guide.needsDepthPass(view), c.depth) << c.offset << c.skew << c.alone;
  }
  // A selected mesh that is no target group asks for nothing.
  destination->showOffset = true;
  scene->selection = {SmartReference<SceneObject>(target)};
  EXPECT_FALSE(guide.needsDepthPass(view));
  EXPECT_FLOAT_EQ(VPGuideBaker::solidCageAlpha(0.5f), 0.125f);
  // A typed or stored opacity outside 0..1 draws as the nearest end; one not a number as 0.5.
  const std::pair<float, float> opacities[] = {{0.25f, 0.25f}, {5.0f, 1.0f},      {-1.0f, 0.0f},
                                               {NAN, 0.5f},    {INFINITY, 1.0f}, {-INFINITY, 0.0f}};
  for (const auto& [typed, shown] : opacities) EXPECT_EQ(VPGuideBaker::shownCageOpacity(typed), shown) << typed;
  // The installed baker tools put the guide last in the standard set.
  installBakerTools();
  SmartReference<Scene> other(new Scene(true));
  addStandardGuides(*other);
  setBakerGuideMaker(nullptr);
  setBakerCageToolMaker(nullptr);
  ASSERT_FALSE(other->viewportGuides.empty());
  EXPECT_EQ(other->viewportGuides.back()->getTypeCode(), fourCC("BAKE"));
}

TEST_F(BakerToolTest, GuideBrushMatrixMapsTheBrushSphereOntoTheUnitSphere) {
  const float center[3] = {1.0f, -2.0f, 3.0f};
  float m[16];
  VPGuideBaker::brushMatrix(center, 0.5f, m);
  auto apply = [&m](float x, float y, float z, int k) { return m[k] * x + m[4 + k] * y + m[8 + k] * z + m[12 + k]; };
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(apply(1.0f, -2.0f, 3.0f, k), 0.0f, 1e-6f);
  EXPECT_NEAR(apply(1.5f, -2.0f, 3.0f, 0), 1.0f, 1e-6f);
  // No brush (radius 0, as a bad brush size gives, or not finite): everything lies far outside.
  for (float radius : {0.0f, NAN, INFINITY}) {
    VPGuideBaker::brushMatrix(center, radius, m);
    for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(m[k])) << radius;
    EXPECT_GT(std::fabs(apply(1.0f, -2.0f, 3.0f, 0)), 1e10f) << radius;
  }
}

TEST_F(BakerToolTest, GuideEntryOfASubMeshIsItsMaterialsSetOrTheOnlySet) {
  SubMeshSceneObject* sub = static_cast<SubMeshSceneObject*>(target->getChildren().front().get());
  SmartReference<MaterialResource> a(new MaterialResource()), b(new MaterialResource());
  destination->textureSets.resize(1);
  EXPECT_EQ(VPGuideBaker::entryIndex(*destination, *sub), 0);
  destination->textureSets.resize(2);
  destination->textureSets[0].material = a;
  destination->textureSets[1].material = b;
  sub->drawItem.material = b;
  EXPECT_EQ(VPGuideBaker::entryIndex(*destination, *sub), 1);
  sub->drawItem.material = new MaterialResource();
  EXPECT_EQ(VPGuideBaker::entryIndex(*destination, *sub), -1);
}

}  // namespace
}  // namespace orvo
