// The Keyframes window's model on a scene of its own: explorer positions and hashes, the undo
// state's matching by index and name (and its bounds), the floating value box's refusals, Home
// on tangent weights, the value-zoom slider's mapping, a double click on a curve timed by the
// clicks' events and the clipboard's name limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../renderer/logcapture.h"
#include "anim/animatedproperty.h"
#include "anim/animatedpropertyset.h"
#include "anim/timeline.h"
#include "editor/animatedpropertyeditor.h"
#include "editor/clipboardtrackdata.h"
#include "editor/propertycurveeditor.h"
#include "editor/propertyeditorselectionstate.h"
#include "editor/propertyexplorercontrol.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "scene/scene.h"
#include "scene/transformsceneobject.h"

namespace orvo {
namespace {

bool logged(const kvtest::LogCapture& p_log, const std::string& p_part) {
  for (const std::string& line : p_log.lines())
    if (line.find(p_part) != std::string::npos) return true;
  return false;
}

// A scene with one selected group "G" whose "Translation X" has keys at 10, 20 and 30, shown
// in a Keyframes window with that property's row selected.
struct Fixture {
  Fixture() : scene(new Scene(false)), group(new GroupSceneObject(scene.get())) {
    group->name.assign(1, 'G');
    scene->root->addChild(SmartReference<SceneObject>(group.get()), false);
    scene->selection.push_back(SmartReference<SceneObject>(group.get()));
    property = group->getPropertySet()->findAnimatedProperty("Translation X", nullptr, true);
    for (uint32_t f : {10u, 20u, 30u}) property->keys.setKeyFrame(double(f) / 10.0, f, KEYFRAME_SPLINE);
    window = new AnimatedPropertyEditor([this]() { return scene.get(); });
    window->syncWithScene(true);
    PropertyExplorerControl& explorer = *window->getExplorer();
    for (PropertyExplorerEntry* entry : explorer.allEntries)
      if (entry->property == property) explorer.selectEntry(entry, false, false);
  }
  PropertyCurveEditor& editor() { return *window->getCurveEditor(); }
  GraphCurveData& curve() { return *editor().curves.at(0); }

