// The offset and skew tools' strokes as painter calls: which events paint, with which colour
// kind, size factors and entry, the 3D brush's cone, the commits and the activation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bake/bakercagestroke.h"
#include "bake/bakerdestinationsceneobject.h"
#include "material/materialresource.h"
#include "scene/submeshsceneobject.h"

namespace orvo {
namespace {

// The tests feed hand-made stroke input to a BakerCageStroke and compare the painter calls it
// makes. The painter double logs paint, commit, begin and finish calls as colon-separated strings
// in call order, and answers the tool's questions about visibility, mode, size and entries from
// public fields that a test changes between events. The fixture supplies a destination, a sub-mesh
// and a hit on it. The log grows through a test, so a comparison covers everything since the last
// clear.
struct RecordingPainter : BakerCagePainter {
  void paintUV(float p_u, float p_v, float p_start, float p_end, int p_kind, int p_entry) override {
    calls.push_back("paintUV:" + num(p_u) + ":" + num(p_v) + ":" + num(p_start) + ":" + num(p_end) + ":" +
                    std::to_string(p_kind) + ":" + std::to_string(p_entry));
  }
  void paintBrush3D(const float*, float p_radius, float p_size, int p_kind, int p_entry) override {
    // The radius is kept out of the logged string because it is a computed float: the cone test
    // compares it with a tolerance, while the strings must match exactly.
    radius = p_radius;
    calls.push_back("paintBrush3D:" + num(p_size) + ":" + std::to_string(p_kind) + ":" + std::to_string(p_entry));
  }
  void commitStroke(BakerDestinationSceneObject*) override { calls.push_back("commitStroke"); }
  void begin(int p_which, BakerDestinationSceneObject*) override { calls.push_back(p_which ? "begin:skew" : "begin:offset"); }
  void finish(BakerDestinationSceneObject* p_destination) override {
    // A finish without a destination gets its own text, so a tool that called it with null would
    // fail the release test instead of passing as a normal finish.
    calls.push_back(p_destination ? "finish" : "finish:none");
  }
  bool editorVisible() const override { return visible; }
  int brushMode() const override { return mode; }
  float brushSize() const override { return size; }
  float brushSharpness() const override { return 0.9f; }
  std::vector<int> entriesFor(const SubMeshSceneObject* p_hit) const override {
    // The check on filtered keeps a sub-mesh without material from matching an unset filter, since
    // null would equal null. A match gives two entries, so tests can tell "first" from "all".
    if (p_hit && filtered && p_hit->getMaterial() == filtered) return {1, 3};
    // -1 is handed on as an entry of its own; only values below it, such as -2, give an empty
    // list.
    return entry < -1 ? std::vector<int>{} : std::vector<int>{entry};
  }
  static std::string num(float p_value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 1.0f logs as "1" and 0.8f,
    // which is not exact in binary, still logs as "0.8".
    std::snprintf(text, sizeof(text), "%g", p_value);
    return text;
  }

