// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/symmetrywidget.h"

#include "core/actionnames.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "tools/vptoolbrushsymmetry.h"

namespace orvo {

namespace {

// Builds the symmetry panel and a compact tool bar form of it, both editing one working copy of
// the settings. Axis and frame controls go through currentAxis and currentTransform, so the same
// controls show the mirror's or the radial values according to the mode. An edit is reported by
// notify, which validates the copy, updates the count controls and fires onChange; changes that
// can show or hide the custom frame go on to updateSections. Align and Fine-Tune push a viewport
// tool that works on the same settings and reports back through callbacks, which the destructor
// detaches.
constexpr int32_t kSymmetryKeyV = Input::KEY_A + ('V' - 'A');

// A width of 0 leaves the text's quad alone, and a null key leaves it without a tooltip.
SmartReference<Text> symmetryText(const char* p_text, float p_width, const char* p_tooltipKey) {
  SmartReference<Text> text(new Text(p_text));
  if (p_width > 0.0f) text->setQuad(GUIQuad::rect(0.0f, 0.0f, p_width, 18.0f));
  if (p_tooltipKey) text->setTooltip(p_tooltipKey, false);
  return text;
}

}  // namespace

// Overwrites the enabled state of everything below the control, so finer rules have to be applied
// again afterwards, as updateEnabledStates does for the count controls.
void setEnabledRecursive(Control* p_control, bool p_enabled) {
  if (!p_control) return;
  p_control->setEnabled(p_enabled);
  for (const SmartReference<Control>& child : p_control->getChildren()) setEnabledRecursive(child.get(), p_enabled);
  // Items not laid out as children (hidden rows) are reached through the window's items.
  if (auto* window = dynamic_cast<AutoWindow*>(p_control))
    for (const SmartReference<Control>& item : window->items)
      if (item && item->parentControl() != p_control) setEnabledRecursive(item.get(), p_enabled);
}

SymmetryWidget::SymmetryWidget() {
  setUndoLabel("Modify Symmetry Settings");
  setMinWidth(273);
  setStretch(true, false);
  const Function<void(Control*)> edited = [this](Control*) { notify(); };
  // The order matters: notify validates first, so the states are spread from the final values; the
  // recursive call then sets every control alike, and updateEnabledStates turns the count off
  // again outside radial mode. The forced updateSections lays the panel out and fires onResize.
  const Function<void(Control*)> switched = [this](Control*) {
    notify();
    setEnabledRecursive(this, settings.enabled != 0);
    updateEnabledStates();
    updateSections(true);
  };

  // Row 1: on/off and the axis.
  symmetryToggle = SmartReference<CheckBox>(new CheckBox("Symmetry"));
  symmetryToggle->bindUnsignedChar(&settings.enabled);
  symmetryToggle->setUndoLabel("Toggle Symmetry");
  symmetryToggle->setTooltip("brush_symmetry_enable", false);
  symmetryToggle->clickCallback = switched;
  add(SmartReference<Control>(symmetryToggle.get()));
  addStretchSpace();
  axisList = SmartReference<ListBox>(new ListBox("Axis"));
  for (const char* item : {"X", "Y", "Z", "Custom"}) axisList->addLabel(item);
  // Which field holds the axis depends on the mode, so the list asks currentAxis each time where a
  // bound pointer would stay with one mode. The list index is stored as the axis value, so the
  // labels must keep the order of the AXIS_ constants.
  axisList->trackIntLambda([this]() { return currentAxis(); }, [this](int32_t p_axis) { currentAxis() = p_axis; });
  axisList->setTooltip("brush_symmetry_axis", false);
  axisList->onChange = switched;
  add(SmartReference<Control>(axisList.get()));
  add(nullptr);

  // Row 2: mode and count.
  modeList = SmartReference<ListBox>(new ListBox("Mode"));
  for (const char* item : {"Mirror", "Radial"}) modeList->addLabel(item);
  // The index is stored as the mode, so the labels must follow the values of the SYMMETRY_
  // constants.
  modeList->bindInt(&settings.mode);
  modeList->setQuad(GUIQuad::rect(0.0f, 0.0f, 120.0f, 20.0f));
  modeList->setTooltip("brush_symmetry_mode", false);
  modeList->onChange = switched;
  add(SmartReference<Control>(modeList.get()));
  addStretchSpace();
  countSpinner = SmartReference<Spinner>(new Spinner("Count"));
  countSpinner->bindInt(&settings.count);
  countSpinner->setStep(1.0f);
  countSpinner->setTooltip("brush_symmetry_count", false);
  countSpinner->changeCallback = edited;
  add(SmartReference<Control>(countSpinner.get()));
  countBox = SmartReference<TextBox>(new TextBox());
  countBox->bindInt(&settings.count);
  countBox->setTooltip("brush_symmetry_count", false);
  countBox->onChange = edited;
  add(SmartReference<Control>(countBox.get()));
  add(nullptr);

  // Row 3: the custom frame of the current mode.
  customSection = SmartReference<AutoWindow>(new AutoWindow());
  customSection->setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
  customSection->setStretch(true, false);
  struct Row {
    const char* caption;
    const char* key;
    bool rotation;
  };
  // Two rows of three axes, each axis with a box and a spinner over the same value.
  for (const Row& row : {Row{"Position", "brush_symmetry_pivot", false}, Row{"Rotation", "brush_symmetry_rotation", true}}) {
    customSection->add(SmartReference<Control>(symmetryText(row.caption, 50.0f, row.key).get()));
    for (int i = 0; i < 3; ++i) {
      const char axis[2] = {char('X' + i), 0};
      customSection->add(SmartReference<Control>(symmetryText(axis, 0.0f, row.key).get()));
      const bool rotation = row.rotation;
      // Captures the row and index by value, as both outlive the loop, and looks the transform up
      // on each call, so the fields show the other plane as soon as the mode changes.
      auto get = [this, rotation, i]() -> float {
        XForm& x = currentTransform();
        return rotation ? x.rotation[i] : x.translation[i];
      };
      auto set = [this, rotation, i](float p_value) {
        XForm& x = currentTransform();
        (rotation ? x.rotation : x.translation)[i] = p_value;
      };
      SmartReference<TextBox> box(new TextBox());
      box->trackFloatLambda(get, set);
      box->setTooltip(row.key, false);
      box->onChange = edited;
      customSection->add(SmartReference<Control>(box.get()));
      SmartReference<Spinner> spinner(new Spinner());
      spinner->trackFloatLambda(get, set);
      spinner->setTooltip(row.key, false);
      spinner->changeCallback = edited;
      customSection->add(SmartReference<Control>(spinner.get()));
    }
    customSection->add(nullptr);
  }
  alignButton = SmartReference<Button>(new Button("Align"));
  alignButton->setTooltip("brush_symmetry_align", false);
  alignButton->clickCallback = [this](Button*) { startTool(VPToolBrushSymmetry::KIND_ALIGN); };
  customSection->add(SmartReference<Control>(alignButton.get()));
  fineTuneButton = SmartReference<Button>(new Button("Fine-Tune"));
  fineTuneButton->setTooltip("brush_symmetry_fine_tune", false);
  fineTuneButton->clickCallback = [this](Button*) { startTool(VPToolBrushSymmetry::KIND_FINE_TUNE); };
  customSection->add(SmartReference<Control>(fineTuneButton.get()));
  alignmentList = SmartReference<ListBox>(new ListBox("Alignment"));
  for (const char* item : {"Object", "Geometry"}) alignmentList->addLabel(item);
  // The choice is kept in the tool class's record and not in settings, so changing it does not go
  // through notify.
  alignmentList->bindUnsignedChar(&VPToolBrushSymmetry::symmetryRecord().alignment);
  alignmentList->setTooltip("brush_symmetry_align_type", false);
  alignmentList->setHidden(true);
  customSection->add(SmartReference<Control>(alignmentList.get()));
  customSection->addStretchSpace();
  doneButton = SmartReference<Button>(new Button("Done"));
  doneButton->setHidden(true);
  // The local reference keeps the tool alive while end() runs, even though toolFinished resets
  // m_tool when the tool reports its end. The idle buttons come back whether or not a tool was
  // held.
  doneButton->clickCallback = [this](Button*) {
    alignmentList->setHidden(true);
    // Ending the tool runs its completion, which takes its settings over.
    if (SmartReference<VPToolBrushSymmetry> tool = std::move(m_tool)) tool->end();
    showIdleButtons();
  };
  customSection->add(SmartReference<Control>(doneButton.get()));
  resetButton = SmartReference<Button>(new Button("Reset"));
  resetButton->setTooltip("brush_symmetry_reset", false);
  resetButton->clickCallback = [this](Button*) {
    settings.resetPlane();
    notify();
  };
  customSection->add(SmartReference<Control>(resetButton.get()));
  customSection->add(nullptr);
  customSection->layout();
  add(SmartReference<Control>(customSection.get()));
  add(nullptr);

  GUIQuad start;
  // getLayoutSize passes on the current quad's width, so one is set before the first layout; 54 is
  // its height without the custom frame.
  start.setRect(0, 0, 273, 54);
  setQuad(start);
  // Sets whether the custom frame is shown before the final layout. Unforced, it does not fire
  // onResize.
  updateSections(false);
  layout();
}

SymmetryWidget::~SymmetryWidget() {
  // A tool still running no longer reports to this panel.
  if (m_tool) {
    // The callbacks from startTool captured this, and the source given to the tool returns the
    // address of settings. A tool that outlives the panel would otherwise reach into destroyed
    // memory.
    m_tool->onEnded = Function<void()>();
    m_tool->onPlaced = Function<void()>();
    m_tool->onSettingsChanged = Function<void()>();
    m_tool->settingsSource = Function<BrushSymmetrySettings*()>();
  }
}

// Returns a reference so that callers can write through it. Each mode has its own axis, which
// survives a switch to the other mode and back; a reference taken before a mode change still means
// the old mode's field.
int32_t& SymmetryWidget::currentAxis() {
  return settings.mode == SYMMETRY_RADIAL ? settings.radialAxis : settings.mirrorAxis;
}

XForm& SymmetryWidget::currentTransform() {
  return settings.mode == SYMMETRY_RADIAL ? settings.radialPlane : settings.mirrorPlane;
}

void SymmetryWidget::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = getQuad().width();
  // The tall form needs symmetry on as well as a custom axis, so switching symmetry off with
  // Custom chosen takes the panel from 131 to 54.
  r_height = settings.enabled && currentAxis() == AXIS_CUSTOM ? 131.0f : 54.0f;
  r_stretchX = true;
  r_stretchY = false;
}

