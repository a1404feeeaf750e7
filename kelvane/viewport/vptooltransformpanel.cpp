// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The transform tool's controls in the "toolsettings" window (full form) and in the toolbar's
// options strip (compact form): selection and snapping switches bound to the type's settings
// record, World Space, Edit Pivot, Center Pivot and the numeric translate, rotate and scale
// fields that drive applyUserTransform.
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "scene/vptool.h"
#include "viewport/toolbartools.h"
#include "viewport/viewportlink.h"
#include "viewport/vptooltransform.h"

namespace orvo {

namespace {

// Both entry points run one builder, whose flag leaves out the step boxes and the numeric grid for
// the strip. Which switches appear depends on what the tool reports through allowsSelection,
// hasRotation and hasTranslation. The controls read and write the settings record and the tool's
// own members directly, through captured or bound pointers, so the tool and the record must
// outlive them. The full form also leaves references to its text boxes in the tool, and the next
// full build drops those first.
bool ctrlIsHeld(const VPTool& p_tool) { return p_tool.ctrlHeld != 0; }

}  // namespace

void VPToolTransform::placeToolSettings(AutoWindow& r_window) { fillPanel(r_window, false); }

void VPToolTransform::placeToolbarOptions(AutoWindow& r_strip) { fillPanel(r_strip, true); }

void VPToolTransform::fillPanel(AutoWindow& r_window, bool p_compact) {
  if (!p_compact) {
    // Only the full form fills these references, so building the strip leaves those of a full
    // panel alone. They go before the mask test below, so a tool without handles ends up holding
    // none.
    for (SmartReference<TextBox>& box : numericBoxes) box.release();
    rotationStepBox.release();
    translationStepBox.release();
  }
  if (handleMask == 0) return;
  VPToolTransformSettings* record = &settings();

  if (allowsSelection()) {
    SmartReference<CheckBox> box(new CheckBox("Enable Selection"));
    // The mask is read again at each call instead of being fixed at build time: while it is 0 the
    // box shows on wherever selection is allowed, and the setter leaves the record as it was.
    box->trackBoolLambda(Function<bool()>([this, record]() { return allowsSelection() && (handleMask == 0 || record->enableSelection != 0); }),
                         Function<void(bool)>([this, record](bool p_on) {
                           if (handleMask != 0) record->enableSelection = p_on ? 1 : 0;
                         }));
    r_window.add(box);
    if (!p_compact) r_window.add(nullptr);
  }
  if (hasRotation()) {
    SmartReference<CheckBox> box(new CheckBox("Rotation Snapping"));
    // The box shows the state in effect: holding Ctrl makes it read as on, while the record
    // changes only through the setter.
    box->trackBoolLambda(Function<bool()>([this, record]() { return record->rotationSnapping != 0 || ctrlIsHeld(*this); }),
                         Function<void(bool)>([record](bool p_on) { record->rotationSnapping = p_on ? 1 : 0; }));
    r_window.add(box);
    if (!p_compact) {
      Function<float()> get([record]() { return record->rotationStep; });
      // Values from 1 up are stored, those between 0.99 and 1 become 1, and anything lower is
      // ignored: 0.995 gives 1, 0.5 keeps the old step.
      Function<void(float)> set([record](float p_value) {
        if (p_value >= 1.0f)
          record->rotationStep = p_value;
        else if (p_value > 0.99f)
          record->rotationStep = 1.0f;
      });
      SmartReference<TextBox> text(new TextBox());
      text->trackFloatLambda(get, set);
      SmartReference<Spinner> spin(new Spinner());
      spin->trackFloatLambda(get, set);
      rotationStepBox = text;
      r_window.add(text);
      r_window.add(spin);
      r_window.add(nullptr);
    }
  }
  if (hasTranslation()) {
    SmartReference<CheckBox> box(new CheckBox("Translation Snapping"));
    box->trackBoolLambda(Function<bool()>([this, record]() { return record->translationSnapping || ctrlIsHeld(*this); }),
                         Function<void(bool)>([record](bool p_on) { record->translationSnapping = p_on; }));
    r_window.add(box);
    if (!p_compact) {
      Function<float()> get([record]() { return record->translationStep; });
      // Zero, negative and tiny steps are dropped and the old one stays: 0.001 is refused, 0.002
      // is taken.
      Function<void(float)> set([record](float p_value) {
        if (p_value > 0.001f) record->translationStep = p_value;
      });
      SmartReference<TextBox> text(new TextBox());
      text->trackFloatLambda(get, set);
      SmartReference<Spinner> spin(new Spinner());
      spin->trackFloatLambda(get, set);
      translationStepBox = text;
      r_window.add(text);
      r_window.add(spin);
      r_window.add(nullptr);
    }
  }
  {
    SmartReference<CheckBox> box(new CheckBox("World Space"));
    box->bindUnsignedChar(&record->worldSpace);
    r_window.add(box);
  }
  if (hasTranslation()) {
    if (!p_compact) r_window.add(nullptr);
    SmartReference<CheckBox> pivot(new CheckBox("Edit Pivot"));
    pivot->bindBool(&pivotEditing);
    r_window.add(pivot);
    if (!p_compact) r_window.add(nullptr);
    SmartReference<Button> centre(new Button("Center Pivot"));
    centre->setTooltip("objecttransform_center_pivot", false);
    // The lambda captures nothing and asks for the scene when clicked, so it acts on the scene
    // current at that moment, not at build time.
    centre->clickCallback = Function<void(Button*)>([](Button*) { centerPivotOfSelection(viewportScene()); });
    r_window.add(centre);
    r_window.layout();
  } else {
    // Without translation there is no Edit Pivot box to switch the mode off, so one left on is
    // cleared here.
    pivotEditing = false;
  }
  if (!p_compact) {
    const char* captions[3] = {"Translate:", "Rotate:", "Scale:"};
    for (int group = 0; group < 3; ++group) {
      r_window.add(nullptr);
      r_window.add(SmartReference<Control>(new Text(captions[group])));
      r_window.add(SmartReference<Control>(new AutoWindowStretchSpace()));
      for (int axis = 0; axis < 3; ++axis) {
        // Fields and boxes share one index, counted group by group: group 1, axis 2 is 1 * 3 + 2 =
        // 5.
        float* value = numericField(group * 3 + axis);
        Function<void(Control*)> apply([this](Control*) { applyUserTransform(); });
        SmartReference<TextBox> text(new TextBox());
        text->bindFloat(value);
        text->setFixedWidth(45.0f);
        text->onChange = apply;
        SmartReference<Spinner> spin(new Spinner());
        spin->bindFloat(value);
        spin->changeCallback = apply;
        numericBoxes[group * 3 + axis] = text;
        r_window.add(text);
        r_window.add(spin);
        r_window.addSpacer(10.0f);
      }
    }
    r_window.add(nullptr);
  }
  r_window.layout();
}

}  // namespace orvo
