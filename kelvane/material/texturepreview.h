// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The viewport texture preview as materials see it: a texture field's viewport-preview button
// toggles the scene viewports' preview of the field's texture on the meshes of its material.
// The preview is drawn by the viewports, above the materials, so the program installs what the
// toggle does (setTexturePreviewAction); without an action the button does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"

namespace orvo {

class MatField;
class MaterialResource;
class MaterialSubroutine;
class SmartReferenceObject;
class TextureResource;

// One press of a texture field's viewport-preview button.
struct TexturePreviewRequest {
  MaterialResource* material = nullptr;
  TextureResource* texture = nullptr;      // the field's texture (bound, else stashed); null: none
  const int32_t* channel = nullptr;        // the subroutine's "Channel" choice, when it has one
  MaterialSubroutine* subroutine = nullptr;  // owns the channel value
  SmartReferenceObject* button = nullptr;  // the texture box that was pressed (may be null)
};

using TexturePreviewAction = Function<void(const TexturePreviewRequest&)>;
// Installs the toggle's action (an empty one removes it).
void setTexturePreviewAction(TexturePreviewAction p_action);

// The preview toggle of a texture field: hands the installed action the field's material and
// texture and the subroutine's field named exactly "Channel" (its value when it is a choice or
// a whole number). Whether it shows or stops is the action's: it stops when it shows this
// material's texture already or the field has no texture, else it shows them.
void toggleTexturePreview(MaterialSubroutine& p_subroutine, MatField& p_field, SmartReferenceObject* p_button);

}  // namespace orvo
