// kvtool gui run: the picker windows a colour field opens. Once a window exists its controls
// are named for the script (colorpicker.square, .hue, .sat, .val, .current, .previous,
// .similar0...19, .saved0...19, .hex, .R .G .B .H .S .V, .ok, .cancel, .similarbutton, .save,
// .toggle, .from, .map; grayscalepicker.ramp, .val, .current, .previous, .saved0..., .hex, .G,
// .V, .ok, .cancel, .save, .toggle, .from, .map). print pickerstate prints the shared state and
// the fields of the window of the active field's kind. The run reads the user's preferences
// first (the saved swatches); the windows are dropped with the run.
#include <string>

#include "core/preferences.h"
#include "gui/button.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/pickerwindow.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::PickerWindow;

// Reads the user's preferences (the saved swatches) as the application does at start-up, and
// drops the picker windows at the end of the run, while the GPU device still exists.
struct PickerWindowsRun {
  PickerWindowsRun() { orvo::loadPreferences(orvo::preferences()); }
  bool colourNamed = false;
  bool grayNamed = false;
  ~PickerWindowsRun() { PickerWindow::releaseInstances(); }
};

void name(RunState& r_state, const std::string& p_name, orvo::Control* p_control) {
  if (p_control) r_state.controls[p_name] = orvo::SmartReference<orvo::Control>(p_control);
}

void nameCommon(RunState& r_state, const std::string& p_prefix, PickerWindow* p_w) {
  name(r_state, p_prefix + ".val", p_w->valueStrip);
  name(r_state, p_prefix + ".current", p_w->currentSwatch);
  name(r_state, p_prefix + ".previous", p_w->previousSwatch);
  for (int i = 0; i < PickerWindow::kSwatches; ++i) name(r_state, p_prefix + ".saved" + std::to_string(i), p_w->savedSwatches[i]);
  name(r_state, p_prefix + ".hex", p_w->hexBox);
  name(r_state, p_prefix + ".ok", p_w->okButton);
  name(r_state, p_prefix + ".cancel", p_w->cancelButton);
  name(r_state, p_prefix + ".save", p_w->saveButton);
  name(r_state, p_prefix + ".toggle", p_w->samplerToggle);
  name(r_state, p_prefix + ".from", p_w->fromList);
  name(r_state, p_prefix + ".map", p_w->mapList);
}

void namePickerControls(RunState& r_state) {
  PickerWindowsRun& run = r_state.ext<PickerWindowsRun>();
  if (PickerWindow* w = PickerWindow::existingColorPicker(); w && !run.colourNamed) {
    run.colourNamed = true;
    nameCommon(r_state, "colorpicker", w);
    name(r_state, "colorpicker.square", w->square);
    name(r_state, "colorpicker.hue", w->hueStrip);
    name(r_state, "colorpicker.sat", w->saturationStrip);
    for (int i = 0; i < PickerWindow::kSwatches; ++i)
      name(r_state, "colorpicker.similar" + std::to_string(i), w->similarSwatches[i]);
    name(r_state, "colorpicker.R", w->redBox);
    name(r_state, "colorpicker.G", w->greenBox);
    name(r_state, "colorpicker.B", w->blueBox);
    name(r_state, "colorpicker.H", w->hueBox);
    name(r_state, "colorpicker.S", w->saturationBox);
    name(r_state, "colorpicker.V", w->valueBox);
    name(r_state, "colorpicker.similarbutton", w->similarButton);
  }
  if (PickerWindow* w = PickerWindow::existingGrayscalePicker(); w && !run.grayNamed) {
    run.grayNamed = true;
    nameCommon(r_state, "grayscalepicker", w);
    name(r_state, "grayscalepicker.ramp", w->ramp);
    name(r_state, "grayscalepicker.G", w->greenBox);
    name(r_state, "grayscalepicker.V", w->valueBox);
  }
}

std::string rgbJson(const float* p_rgb) {
  std::string out = "[";
  for (int i = 0; i < 3; ++i) {
    if (i) out += ", ";
    out += runNum(p_rgb[i]);
  }
  out += "]";
  return out;
}

std::string swatchJson(const orvo::ImageBox* p_box) {
  if (!p_box) return "null";
  return rgbJson(p_box->getQuad().v[orvo::GUIQuad::TOP_LEFT] + 4);
}

std::string printPickerState(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print pickerstate";
  namePickerControls(r_state);
  orvo::ColorPicker* active = PickerWindow::getActivePicker();
  PickerWindow* w = nullptr;
  const char* windowName = nullptr;
  if (active) {
    w = active->isGrayscale() ? PickerWindow::existingGrayscalePicker() : PickerWindow::existingColorPicker();
    windowName = active->isGrayscale() ? "grayscalepicker" : "colorpicker";
  } else if (orvo::UIFrame::isWindowVisible("grayscalepicker")) {
    w = PickerWindow::existingGrayscalePicker();
    windowName = "grayscalepicker";
  } else if (PickerWindow::existingColorPicker()) {
    w = PickerWindow::existingColorPicker();
    windowName = "colorpicker";
  }
  std::string out = "pickerstate={\"active\": " + (active ? guiJsonString(r_state.nameOf(active)) : "null") +
                    ", \"window\": " + (windowName ? guiJsonString(windowName) : "null");
  if (w) {
    out += ", \"hsv\": [" + runNum(w->hue) + ", " + runNum(w->saturation) + ", " + runNum(w->value) + "]";
    out += ", \"fields\": {\"H\": " + std::to_string(w->hueField) + ", \"S\": " + std::to_string(w->saturationField) +
           ", \"V\": " + std::to_string(w->valueField) + ", \"R\": " + std::to_string(w->redField) +
           ", \"G\": " + std::to_string(w->greenField) + ", \"B\": " + std::to_string(w->blueField) +
           ", \"hex\": " + std::to_string(w->hexField) + "}";
    out += ", \"start\": " + rgbJson(w->startColor) + ", \"seed\": " + std::to_string(w->seed());
    out += ", \"next\": [" + std::to_string(w->savedColumn) + ", " + std::to_string(w->savedRow) + "]";
    out += ", \"screen\": " + runBool(PickerWindow::isScreenSampling()) +
           ", \"latched\": " + runBool(PickerWindow::isScreenSamplingLatched());
    out += ", \"current\": " + swatchJson(w->currentSwatch);
    std::string similar, saved;
    for (int i = 0; i < PickerWindow::kSwatches; ++i) {
      if (i) {
        similar += ", ";
        saved += ", ";
      }
      similar += swatchJson(w->similarSwatches[i]);
      saved += rgbJson(w->savedColors[i]);
    }
    out += ", \"similar\": [" + (w->similarSwatches[0] ? similar : std::string()) + "], \"saved\": [" + saved + "]";
    std::string map;
    if (w->mapList)
      for (size_t i = 0; i < w->mapList->menu()->itemCount(); ++i) {
        if (i) map += ", ";
        map += guiJsonString(w->mapList->menu()->item(static_cast<int>(i))->label);
      }
    out += ", \"map\": [" + map + "], \"mapShown\": " + runBool(w->mapList && !w->mapList->isHidden()) +
           ", \"fromShown\": " + runBool(w->fromList && !w->fromList->isHidden());
  }
  r_state.print(out + "}");
  return "";
}

KVTOOL_GUI_RUN_PASS_HOOK(namePickerControls);
KVTOOL_GUI_RUN_PRINT("pickerstate", printPickerState);

}  // namespace

}  // namespace kvtool
