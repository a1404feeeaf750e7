// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The parts of a channel's gradient section that the effects' gradient editor and the gradient
// tool's editor build alike: the grey mode of a colour gradient, the swatches' sample sources,
// the delete-stop button, the row of a selected stop and its bindings.
#pragma once

#include "core/smartreference.h"
#include "gui/colorpicker.h"

namespace orvo {

class AutoWindow;
class Button;
class TextBox;
struct GradientData;
struct GradientHandle;

// Sets the gradient's grey mode, its stops left as they are; a change drops its ramp textures
// and builds them anew.
void setGradientGrayMode(GradientData& r_gradient, bool p_gray);
// What a stop swatch samples: the surface, with the map and source lists, for the channel
// (-1 for the alpha swatch) under the label.
ColorSampleSource gradientStopSampleSource(int p_channel, const char* p_label);
// The compact button deleting a gradient's selected stop; p_tooltip is its tooltip key.
SmartReference<Button> makeGradientStopDeleteButton(const char* p_tooltip);
// One stop row: the swatch, the caption, the position box, "Position" and the delete button,
// then a line break.
void addGradientStopRow(AutoWindow& r_content, ColorPicker* p_picker, const char* p_caption, TextBox* p_box,
                        Button* p_delete);
// After a number typed into the position box: every stop held on the ramp and every midpoint
// between its two stops (0 to 1 each, as dragging their handles keeps them), the stops sorted and
// the weights following their fractions. True when the sort changed the stops' order: the
// slider's handles and the row's bindings then point at other stops and must be made again.
bool holdTypedStops(GradientData& r_gradient);
// Binds the position box and the swatch to the selected stop, with the side's tooltips; a
// picker open on the swatch closes, keeping its edits, when the swatch moves to another stop.
void bindGradientStop(GradientHandle& r_stop, TextBox& r_box, ColorPicker& r_picker, bool p_alpha);
// Binds the position box to the midpoint after the selected stop, held by the next stop.
void bindGradientWeight(GradientHandle& r_next, TextBox& r_box, bool p_alpha);
// Lets go of the stop the box and the swatch edited (no stop left to edit): the box shows
// nothing and ignores typing, the swatch edits a colour of its own.
void unbindGradientStop(TextBox& r_box, ColorPicker& r_picker);

}  // namespace orvo
