// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The main menu's material file commands: the template material (Edit > Templates), and
// importing and exporting material files (Material > Import... and Export...). The selected
// material is the material palette's.
//
// Main thread only.
#pragma once

namespace orvo {

// True while the palette has a selected material.
bool materialSelected(int);
// "Set Template Material...": the selected material, confirmed, becomes the per-user template
// file, which is then loaded. Without a selection the user is told to select one.
void setTemplateMaterialCommand();
// "Clear Template Material...": confirmed, the template file is deleted and the built-in
// default becomes the template again.
void clearTemplateMaterialCommand();
// "Import...": material files (qxmat, vmt/vmat, mtl) chosen in a dialog, each read by the
// reader of its kind under a name not yet in use; the last material read becomes the selection.
void importMaterialsCommand();
// "Export...": the selected material written to a ".qxmat" file chosen in a dialog.
void exportMaterialCommand();

}  // namespace orvo
