// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintSelect: the tool settings panel (the "<Tool> Settings", "Culling" and "Display"
// drawers) and the parts of the tool bar's options strip the selection tools share.
#include <string>

#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "tools/falloffwidget.h"
#include "tools/vptoolpaintselect.h"

namespace orvo {

namespace {

// The drawers' open states, shared by every selection tool while the process runs.
bool s_settingsOpen = true;
bool s_selectCullingOpen = true;

constexpr float kSliderWidth = 120.0f;
constexpr float kSliderHeight = 20.0f;

SmartReference<Drawer> makeSelectDrawer(const std::string& p_title, SmartReference<AutoWindow> p_content, bool* p_open) {
  SmartReference<Drawer> drawer(new Drawer(p_title.c_str()));
  drawer->setMinor(true);
  drawer->setContent(std::move(p_content));
  if (p_open) {
    // The state is restored before onToggle is set, so putting it back can't write to it. p_open
    // has to outlive the drawer; the callers pass statics or null.
    drawer->setOpen(*p_open);
    // The callback is kept inside the drawer, so it holds a plain pointer; a counted reference to
    // its own owner would keep the drawer alive for good.
    Drawer* self = drawer.get();
    drawer->onToggle = [self, p_open]() { *p_open = self->isOpen(); };
  }
  return drawer;
}

void addSelectCheckBox(AutoWindow& r_window, const char* p_label, const char* p_key, bool* p_value) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(box.get()));
}

// "Feather": the slider (0..100) and its number box, both clamping what they set to 0..512.
void addFeatherControls(AutoWindow& r_window, PaintSelectSettings& r_settings, bool p_inToolbar) {
  PaintSelectSettings* record = &r_settings;
  // Both controls write the same field, so both run this handler after a change. The number box
  // can go past the slider: a typed 300 stays 300, while the slider's range ends at 100.
  const Function<void(Control*)> clamp = [record](Control*) { record->feather = clampFeather(record->feather); };
  SmartReference<Slider> slider(new Slider("Feather"));
  slider->bindInt(&r_settings.feather);
  slider->setRange(0.0f, 100.0f);
  slider->step = 1.0f;
  slider->onChange = clamp;
  slider->setTooltip("painttool_select_feather", false);
  // In the tool bar the slider has a fixed size of 120 by 20; in the settings panel its size is
  // left alone.
  if (p_inToolbar) {
    slider->setQuad(GUIQuad::rect(0.0f, 0.0f, kSliderWidth, kSliderHeight));
    slider->setStretch(false, false);
  }
  r_window.add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox("Feather"));
  box->bindInt(&r_settings.feather);
  box->onChange = clamp;
  box->setTooltip("painttool_select_feather", false);
  r_window.add(SmartReference<Control>(box.get()));
}

}  // namespace

void VPToolPaintSelect::placeToolSettings(AutoWindow& r_window) {
  // The panel is rebuilt in place, so the old controls go first; without this each call would add
  // a second set of rows.
  r_window.removeAllChildren();
  r_window.clear();
  SmartReference<AutoWindow> options(new AutoWindow);
  // Reaches the tool's own override, which may replace or extend the rows: the viewport-shape
  // tools turn the flag to false and add their own box.
  addSelectionOptions(*options, true);
  r_window.add(SmartReference<Control>(makeSelectDrawer(std::string(getName()) + " Settings", options, &s_settingsOpen).get()));
  r_window.add(nullptr);
  if (supportsCulling()) {
    SmartReference<AutoWindow> culling(new AutoWindow);
    addCullingOptions(*culling);
    r_window.add(SmartReference<Control>(makeSelectDrawer("Culling", culling, &s_selectCullingOpen).get()));
    r_window.add(nullptr);
  }
  addIsolationRows(r_window, false);
  r_window.layout();
}

void VPToolPaintSelect::addSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) {
  PaintSelectSettings& s = settings();
  if (p_withAntiAliasing) {
    addSelectCheckBox(r_window, "Anti-Aliased", "painttool_select_anti_aliased", &s.antiAliased);
    r_window.add(nullptr);
  }
  if (hasFeatherOption()) {
    addFeatherControls(r_window, s, false);
    r_window.add(nullptr);
  }
  r_window.layout();
}

void VPToolPaintSelect::addToolbarSelectionOptions(AutoWindow& r_window, bool p_withAntiAliasing) {
  PaintSelectSettings& s = settings();
  if (p_withAntiAliasing) addSelectCheckBox(r_window, "Anti-Aliased", "painttool_select_anti_aliased", &s.antiAliased);
  if (hasFeatherOption()) addFeatherControls(r_window, s, true);
  r_window.layout();
}

void VPToolPaintSelect::addCullingOptions(AutoWindow& r_window) {
  PaintSelectSettings& s = settings();
  SmartReference<FalloffWidget> falloff(new FalloffWidget);
  // The widget edits the same falloff and maxAngle that the viewport-shape tools offer as two
  // sliders in the tool bar.
  falloff->bindValues(&s.falloff, &s.maxAngle);
  r_window.add(SmartReference<Control>(falloff.get()));
  r_window.add(nullptr);
  addSelectCheckBox(r_window, "Use Normal Map for Culling", "painttool_use_normal_map_for_culling", &s.useNormalMap);
  r_window.add(nullptr);
  r_window.layout();
}

void VPToolPaintSelect::addIsolationRows(AutoWindow& r_window, bool p_inToolbar) {
  // rows is where the controls go: the window itself in the tool bar, the content of a new Display
  // drawer in the panel.
  AutoWindow* rows = &r_window;
  SmartReference<AutoWindow> content;
  if (!p_inToolbar) {
    content = new AutoWindow;
    // A null state pointer means that this drawer's open state is not remembered when the panel is
    // rebuilt.
    r_window.add(SmartReference<Control>(makeSelectDrawer("Display", content, nullptr).get()));
    rows = content.get();
  }
  SmartReference<Slider> slider(new Slider("Isolation"));
  slider->bindFloat(&paintSelectIsolation);
  slider->setRange(0.0f, 1.0f);
  slider->step = 0.01f;
  slider->setTooltip("painttool_select_mask", false);
  slider->setQuad(GUIQuad::rect(0.0f, 0.0f, kSliderWidth, kSliderHeight));
  slider->setStretch(!p_inToolbar, false);
  // No capture is needed because the isolation is not part of a tool's settings: it has static
  // storage, so a change made in one tool holds for the others.
  const Function<void(Control*)> clamp = [](Control*) { paintSelectIsolation = clampIsolation(paintSelectIsolation); };
  slider->onChange = clamp;
  rows->add(SmartReference<Control>(slider.get()));
  SmartReference<TextBox> box(new TextBox);
  box->bindFloat(&paintSelectIsolation);
  box->onChange = clamp;
  box->setTooltip("painttool_select_mask", false);
  rows->add(SmartReference<Control>(box.get()));
  if (!p_inToolbar) {
    // content exists just in this case, and it is laid out before the window that holds its
    // drawer.
    content->layout();
    r_window.add(nullptr);
  }
  r_window.layout();
}

}  // namespace orvo