  SmartReference<Scene> scene;
  SmartReference<GroupSceneObject> group;
  AnimatedProperty* property = nullptr;
  SmartReference<AnimatedPropertyEditor> window;
};

TEST(PropertyExplorer, RowsHashTheirPositionAndRefuseCycles) {
  PropertyExplorerEntry root("Keyframes"), other("Other");
  PropertyExplorerEntry* a = root.addChild(std::unique_ptr<PropertyExplorerEntry>(new PropertyExplorerEntry("A")));
  PropertyExplorerEntry* b = other.addChild(std::unique_ptr<PropertyExplorerEntry>(new PropertyExplorerEntry("B")));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pathHash, b->pathHash) << "the hash follows the position, not the name";
  PropertyExplorerEntry* a2 = root.addChild(std::unique_ptr<PropertyExplorerEntry>(new PropertyExplorerEntry("A")));
  EXPECT_NE(a->pathHash, a2->pathHash);
  EXPECT_EQ(a2->indexInParent, 1u);
  EXPECT_EQ(a2->depth, 1);
  EXPECT_FALSE(a->attach(&root)) << "an ancestor cannot become a child";
  EXPECT_FALSE(a->attach(a));
  EXPECT_EQ(root.parent, nullptr);
  EXPECT_EQ(a->children.size(), 0u);
}

TEST(PropertyEditorSelectionState, KeysComeBackByFrameThenByIndexWithinTheLiveKeys) {
  Fixture f;
  ASSERT_EQ(f.editor().curveCount(), 1u);
  f.curve().setFrameSelected(20, true);
  f.curve().setFrameSelected(30, true);
  f.window->saveCurveStates();
  ASSERT_EQ(PropertyEditorSelectionState::savedCurveStates.size(), 1u);
  // The key at 30 moves to 33 (as an undo would give it), and a second saved position points
  // past the live keys: the frame 20 comes back by frame, 33 by its old index, the bad index not.
  KeyFrame moved = f.property->keys.getKeyFrame(2);
  moved.frame = 33;
  f.property->keys.overwriteKeyFrame(2, moved);
  PropertyCurveState& state = *PropertyEditorSelectionState::savedCurveStates[0];
  state.selectedFrames.push_back(77);
  state.selectedKeyIndices.push_back(99);
  f.window->restoreCurveStates();
  ASSERT_EQ(f.editor().curveCount(), 1u);
  EXPECT_EQ(f.curve().frameIndices, (std::vector<uint32_t>{20, 33}));
  EXPECT_TRUE(PropertyEditorSelectionState::savedCurveStates.empty());
  EXPECT_TRUE(PropertyEditorSelectionState::savedExplorerRows.empty());
}

TEST(PropertyEditorSelectionState, ARenamedOrMissingPropertyIsSkippedWithItsWarning) {
  Fixture f;
  f.curve().setFrameSelected(10, true);
  f.window->saveCurveStates();
  ASSERT_EQ(PropertyEditorSelectionState::savedCurveStates.size(), 1u);
  PropertyEditorSelectionState::savedCurveStates[0]->propertyName = "Old Name";
  std::unique_ptr<PropertyCurveState> missing(new PropertyCurveState(*PropertyEditorSelectionState::savedCurveStates[0]));
  missing->propertyIndex = 5000;
  PropertyEditorSelectionState::savedCurveStates.push_back(std::move(missing));
  kvtest::LogCapture log;
  f.window->restoreCurveStates();
  EXPECT_TRUE(logged(log, "Unable to restore state for selected property, expected Old Name at index"));
  EXPECT_TRUE(logged(log, "can't find property Old Name (index 5000) for object G"));
  EXPECT_TRUE(f.curve().frameIndices.empty()) << "nothing of a skipped state is applied";
}

TEST(PropertyCurveEditor, ValueBoxRefusalsHomeAndTheValueZoomSlider) {
  Fixture f;
  PropertyCurveEditor& editor = f.editor();
  kvtest::LogCapture log;
  editor.editBoxCurve = 3;
  editor.getEntryFromFloatingTextBox("1");
  EXPECT_TRUE(logged(log, "getEntryFromFloatingTextBox curve index 3 exceeds 1"));
  editor.editBoxCurve = 0;
  editor.editBoxFrame = 15;
  editor.getEntryFromFloatingTextBox("1");
  EXPECT_TRUE(logged(log, "knot frame index 15 not found"));
  editor.editBoxFrame = 20;
  editor.getEntryFromFloatingTextBox("2.5");
  EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).value, 2.5);
  EXPECT_EQ(f.property->keys.getKeyFrame(1).lerptype, KEYFRAME_SPLINE) << "only the value changes";
  // A value no float holds leaves the key as it was (not 0, not infinity); text without a
  // number is 0; 3e38 is taken.
  for (const char* typed : {"1e39", "-1e39", "inf", "nan", "1e400"}) {
    editor.getEntryFromFloatingTextBox(typed);
    EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).value, 2.5) << typed;
  }
  editor.getEntryFromFloatingTextBox("3e38");
  EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).value, 3e38);
  editor.getEntryFromFloatingTextBox("abc");
  EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).value, 0.0);
  // A property with a range holds a typed value to it.
  const float minimum = f.property->minimum, maximum = f.property->maximum;
  f.property->minimum = -10.0f;
  f.property->maximum = 10.0f;
  for (const auto& [typed, wanted] : {std::pair<const char*, double>{"1e39", 10.0}, {"-1e39", -10.0}, {"4", 4.0}}) {
    editor.getEntryFromFloatingTextBox(typed);
    EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).value, wanted) << typed;
  }
  f.property->minimum = minimum;
  f.property->maximum = maximum;
  editor.getEntryFromFloatingTextBox("2.5");
  // Home: a spline key's weights go back to 1.
  KeyFrame key = f.property->keys.getKeyFrame(1);
  key.weighIn = 2.0;
  key.weighOut = 0.5;
  f.property->keys.overwriteKeyFrame(1, key);
  f.curve().setFrameSelected(20, true);
  EXPECT_TRUE(editor.resetTangents());
  EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).weighIn, 1.0);
  EXPECT_DOUBLE_EQ(f.property->keys.getKeyFrame(1).weighOut, 1.0);
  for (const auto& [slider, zoom] : {std::pair<float, float>{0.5f, 0.5f}, {1.5f, 3.0f}, {2.0f, 5.0f}}) {
    f.window->setValueZoomFromSlider(slider);
    EXPECT_FLOAT_EQ(editor.valueZoom, zoom) << slider;
  }
  EXPECT_EQ(editor.getCurve(7), nullptr);
  EXPECT_TRUE(logged(log, "PropertyCurveEditor::getCurve invalid index 7 exceeds 1"));
}

