// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/viewportcontextcommands.h"

#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/mainmenucommands.h"
#include "app/sceneaddcommands.h"
#include "viewport/viewportlink.h"

namespace orvo {

// Labels are matched exactly, case included. The comma operator runs the command, drops whatever
// it gives back and yields true, so true means the label was known, not that the command
// succeeded.
bool runViewportContextCommand(Editor& r_editor, const std::string& p_label) {
  if (p_label == "Duplicate") return r_editor.duplicateSelectedObjects(), true;
  if (p_label == "Group") return addGroupObject(r_editor), true;
  if (p_label == "Import Model") {
    // Without a main menu nothing is imported, yet the label still counts as handled.
    if (MainMenu* menu = mainMenu()) importModelsCommand(*menu);
    return true;
  }
  if (p_label == "Add Camera") return addCameraObject(r_editor), true;
  if (p_label == "Add Turntable") return addTurntableObject(r_editor), true;
  if (p_label == "Directional") return addLightObject(r_editor, 0), true;
  if (p_label == "Spot") return addLightObject(r_editor, 1), true;
  if (p_label == "Omni") return addLightObject(r_editor, 2), true;
  if (p_label == "Add Sky") return addSkyObject(r_editor), true;
  if (p_label == "Add Fog") return addFogObject(r_editor), true;
  if (p_label == "Add Backdrop") return addBackdropObject(r_editor), true;
  if (p_label == "Add Shadow Catcher") return addShadowCatcherObject(r_editor), true;
  if (p_label == "Add Bake Project") return addBakerObject(r_editor), true;
  if (p_label == "Add Texture Project") return addTextureProjectObject(r_editor), true;
  return false;
}

// The hook keeps the bare editor pointer, so it has to be removed with null before that editor is
// destroyed. The lambda also discards the result, so an unknown label passes silently.
void installViewportContextCommands(Editor* p_editor) {
  if (!p_editor) {
    viewportLink().contextCommand = nullptr;
    return;
  }
  viewportLink().contextCommand = [p_editor](const std::string& p_label) { runViewportContextCommand(*p_editor, p_label); };
}

}  // namespace orvo
