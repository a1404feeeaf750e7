// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material palette as the material panel uses it.
//
// STAND-IN until the material editor's palette lands: the selected material is the material
// whose panel was built last; copying puts the whole material text on the clipboard as a
// "Material" payload; pasting a slot takes that slot's section from the payload's text into
// the selected material. The palette replaces these with its own selection, copy and paste.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo {

class MaterialResource;

// The palette's selected material (not counted; null when none). Cleared when it is destroyed
// through materialPaletteForget.
MaterialResource* paletteSelectedMaterial();
void setPaletteSelectedMaterial(MaterialResource* p_material);
void materialPaletteForget(MaterialResource* p_material);

// The clipboard's "Material" payload as text; false when there is none.
bool clipboardMaterialText(std::string& r_text);
// The material's text as the clipboard's "Material" payload.
bool copyMaterialToClipboard(MaterialResource* p_material);
// The section of slot p_slot of the payload's text replaces the material's slot (its panel is
// rebuilt and a change event with the replaced flag is posted). False, with the material
// unchanged, when there is no payload or the payload has no section for the slot.
bool materialPalettePasteSlot(MaterialResource* p_material, int32_t p_slot);

}  // namespace orvo