void SymmetryWidget::updateEnabledStates() {
  // The count applies to radial symmetry only. The compact controls are null until placeToolBar
  // has run, hence the tests.
  const bool count = settings.enabled && settings.mode == SYMMETRY_RADIAL;
  if (countBox) countBox->setEnabled(count);
  if (countSpinner) countSpinner->setEnabled(count);
  if (compactAxisList) compactAxisList->setEnabled(settings.enabled != 0);
  if (compactCountBox) compactCountBox->setEnabled(count);
  if (compactCountSpinner) compactCountSpinner->setEnabled(count);
}

void SymmetryWidget::notify() {
  // The panel shows what its owner's brush will hold: a count typed past 1..16 is held to it.
  settings.validate();
  updateEnabledStates();
  if (!onChange.empty()) onChange();
}

void SymmetryWidget::updateSections(bool p_force) {
  const bool custom = currentAxis() == AXIS_CUSTOM;
  // True when the custom frame's visibility and the panel's enabled state already match the
  // settings. An unforced call then skips the layout, so it can be made freely after each change.
  const bool current = customSection && customSection->isHidden() == !custom && isEnabled() == (settings.enabled != 0);
  if (!current || p_force) {
    setEnabledRecursive(this, settings.enabled != 0);
    // Has to follow the recursive call, which has just given the count controls the same state as
    // all the others.
    updateEnabledStates();
    if (customSection) customSection->setHidden(!custom);
    requestLayout();
    layout();
    // Forced calls only: a section that changes through refresh or the tool bar lays the panel out
    // but does not fire onResize.
    if (p_force && !onResize.empty()) onResize();
  }
  // The recursive call disables the toggle along with the rest when symmetry is off; without this
  // line it could not be switched on again from the panel.
  if (symmetryToggle) symmetryToggle->setEnabled(true);
}

