// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// MatFieldControls: the controls of one material field, kept on the field as its GUI state.
//
// Each kind builds what it edits with: float and int fields a slider and a number box, bool a
// check box, enum a list box, colour a colour well (made anew on every placement), texture a
// texture box bound to the subroutine's slot. placeMatField adds them to a panel in the field's
// order with the row ends and stretch spaces of its layout flags, and wires the controls to the
// field's callbacks: edits commit, a dragged float slider reports live changes.
//
// Main thread only.
#pragma once

#include "core/smartreference.h"
#include "gui/checkbox.h"
#include "gui/colorpicker.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/texturebox.h"

namespace orvo {

class AutoWindow;
class MatField;

class MatFieldControls : public SmartReferenceObject {
 public:
  // The controls' callbacks point at the field: they are detached when it goes.
  ~MatFieldControls() override;

  SmartReference<Slider> slider;
  SmartReference<TextBox> box;
  SmartReference<CheckBox> check;
  SmartReference<ListBox> list;
  SmartReference<ColorPicker> picker;
  SmartReference<TextureBox> texture;
};

// The field's controls (made on first use), or null for kinds without controls.
MatFieldControls* matFieldControls(MatField& r_field);
// Adds the field's controls to the panel (the field's placeGUI).
void placeMatField(MatField& r_field, AutoWindow& r_window);
// Enables or disables the field's controls (float and int: both controls and their hit tests;
// enum and texture: their control; the other kinds have nothing to switch).
void enableMatField(MatField& r_field, bool p_enabled);

}  // namespace orvo
