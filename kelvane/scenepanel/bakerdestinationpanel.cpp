// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The bake destination's ("Low") panel: "Exclude When Ignoring Groups", the "Preview" drawer
// (auto-bake mode, the cage shell and skew display) and the "Cage" drawer (offset range, the
// map editor's Paint Offset and Paint Skew, Estimate Offset, the custom cage).
//
// Controls hold the destination's handle, not the destination, and edit it only while it is in
// its scene: the destination keeps its panel (to rebuild it after a cage change), so a control
// holding the destination would keep both alive for good.
#include <string>

#include "bake/bakerdestinationsceneobject.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/valuetracker.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

// A namespace of its own: the unity build puts this file beside the baker's panel, whose helpers
// have the same names.
namespace destinationpanel {

// The drawers' open states, shared by every destination for the run.
bool s_previewOpen = true;
bool s_cageOpen = true;

using Held = SmartReference<BakerDestinationHandle>;
using Destination = BakerDestinationSceneObject;

Destination* live(const Held& p_held) {
  return p_held && p_held->destination && objectInScene(*p_held->destination) ? p_held->destination : nullptr;
}

template <class T>
T* addControl(AutoWindow& r_window, SmartReference<T> p_control, const char* p_key) {
  p_control->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(p_control.get()));
  return p_control.get();
}

CheckBox* addCheck(AutoWindow& r_window, const Held& p_held, const char* p_label, bool Destination::*p_field,
                   const char* p_key) {
  SmartReference<CheckBox> check(new CheckBox(p_label));
  check->trackBoolLambda([p_held, p_field]() { return live(p_held) && live(p_held)->*p_field; },
                         [p_held, p_field](bool p_new) {
                           if (Destination* destination = live(p_held)) destination->*p_field = p_new;
                         });
  return addControl(r_window, check, p_key);
}

// A float field; p_changed runs after an edit that changed the value. The undo step is named
// here: a box bound through a getter and setter reports no change after its commit.
void trackFloat(ValueTracker& r_control, const Held& p_held, float Destination::*p_field, void (*p_changed)(Destination&)) {
  Control* control = &r_control;
  r_control.trackFloatLambda([p_held, p_field]() { return live(p_held) ? live(p_held)->*p_field : 0.0f; },
                             [p_held, p_field, p_changed, control](float p_new) {
                               Destination* destination = live(p_held);
                               if (!destination || destination->*p_field == p_new) return;
                               control->recordUndoLabel();
                               destination->*p_field = p_new;
                               if (p_changed) p_changed(*destination);
                             });
}

// A slider over [0, p_maximum] and a number box beside it, both on the field.
void addSliderAndBox(AutoWindow& r_window, const Held& p_held, const char* p_label, float Destination::*p_field,
                     float p_maximum, float p_exponent, const char* p_key, bool p_enabled,
                     void (*p_changed)(Destination&)) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->setRange(0.0f, p_maximum);
  slider->setExponent(p_exponent);
  trackFloat(*slider, p_held, p_field, p_changed);
  addControl(r_window, slider, p_key)->setEnabled(p_enabled);
  SmartReference<TextBox> box(new TextBox());
  trackFloat(*box, p_held, p_field, p_changed);
  addControl(r_window, box, p_key)->setEnabled(p_enabled);
}

Button* addButton(AutoWindow& r_window, const Held& p_held, const char* p_label, const char* p_key, bool p_enabled,
                  void (*p_action)(Destination&)) {
  SmartReference<Button> button(new Button(p_label));
  button->clickCallback = [p_held, p_action](Button*) {
    if (Destination* destination = live(p_held)) p_action(*destination);
  };
  Button* added = addControl(r_window, button, p_key);
  added->setEnabled(p_enabled);
  return added;
}

KeyCombo ctrlKey(char p_letter) { return KeyCombo{uint16_t(MODIFIER_CTRL), int32_t(Input::KEY_A + (p_letter - 'A'))}; }

void autoBakeAfterEdit(Destination& r_destination) { r_destination.autoBake(); }

}  // namespace destinationpanel

