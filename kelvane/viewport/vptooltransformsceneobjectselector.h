// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolTransform::SceneObjectSelector: selects the scene object under the cursor when a press
// hits no gizmo handle. An object flagged "selection goes to the parent" gives way to its
// parent, and an object with a selection owner (a mesh inside a shadow catcher) to the owner.
// Ctrl toggles the object in the selection; a plain click replaces the selection (empty space
// clears it). Clicking a sub-mesh that is already the only selection again within 0.5 s of the
// last click selects its material in the material palette.
#pragma once

#include <functional>

#include "viewport/vptooltransform.h"

namespace orvo {

class SceneObject;

class VPToolTransform::SceneObjectSelector : public VPToolTransform::Selector {
 public:
  bool select(const ToolInput& p_input) override;
  void draw(const SceneRenderOptions&) override {}

  // The GUI clock of the last click, shared by every selector.
  static double lastClickTime;
  // Selects a sub-mesh's material by name in the material palette (installed by the editor,
  // whose palette lives above the viewports); unset, the double click selects no material.
  static std::function<void(SceneObject*)> selectPaletteMaterial;
};

}  // namespace orvo
