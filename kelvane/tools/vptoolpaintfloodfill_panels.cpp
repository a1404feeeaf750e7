// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolPaintFloodFill: the tool settings panel (the "Fill Settings", "Stencil" and "Culling"
// drawers) and the toolbar options strip.
#include "gui/checkbox.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "tools/falloffwidget.h"
#include "layerui/filleditor.h"
#include "tools/painttooltarget.h"
#include "tools/stencilwidget.h"
#include "tools/vptoolpaintfloodfill.h"

namespace orvo {

namespace {

// The drawers' open states, kept while the process runs.
bool s_fillSettingsOpen = true;
bool s_cullingOpen = true;

// Wraps a panel in a titled drawer. When p_open is given, the drawer starts in that state and
// writes each toggle back through the pointer, so p_open must outlive the drawer; the file's
// statics do. With null the state is not remembered across rebuilds. The handler captures a raw
// pointer because a SmartReference held by the drawer's own callback would keep the drawer alive
// forever.
SmartReference<Drawer> makeDrawer(const char* p_title, SmartReference<AutoWindow> p_content, bool* p_open) {
  SmartReference<Drawer> drawer(new Drawer(p_title));
  drawer->setContent(std::move(p_content));
  if (p_open) {
    drawer->setOpen(*p_open);
    Drawer* self = drawer.get();
    drawer->onToggle = [self, p_open]() { *p_open = self->isOpen(); };
  }
  return drawer;
}

// The box is bound to the caller's bool by address, so p_value has to stay valid for as long as
// the box exists.
SmartReference<CheckBox> makeCheckBox(const char* p_label, const char* p_key, bool* p_value) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_key, false);
  return box;
}

}  // namespace

void VPToolPaintFloodFill::placeToolSettings(AutoWindow& r_window) {
  FillEditor* editor = FillEditor::find();
  // This test comes before the window is emptied: without an editor or an active paint target the
  // previous content stays as it was.
  if (!editor || !PaintToolTarget::active()) return;
  r_window.removeAllChildren();
  r_window.clear();
  FloodFillSettings& s = settings();
  const Function<void(Control*)> none;

  SmartReference<AutoWindow> fill(new AutoWindow);
  FalloffWidget::addSliderPair(*fill, "Tolerance", "painttool_floodfill_tolerance", &s.tolerance, 0.0f, 1.0f, 2.0f, none);
  fill->add(SmartReference<Control>(makeCheckBox("Solid", "painttool_floodfill_solid", &s.solid).get()));
  fill->addStretchSpace();
  fill->add(SmartReference<Control>(makeCheckBox("Anti-Aliased", "painttool_floodfill_anti_aliased", &s.antiAliased).get()));
  fill->add(nullptr);
  SmartReference<ListBox> applyTo(new ListBox("Apply To: "));
  applyTo->addLabel("Contiguous Mesh");
  applyTo->addLabel("UV Island");
  // The list works directly on the setting, so the order of the labels above defines the stored
  // number: 0 is "Contiguous Mesh" and 1 is "UV Island". Reordering them changes what existing
  // settings mean.
  applyTo->bindInt(&s.applyTo);
  applyTo->setTooltip("painttool_floodfill_apply_to", false);
  fill->add(SmartReference<Control>(applyTo.get()));
  fill->add(nullptr);
  SmartReference<ListBox> selectFrom(new ListBox("Select From: "));
  selectFrom->addLabel("Current Layer");
  selectFrom->addLabel("All Layers");
  // Unlike "Apply To", this list is not bound. The stored index is selected once here, and the
  // handler below copies later choices back into the settings record, which must therefore outlive
  // the list.
  selectFrom->selectIndex(s.selectFrom, false);
  selectFrom->setTooltip("painttool_floodfill_select_from", false);
  ListBox* selectFromList = selectFrom.get();
  FloodFillSettings* record = &s;
  selectFrom->onChange = [record, selectFromList](Control*) { record->selectFrom = selectFromList->selectedIndex(); };
  fill->add(SmartReference<Control>(selectFrom.get()));
  fill->add(nullptr);
  fill->layout();
  editor->fillSettingsDrawer = makeDrawer("Fill Settings", fill, &s_fillSettingsOpen);
  r_window.add(SmartReference<Control>(editor->fillSettingsDrawer.get()));
  r_window.add(nullptr);

  // Each rebuild replaces the panel held by the tool. Its callbacks capture the tool and the host
  // window as raw pointers, so both must outlive the panel.
  stencilPanel = new StencilWidget();
  stencilPanel->setQuad(GUIQuad::rect(0.0f, 0.0f, 200.0f, 50.0f));
  stencilPanel->settingsProvider = [this]() -> BrushStencilSettings* { return &stencilCopy; };
  stencilPanel->onChange = [this]() {
    // The panel's values have to reach stencilCopy first, because pushStencilToBrush sends that
    // copy to the tool slot; the other order would push the values from before the edit.
    stencilCopy = stencilPanel->settings;
    pushStencilToBrush();
  };
  AutoWindow* host = &r_window;
  stencilPanel->onLayout = [host]() { host->layout(); };
  stencilPanel->isToolCurrent = []() { return lastActivatedToolType() == fourCC("FLFL"); };
  r_window.add(SmartReference<Control>(makeDrawer("Stencil", SmartReference<AutoWindow>(stencilPanel.get()), nullptr).get()));
  r_window.add(nullptr);
  // Runs after the callbacks are assigned, so the provider and the current-tool test are in place
  // when the panel refreshes.
  stencilPanel->refresh();

  SmartReference<AutoWindow> culling(new AutoWindow);
  SmartReference<FalloffWidget> falloff(new FalloffWidget);
  falloff->bindValues(&s.backfaceFalloff, &s.backfaceCullingAngle);
  culling->add(SmartReference<Control>(falloff.get()));
  culling->add(nullptr);
  culling->add(SmartReference<Control>(
      makeCheckBox("Use Normal Map for Culling", "painttool_use_normal_map_for_culling", &s.useNormalMapForCulling).get()));
  culling->add(nullptr);
  culling->layout();
  r_window.add(SmartReference<Control>(makeDrawer("Culling", culling, &s_cullingOpen).get()));
  r_window.add(nullptr);
}

void VPToolPaintFloodFill::placeToolbarOptions(AutoWindow& r_strip) {
  FloodFillSettings& s = settings();
  const Function<void(Control*)> none;
  FalloffWidget::addSliderPair(r_strip, "Tolerance", "painttool_floodfill_tolerance", &s.tolerance, 0.0f, 1.0f, 2.0f,
                               none, true);
  // The strip edits the same fields as the drawers, so there is one value with two places to
  // change it. The angle's lower bound of 0.01 keeps this slider from setting it to exactly zero.
  FalloffWidget::addBoundedSliderPair(r_strip, "Backface Culling", "painttool_backface_culling", &s.backfaceCullingAngle, 0.01f,
                               180.0f, 1.0f, none, true);
  FalloffWidget::addBoundedSliderPair(r_strip, "Backface Falloff", "painttool_backface_falloff", &s.backfaceFalloff, 0.0f, 1.0f,
                               1.0f, none, true);
  r_strip.addStretchSpace();
  r_strip.layout();
}

}  // namespace orvo
