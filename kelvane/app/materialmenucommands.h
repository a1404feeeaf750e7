// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The main menu's material commands: they run the Materials window's commands on its palette
// ("Material" menu: New Material, Import..., Export..., Duplicate Selected, Clear Unused, Apply
// to Selection; "Edit" > "Templates": Set and Clear Template Material...).
//
// Main thread only.
#pragma once

namespace orvo {

class MaterialWindow;

// The editor's window "material", or null.
MaterialWindow* materialWindow();
// True while the palette has a selected material.
bool materialSelected(int);
void newMaterialCommand();
void duplicateSelectedMaterialCommand();
void clearUnusedMaterialsCommand();
void applyMaterialToSelectionCommand();
// "Set Template Material...": the selected material, confirmed, becomes the per-user template
// file, which is then loaded. Without a selection the user is told to select one.
void setTemplateMaterialCommand();
// "Clear Template Material...": confirmed, the template file is deleted and the built-in
// default becomes the template again.
void clearTemplateMaterialCommand();
// "Import...": material files (qxmat, vmt/vmat, mtl) chosen in a dialog, imported into the
// palette under names of its choosing.
void importMaterialsCommand();
// "Export...": the selected material written to a ".qxmat" file chosen in a dialog.
void exportMaterialCommand();

}  // namespace orvo
