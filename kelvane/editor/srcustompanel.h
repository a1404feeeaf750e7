// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The custom shader subroutine's panel: the GUI half of SRCustom::placeGUI and of its reload.
//
//   Shader [noise.frag v]  <stretch>  [edit] [reload] [clear]
//   [Parameters]           the parameter fields' controls
//
// The list holds every entry of the custom shader folder; choosing one makes it the shader and
// reloads it. Edit hands the shader file to the desktop's shell only when the name is a bare
// file name listed in the folder and an existing regular file there; a name from a scene that
// names anything else is left unopened with a message. Reload (also Ctrl+Shift+C over the
// button) reads the files again; clear empties the name and reloads.
//
// Main thread only.
#pragma once

#include "core/smartreference.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/drawer.h"
#include "gui/listbox.h"

namespace orvo {

class SRCustom;

// A button that also fires when C is pressed with Ctrl and Shift held.
class ReloadButton : public Button {
 public:
  ReloadButton();
};

class SRCustomPanel : public SmartReferenceObject {
 public:
  ~SRCustomPanel() override;

  SmartReference<ListBox> shaderList;     // "Shader"
  SmartReference<AutoWindow> parameters;  // the parameter fields
  SmartReference<Drawer> drawer;          // "Parameters", holding the parameters window
  SmartReference<Button> edit;
  SmartReference<ReloadButton> reload;
  SmartReference<Button> clear;
};

// The subroutine's panel objects (made on first use).
SRCustomPanel& customPanel(SRCustom& r_custom);
void placeCustomPanel(SRCustom& r_custom, AutoWindow& r_window);
// Reload's panel steps: the parameters window refilled from the fields, the drawer laid out.
void rebuildCustomParameters(SRCustom& r_custom);
// The edit button's action; false (with a message) when the name may not be opened.
bool editCustomShader(SRCustom& r_custom);

}  // namespace orvo
