// The gradient editor without a window system: its sizes, the channel sections a mask builds
// (order, Normal left out, grey controls for one-component maps, closed sections kept), the
// delete buttons' selection rules, the boxes letting go of a gradient the slider emptied, a
// handler of a dropped section, the clamps of the symmetry and stencil pushed into the gradient
// slot, and the tool bar's culling and falloff boxes.
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "gui/button.h"
#include "gui/colorpicker.h"
#include "gui/drawer.h"
#include "gui/gradientslider.h"
#include "gui/pickerwindow.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "paint/effectpaint.h"
#include "resource/resource.h"
#include "tools/gradienteditor.h"

using namespace orvo;

namespace {

constexpr int kMask = 0, kNormal = 1, kAlbedo = 2, kRoughness = 5;

class GradientToolEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    registerPaintEffect();
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {kNormal, kAlbedo, kRoughness}) project->enableChannel(c);
    ProjectMapOptions options = project->mapOptions;
    options.formats[kRoughness] = 7;  // one component
    options.formats[kAlbedo] = 0;
    project->setMapOptions(options);
    project->finalizeChannelList();
    project->cancelUpdates();
    layer = project->newEffectLayer(effectTag("PINT"));
    ASSERT_TRUE(layer);
    project->insertAndSelect(layer);
    paint = dynamic_cast<EffectPaint*>(layer->contentEffect.get());
    ASSERT_NE(paint, nullptr);
    setCurrentProject(project.get());
    editor = SmartReference<GradientEditor>(new GradientEditor());
    WindowRegistry::registerWindow("gradienteditor", SmartReference<Window>(editor.get()));
  }
  void TearDown() override {
    WindowRegistry::unregisterWindow("gradienteditor");
    setCurrentProject(nullptr);
    host = nullptr;
    editor = nullptr;
    paint = nullptr;
    layer = nullptr;
    project = nullptr;
    releaseAllResources();
  }
  // The drawer titles p_mask builds into a fresh host.
  std::vector<std::string> build(uint32_t p_mask) {
    host = SmartReference<AutoWindow>(new AutoWindow());
    GradientEditor::placeChannels(*host, p_mask);
    std::vector<std::string> titles;
    for (const SmartReference<Control>& item : host->items)
      if (auto* drawer = dynamic_cast<Drawer*>(item.get())) titles.push_back(drawer->getText());
    return titles;
  }
  GradientData& albedo() { return paint->colourGradients.gradients[kAlbedo]; }
  // Three stops at 0, 0.5 and 1; the one at p_index selected.
  void threeStops(int p_index) {
    GradientData& g = albedo();
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    g.addHandle(0.5f, -1.0f, grey, false);
    GradientData::sortAndUpdateWeights(g.handles, true);
    g.selectIndex(p_index);
  }
  bool logged(uint32_t p_from, const std::string& p_text) {
    for (uint32_t i = p_from; i < logEntryCount(); ++i) {
      LogEntry entry;
      if (getLogEntry(i, entry) && entry.text.find(p_text) != std::string::npos) return true;
    }
    return false;
  }

  SmartReference<LayerProject> project;
  SmartReference<Layer> layer;
  EffectPaint* paint = nullptr;
  SmartReference<GradientEditor> editor;
  SmartReference<AutoWindow> host;
};

TEST_F(GradientToolEditor, AsksForItsMinimumAloneAndItsHostsWidthInAHost) {
  float w = 0, h = 0;
  bool sx = true, sy = false;
  editor->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 300.0f);
  EXPECT_EQ(h, 600.0f);
  EXPECT_FALSE(sx);
  EXPECT_TRUE(sy);
  SmartReference<AutoWindow> panel(new AutoWindow());
  panel->setSpacing(6, 6, 4, 4);
  panel->setQuad(GUIQuad::rect(0, 0, 500, 900));
  editor->host = panel;
  editor->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 488.0f);
  EXPECT_EQ(h, 900.0f - 6.0f - 32.0f);
  panel->setQuad(GUIQuad::rect(0, 0, 200, 100));
  editor->getLayoutSize(w, h, sx, sy);
  EXPECT_EQ(w, 300.0f);
  EXPECT_EQ(h, 600.0f);
  editor->host = nullptr;
}

