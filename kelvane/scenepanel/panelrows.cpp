// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scenepanel/panelrows.h"

#include "gui/autowindow.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/valuetracker.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

// The walk starts at the object itself, so the root passes on the first turn. An object cut from
// the tree, alone or inside a detached branch, climbs to a null parent without meeting the root
// and fails, even if its scene pointer is still set.
bool objectInScene(const SceneObject& p_object) {
  if (!p_object.getScene()) return false;
  const SceneObject* root = p_object.getScene()->getRoot();
  for (const SceneObject* at = &p_object; at; at = at->getParent())
    if (at == root) return true;
  return false;
}

void trackObjectFloat(ValueTracker& r_control, SmartReference<SceneObject> p_object, float* p_value,
                      const ObjectFloatWriter& p_write) {
  // The control owns the setter, so the raw pointer lives as long as the setter does.
  Control* control = &r_control;
  // Both lambdas hold the object by counted reference, so a p_value that points into it stays
  // readable for as long as the control can call them. Once the object is out of the tree the
  // control shows 0.
  r_control.trackFloatLambda([p_object, p_value]() { return objectInScene(*p_object) ? *p_value : 0.0f; },
                             [p_object, p_value, p_write, control](float p_new) {
                               if (!objectInScene(*p_object)) return;
                               // A box bound through a getter and setter reports no change after
                               // its commit, so the edit names its undo step here.
                               if (*p_value != p_new) control->recordUndoLabel();
                               // The label is recorded above while the old value is still in
                               // place. A writer may store something other than p_new, such as a
                               // clamped value, so code after this call must read *p_value again.
                               if (p_write)
                                 p_write(*p_object, p_value, p_new);
                               else
                                 *p_value = p_new;
                             });
}

void trackObjectBool(ValueTracker& r_control, SmartReference<SceneObject> p_object, bool* p_value) {
  // The scene test comes first in the condition, so *p_value is not read for a detached object,
  // which simply shows as unchecked.
  r_control.trackBoolLambda([p_object, p_value]() { return objectInScene(*p_object) && *p_value; },
                            [p_object, p_value](bool p_new) {
                              if (objectInScene(*p_object)) *p_value = p_new;
                            });
}

void trackObjectInt(ValueTracker& r_control, SmartReference<SceneObject> p_object, int32_t* p_value) {
  Control* control = &r_control;
  r_control.trackIntLambda([p_object, p_value]() { return objectInScene(*p_object) ? *p_value : 0; },
                           [p_object, p_value, control](int32_t p_new) {
                             if (!objectInScene(*p_object)) return;
                             // Committing the number that is already stored records no label.
                             if (*p_value != p_new) control->recordUndoLabel();
                             *p_value = p_new;
                           });
}

Function<void(Control*)> whileInScene(SmartReference<SceneObject> p_object,
                                      const Function<void(SceneObject&)>& p_action) {
  // The test runs at each call, not when the callback is made, so one callback can act now and do
  // nothing after the object is deleted.
  return [p_object, p_action](Control*) {
    if (objectInScene(*p_object)) p_action(*p_object);
  };
}

SmartReference<Text> panelText(const char* p_text, float p_width) {
  SmartReference<Text> text(new Text(p_text));
  // Zero and negative widths both leave the text at its own width.
  if (p_width > 0.0f) text->setFixedWidth(p_width);
  return text;
}

void addBoxAndSpinner(AutoWindow& r_window, SmartReference<SceneObject> p_object, float* p_value, const char* p_key,
                      float p_step, const Function<void(SceneObject&)>& p_changed, const char* p_undoLabel,
                      const ObjectFloatWriter& p_write) {
  // Edits run the change through the write itself: a box bound through a getter and setter
  // reports no change after its commit (the setter has already been told).
  ObjectFloatWriter write = p_write;
  // A given p_write wins, and p_changed is then not run from here. With neither, write stays empty
  // and trackObjectFloat does a plain store.
  if (!write && p_changed) {
    write = [p_changed](SceneObject& r_object, float* r_value, float p_new) {
      *r_value = p_new;
      // Runs after the store, so the action reads the new value from the object.
      p_changed(r_object);
    };
  }
  SmartReference<TextBox> box(new TextBox());
  // The box and the spinner get the same writer, so typing and dragging follow one rule.
  trackObjectFloat(*box, p_object, p_value, write);
  box->setTooltip(p_key, false);
  SmartReference<Spinner> spinner(new Spinner());
  trackObjectFloat(*spinner, p_object, p_value, write);
  spinner->setTooltip(p_key, false);
  spinner->setStep(p_step);
  // Drags follow the square of the pointer's travel and are not rounded to the step.
  spinner->setDragExponent(2.0f);
  // The spinner's own scale is handed back unchanged; the call is made for its second argument.
  spinner->setDragScale(spinner->dragScale, false);
  if (p_undoLabel) {
    box->setUndoLabel(p_undoLabel);
    spinner->setUndoLabel(p_undoLabel);
  }
  r_window.add(SmartReference<Control>(box.get()));
  r_window.add(SmartReference<Control>(spinner.get()));
}

Slider* addSliderRow(AutoWindow& r_window, SmartReference<SceneObject> p_object, const char* p_label, float* p_value,
                     float p_minimum, float p_maximum, float p_exponent, const char* p_key,
                     const ObjectFloatWriter& p_write) {
  SmartReference<Slider> slider(new Slider(p_label));
  slider->setRange(p_minimum, p_maximum);
  slider->setExponent(p_exponent);
  trackObjectFloat(*slider, p_object, p_value, p_write);
  slider->setTooltip(p_key, false);
  SmartReference<TextBox> box(new TextBox());
  trackObjectFloat(*box, p_object, p_value, p_write);
  box->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(slider.get()));
  r_window.add(SmartReference<Control>(box.get()));
  // The null item ends the row. The order slider, box, row end is relied on by sliderRow in
  // renderpanel.cpp, which finds the box by counting back from the end.
  r_window.add(nullptr);
  // The local reference ends here; the pointer stays valid only while something else, such as the
  // window, holds the slider.
  return slider.get();
}

}  // namespace orvo
