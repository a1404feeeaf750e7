// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Row builders shared by the object panels. Every control holds its object by counted
// reference and reads and writes the object's value only while the object is still part of
// its scene's tree: a panel left showing an object that was deleted, or replaced by undo (which
// reads the scene back as new objects), edits nothing.
#pragma once

#include <string>

#include "core/function.h"
#include "core/smartreference.h"

namespace orvo {

class AutoWindow;
class Control;
class SceneObject;
class Slider;
class Spinner;
class Text;
class TextBox;
class ValueTracker;

// True while the object hangs under its scene's root (the root counts).
bool objectInScene(const SceneObject& p_object);

// How a float control writes its value into the object (the value's address and the new value).
using ObjectFloatWriter = Function<void(SceneObject&, float*, float)>;

// The tracker shows and edits *p_value of the object; nothing once the object left its scene.
// With p_write, writing goes through it instead of a plain store.
void trackObjectFloat(ValueTracker& r_control, SmartReference<SceneObject> p_object, float* p_value,
                      const ObjectFloatWriter& p_write = ObjectFloatWriter());
void trackObjectBool(ValueTracker& r_control, SmartReference<SceneObject> p_object, bool* p_value);
void trackObjectInt(ValueTracker& r_control, SmartReference<SceneObject> p_object, int32_t* p_value);

// A callback that runs p_action with the object only while the object is in its scene.
Function<void(Control*)> whileInScene(SmartReference<SceneObject> p_object,
                                      const Function<void(SceneObject&)>& p_action);

// A Text of that width (0: its own width).
SmartReference<Text> panelText(const char* p_text, float p_width = 0.0f);
// A number box and a spinner bound to the object's float with the tooltip key; both write
// through p_write when given, else store the value and run p_changed, and carry p_undoLabel
// when given.
void addBoxAndSpinner(AutoWindow& r_window, SmartReference<SceneObject> p_object, float* p_value, const char* p_key,
                      float p_step, const Function<void(SceneObject&)>& p_changed, const char* p_undoLabel,
                      const ObjectFloatWriter& p_write = ObjectFloatWriter());

// A slider captioned p_label over [p_minimum, p_maximum] with the curve power p_exponent, then an
// unlabelled number box, both on the object's float with the tooltip key; p_write as above.
// Returns the slider.
Slider* addSliderRow(AutoWindow& r_window, SmartReference<SceneObject> p_object, const char* p_label, float* p_value,
                     float p_minimum, float p_maximum, float p_exponent, const char* p_key,
                     const ObjectFloatWriter& p_write = ObjectFloatWriter());

}  // namespace orvo
