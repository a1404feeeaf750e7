// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Render Pass Settings window ("componentviewsettings"): the settings of one render pass.
// One window for the whole run, refilled by the render panel's pass rows; its controls edit the
// render options they were filled from, and it closes once their render object has left its
// scene (an undo or redo reads a new one in while panels may still hold the old).
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "gui/autowindow.h"

namespace orvo {

class SceneObject;
struct SceneRenderOptions;

class ComponentViewSettingsWindow : public AutoWindow {
 public:
  ComponentViewSettingsWindow();
  ~ComponentViewSettingsWindow() override;

  // Titles the window after the pass ("Depth Pass Settings", "Final Composite Settings"), fills
  // it with the pass's controls bound to r_options, shows it and places it just right of
  // p_drawer (the "Render Passes" drawer's content). Does nothing when no such window is
  // registered. p_owner, when given, is the object r_options belongs to: the window closes when
  // it leaves its scene.
  static void showPassSettings(SceneRenderOptions& r_options, AutoWindow* p_drawer, int32_t p_pass,
                               SceneObject* p_owner = nullptr);

  void animateSelf() override;

 private:
  friend void closeComponentViewSettingsWindow();

  // Held while the controls point into its options; none once the window was emptied.
  SmartReference<SceneObject> m_owner;
};

// Registers the window under "componentviewsettings" when none is (kvtool's runs; the editor
// registers its own at start).
void registerComponentViewSettingsWindow();
// Hides the window and drops its controls, which point into a render object that is going away.
void closeComponentViewSettingsWindow();

}  // namespace orvo