TEST_F(GradientToolEditor, SectionsFollowTheDisplayOrderWithoutNormal) {
  EXPECT_TRUE(build(1u << kNormal).empty());
  const std::vector<std::string> titles = build((1u << kAlbedo) | (1u << kNormal) | (1u << kMask));
  EXPECT_EQ(titles, (std::vector<std::string>{"Albedo", "Mask"}));
  EXPECT_TRUE(editor->channels[kAlbedo].colorSlider);
  EXPECT_FALSE(editor->channels[kNormal].colorSlider);
}

TEST_F(GradientToolEditor, OneComponentMapsEditGreyStops) {
  build((1u << kAlbedo) | (1u << kRoughness));
  ASSERT_TRUE(editor->channels[kRoughness].colorPicker && editor->channels[kAlbedo].colorPicker);
  EXPECT_TRUE(editor->channels[kRoughness].colorPicker->isGrayscale());
  EXPECT_TRUE(paint->colourGradients.gradients[kRoughness].gray);
  EXPECT_FALSE(editor->channels[kAlbedo].colorPicker->isGrayscale());
  EXPECT_FALSE(albedo().gray);
  EXPECT_TRUE(editor->channels[kAlbedo].alphaPicker->isGrayscale());
}

TEST_F(GradientToolEditor, AClosedSectionStaysClosedOverRebuilds) {
  build(1u << kAlbedo);
  auto* drawer = dynamic_cast<Drawer*>(host->items.front().get());
  ASSERT_NE(drawer, nullptr);
  drawer->setOpen(false);
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    build((1u << kAlbedo) | (1u << kRoughness));
    auto* again = dynamic_cast<Drawer*>(host->items.front().get());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isOpen());
  }
  EXPECT_TRUE(editor->channels[kRoughness].sectionOpen);
}

TEST_F(GradientToolEditor, DeletingAStopSelectsItsLeftNeighbourOrTheNewFirst) {
  struct Case {
    int selected;
    float expectedPosition;  // of the stop selected afterwards
  };
  for (const Case& c : {Case{0, 0.5f}, Case{1, 0.0f}, Case{2, 0.5f}}) {
    albedo().resetToDefault();
    threeStops(c.selected);
    build(1u << kAlbedo);
    editor->onDeleteColorHandle(editor->channels[kAlbedo].deleteColorButton.get());
    int index = 0;
    GradientHandle* now = albedo().getSelectedColor(index, true);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(albedo().handleCount(), 2) << "selected " << c.selected;
    EXPECT_EQ(now->position, c.expectedPosition) << "selected " << c.selected;
  }
  // The last stop stays.
  albedo().resetToDefault();
  build(1u << kAlbedo);
  editor->onDeleteColorHandle(editor->channels[kAlbedo].deleteColorButton.get());
  editor->onDeleteColorHandle(editor->channels[kAlbedo].deleteColorButton.get());
  EXPECT_EQ(albedo().handleCount(), 1);
}

// The slider's own Delete (its menu, or a stop dragged off) may take the last stop: the position
// box and the swatch must let go of it, or they keep editing the freed list.
TEST_F(GradientToolEditor, EmptyingTheGradientFromTheSliderUnbindsTheBoxAndSwatch) {
  albedo().resetToDefault();
  build(1u << kAlbedo);
  GradientEditor::ChannelRecord& r = editor->channels[kAlbedo];
  while (!albedo().handles.empty()) r.colorSlider->deleteStop(albedo().handles.front().uid);
  albedo().handles = std::vector<GradientHandle>();  // the old storage is released
  std::string shown;
  EXPECT_FALSE(r.colorPositionBox->converter().toString(shown)) << shown;
  r.colorPositionBox->converter().setFloat(0.25f);
  EXPECT_EQ(r.colorPositionBox->converter().getFloat(), -1.0f);
  const float* storage = r.colorPicker->getColorStorage();
  EXPECT_TRUE(albedo().handles.empty());
  volatile float own = storage[0] + storage[1] + storage[2];  // its own colour, still readable
  (void)own;
}

