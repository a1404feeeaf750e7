// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material editor panel: the GUI half of MaterialResource::placeGUI and openSlotDrawer.
//
//   [Texture]                 the merge slot's drawer (when the material has one), its context
//                             menu "Paste Texture Settings"
//   [Displacement: (list)]    a drawer per slot 0 to 14 with the slot's choice list in its
//   ...                       title row ("None", a separator, the slot's labels that do not
//   [Extra: (list)]           begin with '_'); its context menu copies the material and pastes
//                             the slot's section
//
// Choosing in a list replaces the slot's subroutine, refills the drawer, opens it when the slot
// was empty, closes and disables it when the slot is empty now, and posts one change event with
// the slot's bit and the replaced flag. The drawers' open states are shared by every material's
// panel (slots 0 to 13 start open, 14 and 15 closed).
//
// installMaterialPanels installs the material GUI hooks (material/materialgui.h): field
// controls, this panel and the custom shader panel. The application and tools that show
// material panels call it once before building one.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "gui/autowindow.h"
#include "gui/drawer.h"
#include "gui/listbox.h"

namespace orvo {

class MaterialResource;

// The panel records of a material's most recent panel, kept on the material.
class MaterialPanelState : public SmartReferenceObject {
 public:
  struct SlotPanel {
    MaterialResource* material = nullptr;
    int32_t slot = 16;  // 16 until the panel is built
    SmartReference<AutoWindow> content;
    SmartReference<Drawer> drawer;
    SmartReference<ListBox> list;  // null for the merge slot
  };
  // Detaches the callbacks, which point at the material.
  ~MaterialPanelState() override;

  SlotPanel slots[16];
  SmartReference<AutoWindow> window;  // the panel the drawers were added to
};

void installMaterialPanels();

// The process-wide open state of slot p_slot's drawer (0 to 15).
bool slotDrawerOpen(int32_t p_slot);
void setSlotDrawerOpen(int32_t p_slot, bool p_open);

// The material's panel state, or null before its first panel.
MaterialPanelState* materialPanelState(MaterialResource& r_material);
// Builds the panel into the window (MaterialResource::placeGUI).
void placeMaterialPanel(MaterialResource& r_material, AutoWindow& r_window);
// Empties the window of the material's last panel and builds the panel again.
void rebuildMaterialPanel(MaterialResource& r_material);
// Whether the slot's paste row is enabled: a "Material" payload whose text holds the slot's
// identifier anywhere; for slot 15 ("Paste Texture Settings") any "Material" payload.
bool canPasteSlot(int32_t p_slot);

}  // namespace orvo