void SymmetryWidget::sectionCheck() { updateSections(false); }

void SymmetryWidget::refresh() {
  if (settingsProvider.empty()) return;
  BrushSymmetrySettings* record = settingsProvider();
  if (!record) return;
  // Takes over the whole record without calling notify, so the owner is not told of its own values
  // as if they were an edit.
  settings = *record;
  updateSections(false);
}

void SymmetryWidget::processShortcuts(const Input& p_input) {
  // An unset shortcutsActive means no shortcuts, not unrestricted ones.
  if (shortcutsActive.empty() || !shortcutsActive()) return;
  if (!p_input.key(kSymmetryKeyV).pressed) return;
  if (p_input.isKeyComboDown(kSymmetryKeyV, 0)) {
    setPendingActionNameIfNone("Change Symmetry Mode");
    // Plain V steps from off to mirror, to radial and back to off. Switching off leaves the mode
    // at radial, so the step from off sets mirror explicitly.
    if (!settings.enabled) {
      settings.enabled = 1;
      settings.mode = SYMMETRY_MIRROR;
    } else if (settings.mode == SYMMETRY_MIRROR) {
      settings.mode = SYMMETRY_RADIAL;
    } else {
      settings.enabled = 0;
    }
    notify();
    setEnabledRecursive(this, settings.enabled != 0);
    updateSections(true);
  } else if (p_input.isKeyComboDown(kSymmetryKeyV, MODIFIER_SHIFT) && settings.enabled) {
    int32_t& axis = currentAxis();
    // Must be read before the assignment, as axis is a reference into settings and changes on the
    // next line.
    const bool wasCustom = axis == AXIS_CUSTOM;
    // Steps 0, 1, 2 and back to 0, so the shortcut leaves Custom but does not arrive at it.
    axis = wasCustom ? AXIS_X : (axis + 1) % 3;
    notify();
    // Between X, Y and Z the frame stays hidden; only leaving Custom changes the panel's height.
    if (wasCustom) updateSections(true);
  }
}