TEST(GraphCurveData, KeysNearTheFloatLimitsFitInsideTheGraph) {
  // Keys at -3e38 and 3e38: the span and its margins are past the float range, yet the range
  // fitted and shown holds both keys, finite.
  Fixture f;
  f.property->keys.overwriteKeyFrame(0, [&] {
    KeyFrame k = f.property->keys.getKeyFrame(0);
    k.value = -3e38;
    return k;
  }());
  f.property->keys.overwriteKeyFrame(2, [&] {
    KeyFrame k = f.property->keys.getKeyFrame(2);
    k.value = 3e38;
    return k;
  }());
  f.scene->timeline.setSelectedStartFrameIndex(10);
  f.scene->timeline.setSelectedEndFrameIndex(30);
  GraphCurveData& curve = f.curve();
  const GUIQuad graph = GUIQuad::rect(0.0f, 0.0f, 400.0f, 200.0f);
  for (float zoom : {1.0f, 0.5f, 4.0f}) {
    curve.setRects(graph, true, graph, false, false, zoom);
    EXPECT_TRUE(std::isfinite(curve.displayMin) && std::isfinite(curve.displayMax)) << zoom;
    EXPECT_LT(curve.displayMin, curve.displayMax) << zoom;
    if (zoom > 1.0f) continue;
    for (double v : {-3e38, 3e38, 0.0}) {
      const float y = curve.ny(v);
      EXPECT_TRUE(y >= 0.0f && y <= 1.0f) << v << " at zoom " << zoom << ": " << y;
    }
  }
}

TEST(PropertyCurveEditor, DoubleClickOnACurveIsTimedByTheEventsNotByThePasses) {
  struct Case {
    double gap;      // from the first click's release to the second press
    float passStep;  // the frame step of the pass between them
    uint32_t keys;   // a double click adds a fourth
  };
  for (const Case& c : {Case{0.05, 0.5f, 4u}, Case{0.5, 0.02f, 3u}}) {
    Fixture f;
    PropertyCurveEditor& editor = f.editor();
    ASSERT_EQ(f.property->keys.getKeyFrameCount(), 3u);
    // Every point is on the curve and none on a key or the playback line.
    editor.curvePickRadius = 1.0e9f;
    editor.knotPickRadius = editor.playheadPickRadius = -1.0f;
    Input input;
    const double start = guiCurrentTime();
    for (double at : {start, start + c.gap}) {
      input.beginFrame();
      input.queueButton(Control::LEFT, true, 0, 0, at);
      input.endFrame(0.0);
      editor.onMouseDown(Control::LEFT, 0.0f, 0.0f, input);
      input.beginFrame();
      input.queueButton(Control::LEFT, false, 0, 0, at);
      input.endFrame(0.0);
      editor.onMouseUp(Control::LEFT, 0.0f, 0.0f, input);
      advanceGUIClock(c.passStep);
      editor.runTimers(c.passStep, true);
    }
    EXPECT_EQ(f.property->keys.getKeyFrameCount(), c.keys) << c.gap;
  }
}

TEST(PropertyCurveEditor, DeletingManySelectedKeysIsOnePassWithTheKeyByKeyResult) {
  Fixture f;
  for (uint32_t frame = 40; frame < 40 + 3000; ++frame)
    f.property->keys.setKeyFrame(double(frame % 17), frame, int32_t(frame % 3));
  GraphCurveData& curve = f.curve();
  // Every third key, the first and last, and two frames that hold no key (one before them all).
  std::vector<uint32_t> selected{15, 10, 3039, 5};
  for (uint32_t frame = 41; frame < 3039; frame += 3) selected.push_back(frame);
  KeyFrameSequence expected = f.property->keys;
  for (uint32_t frame : selected) {
    const KeyFrame* keys = expected.keys();
    for (uint32_t i = 0; i < expected.getKeyFrameCount(); ++i)
      if (keys[i].frame == frame) {
        expected.removeKeyFrames(i, 1);
        break;
      }
  }
  curve.frameIndices = selected;
  kvtest::LogCapture log;
  const uint64_t editsBefore = animationEditCount();
  curve.deleteSelectedKeyFrames();
  EXPECT_EQ(animationEditCount() - editsBefore, 1u) << "one edit, not one per key";
  ASSERT_EQ(f.property->keys.getKeyFrameCount(), expected.getKeyFrameCount());
  EXPECT_EQ(std::memcmp(f.property->keys.keys(), expected.keys(), sizeof(KeyFrame) * expected.getKeyFrameCount()), 0);
  size_t warnings = 0;
  for (const std::string& line : log.lines())
    warnings += line.find("deleteSelectedKeyFrames invalid selection - bad knot index") != std::string::npos;
  EXPECT_EQ(warnings, 2u) << "frames 5 and 15 hold no key";
  EXPECT_TRUE(curve.frameIndices.empty());
}

TEST(ClipBoardTrackData, ANameTooLongForTheRecordIsCut) {
  Fixture f;
  f.property->name = std::string(600, 'x');
  f.curve().setFrameSelected(10, true);
  ClipBoardTrackData record;
  ASSERT_TRUE(record.saveSelectedTrackData(f.curve()));
  EXPECT_EQ(record.propertyName.size(), ClipBoardTrackData::kNameCapacity - 1);
  ASSERT_EQ(record.keys.size(), 1u);
  EXPECT_EQ(record.keys[0].frame, 10u);
  EXPECT_EQ(record.groupPath.front(), "Transform");
}

}  // namespace
}  // namespace orvo
