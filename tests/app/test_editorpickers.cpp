// The colour fields' picker windows on a whole editor (the headless desktop, the machine's Vulkan
// device): what the editor registers as "colorpicker" and "grayscalepicker" are the pickers a
// field opens, so that a click on a colour or a grey field shows the picker that edits it.
#include <gtest/gtest.h>

#include "gui/colorpicker.h"
#include "gui/pickerwindow.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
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

}  // namespace
}  // namespace orvo
