// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The GUI half of materials, as the material library sees it: the hooks through which fields,
// subroutines and materials build their panels, and the opaque state the panels keep on them.
//
// Materials sit below the GUI, so their panels (field controls, slot drawers, the custom
// shader's list and buttons) are built by the editor library, which installs these hooks when
// the application or a tool starts its GUI (installMaterialPanels, editor/materialpanel.h).
// Without hooks placeGUI adds nothing and setEnabled only records the state.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace orvo {

class AutoWindow;
class MatField;
class MaterialResource;
class SRCustom;

struct MaterialGuiHooks {
  // A field's controls added to a panel (MatField::placeGUI).
  std::function<void(MatField&, AutoWindow&)> placeField;
  // The field's controls enabled or disabled (MatField::setEnabled).
  std::function<void(MatField&, bool)> enableField;
  // The custom shader subroutine's panel (SRCustom::placeGUI).
  std::function<void(SRCustom&, AutoWindow&)> placeCustom;
  // After SRCustom::reloadShader: the parameters window is rebuilt and its drawer laid out.
  std::function<void(SRCustom&)> customReloaded;
  // The material editor panel (MaterialResource::placeGUI).
  std::function<void(MaterialResource&, AutoWindow&)> placeMaterial;
  // MaterialResource::openSlotDrawer.
  std::function<void(MaterialResource&, int32_t, bool)> openSlotDrawer;
};

MaterialGuiHooks& materialGuiHooks();

}  // namespace orvo
