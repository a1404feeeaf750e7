// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material palette's selection and clipboard as the rest of the editor reaches them.
//
// The Materials window's palette registers itself here; the selected material is then the
// palette's. While no palette exists (tools, tests without the window) the selection is a
// plain record of the last material set here. Copying writes the "Material" payload (one "Mat"
// block with the text and the name); pasting a slot takes that slot's "@Sub" block of the
// payload's text into the selected material, the other slots untouched.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class MaterialPalette;
class MaterialResource;

// The palette the selection functions below work on (the last registered one).
void registerMaterialPalette(MaterialPalette* p_palette);
void unregisterMaterialPalette(MaterialPalette* p_palette);
MaterialPalette* activeMaterialPalette();
// Called by the palette whenever its selection is shown.
void paletteSelectionChanged(MaterialResource* p_material);

// The selected material (not counted; null when none).
MaterialResource* paletteSelectedMaterial();
// Selects the material in the palette (its entry is made first when the palette lists it not
// yet); without a palette it is only recorded.
void setPaletteSelectedMaterial(MaterialResource* p_material);
void materialPaletteForget(MaterialResource* p_material);

// The text of the clipboard's "Material" payload; false when there is none.
bool clipboardMaterialText(std::string& r_text);
// The material's "@Sub" block of slot p_slot in the payload's text replaces that slot alone
// (the slot is emptied when the payload's text has none); a change event follows. False, the
// material unchanged, without a payload, a material or a valid slot.
bool materialPalettePasteSlot(MaterialResource* p_material, int32_t p_slot);

}  // namespace orvo
