// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SymmetryWidget: the symmetry panel of the paint tools over a working copy of one
// BrushSymmetrySettings: "Symmetry" on or off, the axis (X, Y, Z or Custom), Mirror or Radial
// with the radial count, and for a custom axis the position and rotation of the frame of the
// current mode, with Align, Fine-Tune (the brush symmetry viewport tool), Done and Reset. Every
// edit fires onChange; the owner copies settings into its brush.
//
// V cycles off, mirror, radial; Shift+V steps the axis X, Y, Z while symmetry is on. The owner
// hands the shortcuts each frame's input (processShortcuts); they act only while
// shortcutsActive says so. placeToolBar appends the compact variant (mode, axis, count) to a
// tool-option row. Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/autowindow.h"
#include "paint/brushsymmetrysettings.h"

namespace orvo {

class Button;
class CheckBox;
class Input;
class ListBox;
class Spinner;
class TextBox;
class VPToolBrushSymmetry;

class SymmetryWidget : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SYMW");

  SymmetryWidget();
  ~SymmetryWidget() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // The current width; 131 high while symmetry is on with a custom axis, 54 otherwise.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;

  // Reloads settings from the provider (nothing without one, or when it gives no record).
  void refresh();
  // V and Shift+V from one frame's input.
  void processShortcuts(const Input& p_input);
  // Appends the compact controls (text "Symmetry", mode, axis, count box and spinner, a spacer)
  // to the window, replacing those of an earlier call.
  void placeToolBar(AutoWindow& r_window);

  void updateEnabledStates();
  void updateSections(bool p_force);

  Function<void()> onChange;
  Function<void()> onResize;
  Function<BrushSymmetrySettings*()> settingsProvider;
  Function<bool()> shortcutsActive;

  BrushSymmetrySettings settings;

  SmartReference<CheckBox> symmetryToggle;
  SmartReference<ListBox> axisList;
  SmartReference<ListBox> modeList;
  SmartReference<Spinner> countSpinner;
  SmartReference<TextBox> countBox;
  SmartReference<AutoWindow> customSection;
  SmartReference<Button> alignButton, fineTuneButton, doneButton, resetButton;
  SmartReference<ListBox> alignmentList;
  SmartReference<ListBox> compactAxisList;
  SmartReference<TextBox> compactCountBox;
  SmartReference<Spinner> compactCountSpinner;

 private:
  int32_t& currentAxis();
  XForm& currentTransform();
  void notify();
  // The section check of updateSections without forcing, then the "Symmetry" box enabled.
  void sectionCheck();
  void startTool(int32_t p_mode);
  void toolFinished();
  void showIdleButtons();

  SmartReference<VPToolBrushSymmetry> m_tool;  // the running fine-tune or align job, if any
};

// Control::setEnabled on the control and, depth first, on every descendant (the items of
// windows included, shown or not).
void setEnabledRecursive(Control* p_control, bool p_enabled);

}  // namespace orvo
