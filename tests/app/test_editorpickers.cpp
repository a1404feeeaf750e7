// The colour fields' picker windows on a whole editor (the headless desktop, the machine's Vulkan
// device): what the editor registers as "colorpicker" and "grayscalepicker" are the pickers a
// field opens, so that a click on a colour or a grey field shows the picker that edits it.
#include <gtest/gtest.h>

#include "gui/colorpicker.h"
#include "gui/pickerwindow.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "gui/imagebox.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"
#include "viewport/colorsampler.h"
#include "wholeeditor.h"

namespace orvo {
namespace {

TEST(EditorPickers, AFieldShowsThePickerTheEditorRegistered) {
  WholeEditor whole("kv_pickers");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grayscale" : "colour");
    const char* name = grey ? "grayscalepicker" : "colorpicker";
    SmartReference<ColorPicker> field(new ColorPicker("Color"));
    field->setGrayscale(grey);
    ASSERT_TRUE(field->openPicker());
    PickerWindow* picker = grey ? PickerWindow::existingGrayscalePicker() : PickerWindow::existingColorPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(WindowRegistry::findWindow(name), picker);
    EXPECT_TRUE(UIFrame::isWindowVisible(name));
    EXPECT_EQ(PickerWindow::getActivePicker(), field.get());
    PickerWindow::closePickers();
  }
}

// A drag across the picker's square edits the field at every motion, and the whole drag is one
// undo step, recorded where the button comes up; OK then records nothing more.
TEST(EditorPickers, ADragInThePickerIsOneUndoStep) {
  WholeEditor whole("kv_pickers");
  if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
  Editor* editor = whole.editor;
  SkyBoxSceneObject* sky = editor->getScene()->currentSky;
  ASSERT_NE(sky, nullptr);
  SmartReference<ColorPicker> field(new ColorPicker("Color"));
  field->bindColor(sky->backgroundColor);
  editor->commitHistory(false, false);
  const int32_t before = editor->history->stepCount();
  ASSERT_TRUE(field->openPicker());
  PickerWindow* picker = PickerWindow::existingColorPicker();
  ASSERT_NE(picker, nullptr);
  for (int i = 0; i < 4; ++i) {
    picker->square->pickU = 0.2f + 0.1f * static_cast<float>(i);
    picker->square->pickV = 0.5f;
    picker->onSquarePicked();
    editor->afterInput(true, true, true, false);
  }
  EXPECT_EQ(editor->history->stepCount(), before) << "nothing is recorded while the button is down";
  editor->afterInput(false, false, false, true);
  EXPECT_EQ(editor->history->stepCount(), before + 1);
  PickerWindow::pickerOK();
  editor->afterInput(false, false, false, true);
  EXPECT_EQ(editor->history->stepCount(), before + 1);
  EXPECT_NE(sky->backgroundColor[0], sky->backgroundColor[1]) << "the drag reached the sky";

  // A sample dragged over a view: each motion hands the picker the colour under the cursor, and
  // the pick at the release ends the gesture as one step.
  ASSERT_TRUE(field->openPicker());
  ColorSampler& sampler = editor->colorSampler;
  ASSERT_TRUE(sampler.waitingForInput());
  for (int i = 0; i < 4; ++i) {
    ColorSampleSlot& slot = sampler.slots[2];
    slot.valid = 1;
    slot.colour[0] = 0.1f * static_cast<float>(i + 1);
    slot.colour[1] = slot.colour[2] = 0.05f;
    ASSERT_TRUE(sampler.notifyChanged());
    editor->afterInput(true, true, true, false);
  }
  EXPECT_EQ(editor->history->stepCount(), before + 1) << "nothing is recorded while the button is down";
  EXPECT_NEAR(sky->backgroundColor[0], 0.4f, 1e-5f);
  sampler.notifyPicked();
  editor->afterInput(false, false, false, true);
  EXPECT_EQ(editor->history->stepCount(), before + 2);
  PickerWindow::pickerOK();
}

// Escape, closing the picker's frame and Cancel put the start colour back and record that as a
// step of its own, named after the field like its edits: left unrecorded, the next edit's step
// took it in, and undoing that edit brought back the colour the user had cancelled; unlabelled,
// the History window listed it as "Unnamed Action".
TEST(EditorPickers, ClosingAfterAnEditRecordsTheStartColourAgainUnderTheFieldsName) {
  enum Closing { kEscape, kFrameClosed, kCancelButton };
  for (const Closing closing : {kEscape, kFrameClosed, kCancelButton}) {
    SCOPED_TRACE(closing == kEscape ? "Escape" : closing == kFrameClosed ? "frame closed" : "Cancel");
    WholeEditor whole("kv_pickers");
    if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
    Editor* editor = whole.editor;
    SkyBoxSceneObject* sky = editor->getScene()->currentSky;
    ASSERT_NE(sky, nullptr);
    SmartReference<ColorPicker> field(new ColorPicker("Color"));
    field->bindColor(sky->backgroundColor);
    field->setUndoLabel("Modify Sky Color");
    editor->commitHistory(false, false);
    const float start = sky->backgroundColor[0];
    const int32_t before = editor->history->stepCount();
    ASSERT_TRUE(field->openPicker());
    PickerWindow* picker = PickerWindow::existingColorPicker();
    ASSERT_NE(picker, nullptr);
    picker->square->pickU = 0.9f;
    picker->square->pickV = 0.3f;
    picker->onSquarePicked();
    editor->afterInput(false, false, false, true);
    ASSERT_EQ(editor->history->stepCount(), before + 1);
    const float edited = sky->backgroundColor[0];
    ASSERT_NE(edited, start);
    if (closing == kFrameClosed) {
      picker->onFrameClosed();
    } else if (closing == kEscape) {
      PickerWindow::cancelAndClose();
    } else {
      PickerWindow::pickerCancel();
      editor->afterInput(false, false, false, true);  // the button's release
    }
    editor->afterInput(false, false, false, false);
    EXPECT_EQ(sky->backgroundColor[0], start);
    EXPECT_EQ(editor->history->stepCount(), before + 2) << "the start colour put back is a step";
    EXPECT_EQ(editor->history->currentStepName(), "Modify Sky Color") << "named after the field, not unnamed";
    // A later edit (of the green alone), undone, keeps the start red.
    sky->backgroundColor[1] += 0.25f;
    editor->commitHistory(true, false);
    ASSERT_EQ(editor->history->stepCount(), before + 3);
    ASSERT_TRUE(editor->stepHistory(-1));
    EXPECT_EQ(editor->getScene()->currentSky->backgroundColor[0], start);
    ASSERT_TRUE(editor->stepHistory(-1));
    EXPECT_EQ(editor->getScene()->currentSky->backgroundColor[0], edited);
    PickerWindow::closePickers();
  }
}

// Opening a scene, making a new one or applying a workspace while a picker samples a field of the
// scene's sky cancels the run: the start colour goes back, the sampler stops and the picker
// closes before the sky is replaced. Left running, the loupe and the picker stayed up and the
// next click wrote the sampled colour into the sky that had been freed with the old scene.
TEST(EditorPickers, ASceneOpenedOrMadeOrAWorkspaceAppliedWhileSamplingCancelsTheRun) {
  enum Change { kOpen, kNew, kWorkspace };
  for (const Change change : {kOpen, kNew, kWorkspace}) {
    SCOPED_TRACE(change == kOpen ? "open" : change == kNew ? "new" : "workspace");
    WholeEditor whole("kv_pickers");
    if (!whole.ready()) GTEST_SKIP() << "no Vulkan device";
    Editor* editor = whole.editor;
    const std::string saved = whole.folder + "/saved.qxscene";
    ASSERT_TRUE(editor->saveScene(saved, 0, true));
    SkyBoxSceneObject* sky = editor->getScene()->currentSky;
    ASSERT_NE(sky, nullptr);
    SmartReference<ColorPicker> field(new ColorPicker("Color"));
    field->bindColor(sky->backgroundColor);
    const float start = sky->backgroundColor[0];
    ASSERT_TRUE(field->openPicker());
    ColorSampler& sampler = editor->colorSampler;
    ASSERT_TRUE(sampler.waitingForInput());
    sampler.slots[2].valid = 1;
    sampler.slots[2].colour[0] = start + 0.25f;
    ASSERT_TRUE(sampler.notifyChanged());
    ASSERT_NE(sky->backgroundColor[0], start);
    // Held here, the old sky outlives the scene change, so that what reaches it shows.
    SmartReference<SkyBoxSceneObject> kept(sky);
    if (change == kOpen) ASSERT_TRUE(editor->loadScene(saved, 0, false, true));
    else if (change == kNew) editor->newScene(false);
    else editor->applyWorkspace("Default");
    EXPECT_FALSE(sampler.waitingForInput());
    EXPECT_EQ(PickerWindow::getActivePicker(), nullptr);
    EXPECT_FALSE(UIFrame::isWindowVisible("colorpicker"));
    EXPECT_EQ(kept->backgroundColor[0], start) << "the cancel put the start colour back";
    EXPECT_FALSE(sampler.notifyChanged()) << "no run is left to hand a colour on";
    PickerWindow::closePickers();
  }
}

}  // namespace
}  // namespace orvo