  std::vector<std::string> calls;
  bool visible = true;
  int mode = 0;
  float size = 0.015625f;
  int entry = -1;
  SmartReference<MaterialResource> filtered;
  float radius = 0.0f;
};

struct BakerCageStrokeTest : ::testing::Test {
  BakerCageStrokeTest() : destination(new BakerDestinationSceneObject(nullptr)), subMesh(new SubMeshSceneObject(nullptr)) {
    hit.hitSubMesh = subMesh.get();
    hit.uv[0] = 0.25f;
    hit.uv[1] = 0.75f;
    hit.distance = 10.0f;
  }
  RecordingPainter painter;
  SmartReference<BakerDestinationSceneObject> destination;
  SmartReference<SubMeshSceneObject> subMesh;
  BakerStrokeInput hit;
};

TEST_F(BakerCageStrokeTest, EventsPaintWithTheirColourKindSizeFactorsAndEntry) {
  BakerCageStroke tool(0, &painter);
  struct Case {
    int button;
    uint32_t modifiers;
    int pointer;
    bool handled;
    const char* call;  // null: nothing painted
  } cases[] = {
      {0, 0, 0, true, "paintUV:0.25:0.75:1:1:0:-1"},
      {0, kBakerStrokeCtrl, 0, true, "paintUV:0.25:0.75:1:1:1:-1"},
      {0, 0, 1, true, "paintUV:0.25:0.75:0.5:0.8:0:-1"},
      {0, kBakerStrokeCtrl, 2, true, "paintUV:0.25:0.75:0.5:0.8:2:-1"},
      {0, kBakerStrokeShift, 0, false, nullptr},
      {0, kBakerStrokeAlt, 0, false, nullptr},
      {1, 0, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    painter.calls.clear();
    BakerStrokeInput input = hit;
    input.button = c.button;
    input.modifiers = c.modifiers;
    input.pointerKind = c.pointer;
    // Pressure is set in all rows, so the pointer kind 0 rows show it being ignored (factors 1 and
    // 1), while kinds 1 and 2 pass 0.5 and 0.8 on as start and end factors. Ctrl gives colour kind
    // 1 with pointer kind 0, but 2 with pointer kind 2.
    input.pressure[0] = 0.5f;
    input.pressure[1] = 0.8f;
    EXPECT_EQ(tool.press(input, destination.get()), c.handled) << c.modifiers << " " << c.button;
    EXPECT_EQ(painter.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  // A drag writes the cursor before the dab; not a destination, or none selected: inert.
  painter.calls.clear();
  EXPECT_TRUE(tool.drag(hit, destination.get()));
  EXPECT_FLOAT_EQ(destination->paintCursor[0], 0.25f);
  EXPECT_FLOAT_EQ(destination->paintCursor[2], 0.015625f);
  EXPECT_FALSE(tool.drag(hit, subMesh.get()));
  EXPECT_FALSE(tool.drag(hit, nullptr));
  // One call from three drags: the two refused ones reached no paint function.
  EXPECT_EQ(painter.calls.size(), 1u);
  // Nothing under the cursor paints nothing, yet a press is handled while the editor shows.
  BakerStrokeInput miss;
  EXPECT_TRUE(tool.press(miss, destination.get()));
  painter.visible = false;
  EXPECT_FALSE(tool.press(miss, destination.get()));
  EXPECT_EQ(painter.calls.size(), 1u);
}

TEST_F(BakerCageStrokeTest, EntriesFollowTheHitMaterialAndUnmatchedSetsPaintNothing) {
  BakerCageStroke tool(1, &painter);
  painter.filtered = new MaterialResource();
  subMesh->drawItem.material = painter.filtered;
  // A press paints the first set of the hit's material, a drag every one of them.
  EXPECT_TRUE(tool.press(hit, destination.get()));
  EXPECT_TRUE(tool.drag(hit, destination.get()));
  painter.mode = 1;
  EXPECT_TRUE(tool.drag(hit, destination.get()));
  painter.mode = 0;
  // Without the material the painter falls back to its entry field, and -2 makes that an empty
  // list.
  subMesh->drawItem.material = nullptr;
  painter.entry = -2;
  // With no entry to paint, the press still counts as handled but the drag does not; neither adds
  // to the log, which ends with the five earlier calls: one from the press and two from each drag.
  EXPECT_TRUE(tool.press(hit, destination.get()));
  EXPECT_FALSE(tool.drag(hit, destination.get()));
  EXPECT_EQ(painter.calls, (std::vector<std::string>{"paintUV:0.25:0.75:1:1:0:1", "paintUV:0.25:0.75:1:1:0:1",
                                                     "paintUV:0.25:0.75:1:1:0:3", "paintBrush3D:1:0:1",
                                                     "paintBrush3D:1:0:3"}));
}

TEST_F(BakerCageStrokeTest, The3DBrushCoversAFixedAngleOfView) {
  BakerCageStroke tool(0, &painter);
  painter.mode = 1;
  // Default size 0.015625: a cone of about 4.9 degrees; the largest, 0.125: about 21 degrees.
  ASSERT_TRUE(tool.press(hit, destination.get()));
  // The radius grows with the hit distance, so their ratio is what stays fixed: about 0.427 at
  // distance 10 and 0.854 at 20. The full cone angle is twice the arctangent of the ratio: 0.0427
  // gives 4.9 degrees, 0.182 gives 20.6.
  EXPECT_NEAR(painter.radius / 10.0f, 0.0427f, 0.0005f);
  BakerStrokeInput twice = hit;
  twice.distance = 20.0f;
  tool.press(twice, destination.get());
  EXPECT_NEAR(painter.radius / 20.0f, 0.0427f, 0.0005f);
  painter.size = 0.125f;
  tool.drag(hit, destination.get());
  EXPECT_NEAR(painter.radius / 10.0f, 0.182f, 0.001f);
  // In 3D mode the drag leaves -1 in the cursor's first slot, not the hit's u of 0.25 as in UV
  // mode.
  EXPECT_FLOAT_EQ(destination->paintCursor[0], -1.0f);
  // Hover without the editor resets the brush to "none" and zeroes the cursor.
  painter.visible = false;
  tool.hover(hit, destination.get());
  EXPECT_EQ(tool.brushCenter[0], -1e20f);
  EXPECT_EQ(tool.brushRadius, 1.0f);
  EXPECT_EQ(destination->paintCursor[2], 0.0f);
}

TEST_F(BakerCageStrokeTest, ReleaseCommitsAndFinishesUnlessAModifierIsHeldOrTheEditorIsHidden) {
  BakerCageStroke tool(0, &painter);
  tool.release(hit, destination.get());
  // Without a selected destination the stroke is committed but there is nothing to finish.
  tool.release(hit, nullptr);
  BakerStrokeInput shifted = hit;
  shifted.modifiers = kBakerStrokeShift;
  tool.release(shifted, destination.get());
  shifted.modifiers = kBakerStrokeAlt;
  tool.release(shifted, destination.get());
  painter.visible = false;
  tool.release(hit, destination.get());
  // The first release logs "commitStroke" and "finish", the second "commitStroke" alone. The
  // Shift, Alt and hidden-editor releases add nothing, so they do not even commit.
  EXPECT_EQ(painter.calls, (std::vector<std::string>{"commitStroke", "finish", "commitStroke"}));
}

TEST_F(BakerCageStrokeTest, ActivationLoadsTheToolsKindOfMapOnASelectedDestination) {
  BakerCageStroke offset(0, &painter), skew(1, &painter);
  EXPECT_EQ(offset.typeCode(), fourCC("BAKO"));
  EXPECT_EQ(skew.typeCode(), fourCC("BAKS"));
  offset.activate(true, destination.get());
  skew.activate(true, destination.get());
  skew.activate(false, destination.get());
  // No destination means no "begin", yet the tool still becomes the last activated one: the code
  // checked below would otherwise remain "BAKS" from the skew tool.
  offset.activate(true, nullptr);
  EXPECT_EQ(painter.calls, (std::vector<std::string>{"begin:offset", "begin:skew"}));
  EXPECT_EQ(BakerCageStroke::lastActivated, fourCC("BAKO"));
}

}  // namespace
}  // namespace orvo