// A picker opened on the swatch, then another stop selected on the slider, then Cancel: the
// picker let go of the first stop when the swatch moved, so Cancel writes nothing into the stop
// now selected (it used to put the first stop's start colour there), and the first stop keeps
// what was picked for it.
TEST_F(GradientToolEditor, AnotherStopSelectedUnderAnOpenPickerIsLeftAsItWasByCancel) {
  albedo().resetToDefault();
  threeStops(0);
  build(1u << kAlbedo);
  GradientEditor::ChannelRecord& r = editor->channels[kAlbedo];
  ASSERT_TRUE(r.colorPicker->openPicker());
  ASSERT_EQ(PickerWindow::getActivePicker(), r.colorPicker.get());
  r.colorPicker->setColor(ColorRGBA{0.9f, 0.1f, 0.2f, 1.0f}, true);  // an edit of the first stop
  const float second[3] = {albedo().handles[1].color[0], albedo().handles[1].color[1], albedo().handles[1].color[2]};
  r.colorSlider->selectHandle(1, true);
  ASSERT_EQ(r.colorPicker->getColorStorage(), albedo().handles[1].color) << "the swatch follows the selection";
  EXPECT_EQ(PickerWindow::getActivePicker(), nullptr) << "the picker let go of the first stop";
  PickerWindow::pickerCancel();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(albedo().handles[1].color[i], second[i]) << i;
  EXPECT_EQ(albedo().handles[0].color[0], 0.9f) << "the first stop keeps its edit";
  PickerWindow::closePickers();
}

TEST_F(GradientToolEditor, AHandlerOfADroppedSectionWarnsAndChangesNothing) {
  build(1u << kAlbedo);
  SmartReference<Button> old = editor->channels[kAlbedo].deleteColorButton;
  build(1u << kAlbedo);
  const uint32_t from = logEntryCount();
  editor->onDeleteColorHandle(old.get());
  EXPECT_TRUE(logged(from, "GradientEditor::onDeleteColorHandle - bad UI state"));
  EXPECT_EQ(albedo().handleCount(), 2);
}

TEST_F(GradientToolEditor, PushedSymmetryAndStencilAreClampedIntoTheGradientSlot) {
  editor->symmetry.count = 40;
  editor->pushSymmetry();
  EXPECT_EQ(paint->tools.slot(1).brush.symmetry.count, 16);
  editor->stencil.scaleU = 0.0f;
  editor->pushStencil();
  EXPECT_FLOAT_EQ(paint->tools.slot(1).brush.stencil.scaleU, 0.001f);
  EXPECT_EQ(paint->tools.slot(0).brush.symmetry.count, BrushSymmetrySettings().count);
  // Without a paint layer nothing is pushed.
  setCurrentProject(nullptr);
  editor->symmetry.count = 3;
  editor->pushSymmetry();
  EXPECT_EQ(paint->tools.slot(1).brush.symmetry.count, 16);
}

// The tool bar's culling and falloff boxes hold a typed number to their sliders' ranges.
TEST_F(GradientToolEditor, TypedCullingAndFalloffKeepToTheirSliders) {
  host = SmartReference<AutoWindow>(new AutoWindow());
  editor->placeToolBar(*host);
  TextBox* angle = nullptr;
  TextBox* falloff = nullptr;
  for (const SmartReference<Control>& item : host->items) {
    auto* box = dynamic_cast<TextBox*>(item.get());
    if (box && box->getTooltipKey() == "painttool_backface_culling") angle = box;
    if (box && box->getTooltipKey() == "painttool_backface_falloff") falloff = box;
  }
  ASSERT_TRUE(angle && falloff);
  const struct {
    const char* text;
    float angle, falloff;
  } typed[] = {{"400", 180.0f, 1.0f}, {"-5", 0.01f, 0.0f}, {"nan", 0.01f, 0.0f}, {"0.3", 0.3f, 0.3f}};
  for (const auto& v : typed) {
    angle->setText(v.text);
    angle->commit();
    falloff->setText(v.text);
    falloff->commit();
    EXPECT_FLOAT_EQ(editor->backfaceCulling, v.angle) << v.text;
    EXPECT_FLOAT_EQ(editor->backfaceFalloff, v.falloff) << v.text;
  }
}

}  // namespace