void placeBakerDestinationPanel(SceneObject& r_object, AutoWindow& r_panel) {
  using namespace destinationpanel;
  auto* destination = dynamic_cast<Destination*>(&r_object);
  if (!destination) return;
  const Held held = destination->handle();

  // 1.-2.
  r_panel.clear();
  destination->panelWindow = &r_panel;
  destination->panelMarker = addCheck(r_panel, held, "Exclude When Ignoring Groups", &Destination::excludeWhenIgnoringGroups,
                                      "baker_dst_excludewhenignoringgroups");
  r_panel.add(nullptr);

  // 3. Preview.
  if (SmartReference<AutoWindow> preview = r_panel.addSettingsWindow("Preview", &s_previewOpen, false)) {
    SmartReference<ListBox> mode(new ListBox("Auto-Bake"));
    for (const char* item : {"None", "Quick", "Full"}) mode->addLabel(item);
    Control* control = mode.get();
    mode->trackIntLambda([held]() { return live(held) ? live(held)->autoBakeMode : -1; },
                         [held, control](int32_t p_new) {
                           Destination* target = live(held);
                           if (!target || p_new < 0 || p_new == target->autoBakeMode) return;
                           control->recordUndoLabel();
                           target->autoBakeMode = p_new;
                         });
    addControl(*preview, mode, "baker_dst_autobake");
    preview->add(nullptr);
    addCheck(*preview, held, "Show Offset", &Destination::showOffset, "baker_dst_showoffset")->setShortcut(ctrlKey('Y'));
    preview->addSpacer(96.0f);
    preview->addStretchSpace();
    addSliderAndBox(*preview, held, "Cage Opacity", &Destination::cageOpacity, 1.0f, 1.0f, "baker_dst_offsetalpha", true,
                    nullptr);
    preview->add(nullptr);
    addCheck(*preview, held, "Show Skew", &Destination::showSkew, "baker_dst_showskew")->setShortcut(ctrlKey('U'));
    preview->add(nullptr);
    preview->layout();
  }

  // 4. Cage: the offsets become concrete before the sliders take their range from them.
  if (SmartReference<AutoWindow> cage = r_panel.addSettingsWindow("Cage", &s_cageOpen, false)) {
    destination->effectiveOffsets(destination->minOffset, destination->maxOffset);
    const float range = destination->maxOffset > 0.0f ? 32.0f * destination->maxOffset : 100.0f;
    const bool custom = destination->findCage() != nullptr;
    addSliderAndBox(*cage, held, "Min Offset", &Destination::minOffset, range, 3.0f, "baker_dst_minoffset", !custom,
                    autoBakeAfterEdit);
    cage->add(nullptr);
    addSliderAndBox(*cage, held, "Max Offset", &Destination::maxOffset, range, 3.0f, "baker_dst_maxoffset", !custom,
                    autoBakeAfterEdit);
    cage->add(nullptr);
    addButton(*cage, held, "Paint Offset...", "baker_dst_paintoffset", !custom, [](Destination&) { requestBakerOffsetTool(); });
    cage->addStretchSpace();
    addButton(*cage, held, "Estimate Offset...", "baker_dst_estimateoffset", !custom,
              [](Destination& r_target) { r_target.estimateOffset(); });
    cage->add(nullptr);
    addButton(*cage, held, "Paint Skew... ", "baker_dst_paintskew", true, [](Destination&) { requestBakerSkewTool(); });
    cage->addStretchSpace();
    if (custom)
      addButton(*cage, held, "Remove Custom Cage", "baker_dst_rmvcustomcage", true,
                [](Destination& r_target) { r_target.removeCustomCage(); });
    else
      addButton(*cage, held, "Use Custom Cage", "baker_dst_addcustomcage", true,
                [](Destination& r_target) { r_target.useCustomCage(); });
    cage->add(nullptr);
    cage->layout();
  }

  // 5. Laid out again with its scroll box (a rebuild after a cage change changes its height).
  r_panel.requestLayout();
}

}  // namespace orvo