void SymmetryWidget::startTool(int32_t p_mode) {
  SmartReference<VPToolBrushSymmetry> tool =
      VPToolBrushSymmetry::push(p_mode, [this]() -> BrushSymmetrySettings* { return &settings; });
  // When no tool was pushed the buttons stay as they are, and Align or Fine-Tune can be pressed
  // again.
  if (!tool) return;
  alignmentList->setHidden(!(p_mode == VPToolBrushSymmetry::KIND_ALIGN));
  alignmentList->setEnabled(true);
  doneButton->setHidden(false);
  // With both start buttons hidden, the panel cannot start a second tool while this one is held.
  fineTuneButton->setHidden(true);
  alignButton->setHidden(true);
  customSection->layout();
  // The tool has already written into settings through the source it was given, so there is
  // nothing to copy; notify validates and reports.
  tool->onSettingsChanged = [this]() { notify(); };
  // Placing hides only the alignment choice. Done stays, since the tool goes on until it is ended.
  tool->onPlaced = [this]() { alignmentList->setHidden(true); };
  tool->onEnded = [this]() { toolFinished(); };
  m_tool = std::move(tool);
}

void SymmetryWidget::toolFinished() {
  // Released before notify, so code run by onChange already finds no tool held by the panel.
  m_tool.reset();
  // The tool edited settings in place: the owner takes them over.
  notify();
  showIdleButtons();
}

