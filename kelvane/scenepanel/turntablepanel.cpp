// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The turntable's panel: the Transform drawer, then "Turntable" with the spin switch, the spin
// rate (degrees per second) and "Sync Loop Speed", which makes one turn take the timeline's
// length.
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/spinner.h"
#include "gui/textbox.h"
#include "scene/turntablesceneobject.h"
#include "scenepanel/objectpanels.h"
#include "scenepanel/panelrows.h"

namespace orvo {

namespace {

// Builds the turntable's controls below the shared Transform drawer. The switch, spinner and
// number box track fields of the object, the last two the same spinRate, so a drag and a typed
// number edit one value. The sync button leaves the rate to the object's syncLoopSpeed.
bool s_turntableOpen = true;

}  // namespace

void placeTurntablePanel(SceneObject& r_object, AutoWindow& r_panel) {
  auto* turntable = dynamic_cast<TurntableSceneObject*>(&r_object);
  if (!turntable) return;
  // Comes before the Turntable section is added, and so is placed even when that section is not
  // created.
  placeTransformDrawer(r_object, r_panel);
  SmartReference<AutoWindow> window = r_panel.addSettingsWindow("Turntable", &s_turntableOpen, false);
  if (!window) return;
  // Shared with the tracked controls and the click handler, keeping the turntable's fields valid
  // while they exist.
  SmartReference<SceneObject> held(turntable);

  SmartReference<CheckBox> enable(new CheckBox("Enable"));
  trackObjectBool(*enable, held, &turntable->enabled);
  enable->setTooltip("scene_turntable_enable", false);
  window->add(SmartReference<Control>(enable.get()));
  window->addStretchSpace();
  SmartReference<Spinner> rate(new Spinner("Spin Rate"));
  trackObjectFloat(*rate, held, &turntable->spinRate);
  rate->setStep(1.0f);
  rate->setTooltip("scene_turntable_rate", false);
  window->add(SmartReference<Control>(rate.get()));
  SmartReference<TextBox> box(new TextBox());
  trackObjectFloat(*box, held, &turntable->spinRate);
  box->setTooltip("scene_turntable_rate", false);
  window->add(SmartReference<Control>(box.get()));
  window->add(nullptr);

  SmartReference<Button> sync(new Button("Sync Loop Speed"));
  sync->setTooltip("turntable_sync_loop_speed", false);
  sync->clickCallback = [held](Button*) {
    // The held object may have left the scene since the panel was built; then the click does
    // nothing.
    if (objectInScene(*held)) static_cast<TurntableSceneObject&>(*held).syncLoopSpeed();
  };
  window->add(SmartReference<Control>(sync.get()));
  window->add(nullptr);
  window->layout();
}

}  // namespace orvo