// Sets fixed states only, so a second run, as when Done ends a tool that also calls toolFinished,
// changes nothing further.
void SymmetryWidget::showIdleButtons() {
  alignmentList->setHidden(true);
  alignmentList->setEnabled(true);
  doneButton->setHidden(true);
  fineTuneButton->setHidden(false);
  alignButton->setHidden(false);
  customSection->layout();
}

void SymmetryWidget::placeToolBar(AutoWindow& r_window) {
  // Lets go of an earlier tool bar's controls, so updateEnabledStates acts on the new ones alone.
  // The new controls' callbacks capture this, so the panel has to outlive them.
  compactAxisList.reset();
  compactCountBox.reset();
  compactCountSpinner.reset();
  r_window.add(SmartReference<Control>(symmetryText("Symmetry", 0.0f, nullptr).get()));
  SmartReference<ListBox> mode(new ListBox());
  for (const char* item : {"Off", "Mirror", "Radial"}) mode->addLabel(item);
  mode->setQuad(GUIQuad::rect(0.0f, 0.0f, 58.0f, 20.0f));
  mode->setUndoLabel("Change Symmetry Mode");
  mode->setTooltip("brush_symmetry_mode", false);
  // Folds two fields into one list: 0 is off, 1 mirror, 2 radial. Choosing Off clears enabled and
  // leaves mode alone, so the panel's toggle brings the same mode back. No member refers to this
  // list, so updateEnabledStates does not disable it when symmetry is off.
  mode->trackIntLambda([this]() { return settings.enabled ? (settings.mode == SYMMETRY_RADIAL ? 2 : 1) : 0; },
                       [this](int32_t p_value) {
                         if (p_value <= 0) {
                           settings.enabled = 0;
                         } else {
                           settings.enabled = 1;
                           settings.mode = p_value == 2 ? SYMMETRY_RADIAL : SYMMETRY_MIRROR;
                         }
                         // The setter reports the edit itself, as this list is given no onChange.
                         // sectionCheck then brings the full panel into line.
                         notify();
                         updateEnabledStates();
                         sectionCheck();
                       });
  r_window.add(SmartReference<Control>(mode.get()));
  compactAxisList = SmartReference<ListBox>(new ListBox());
  for (const char* item : {"X", "Y", "Z", "Custom"}) compactAxisList->addLabel(item);
  compactAxisList->setQuad(GUIQuad::rect(0.0f, 0.0f, 64.0f, 20.0f));
  compactAxisList->setTooltip("brush_symmetry_axis", false);
  compactAxisList->trackIntLambda([this]() { return currentAxis(); },
                                  [this](int32_t p_axis) {
                                    // Choosing the axis already in use stops here, so it is not
                                    // reported as an edit.
                                    if (p_axis == currentAxis()) return;
                                    currentAxis() = p_axis;
                                    notify();
                                    // Choosing or leaving Custom here must also show or hide the
                                    // custom frame in the full panel.
                                    sectionCheck();
                                    setPendingActionNameIfNone("Change Symmetry Axis");
                                  });
  r_window.add(SmartReference<Control>(compactAxisList.get()));
  const Function<void(Control*)> edited = [this](Control*) { notify(); };
  compactCountBox = SmartReference<TextBox>(new TextBox());
  compactCountBox->bindInt(&settings.count);
  compactCountBox->setUndoLabel("Change Symmetry Count");
  compactCountBox->setTooltip("brush_symmetry_count", false);
  compactCountBox->onChange = edited;
  r_window.add(SmartReference<Control>(compactCountBox.get()));
  compactCountSpinner = SmartReference<Spinner>(new Spinner());
  compactCountSpinner->bindInt(&settings.count);
  compactCountSpinner->setStep(1.0f);
  compactCountSpinner->setUndoLabel("Change Symmetry Count");
  compactCountSpinner->setTooltip("brush_symmetry_count", false);
  compactCountSpinner->changeCallback = edited;
  r_window.add(SmartReference<Control>(compactCountSpinner.get()));
  r_window.addSpacer(4.0f);
  // The controls were only just made, so they get their states now and not at the next edit; in
  // mirror mode the count starts out disabled.
  updateEnabledStates();
}

}  // namespace orvo
