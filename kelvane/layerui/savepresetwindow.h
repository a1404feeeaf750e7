// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SavePresetWindow: the choice of what a tool preset keeps. It shows a save mask (a JSON object
// whose leaves are booleans, objects only grouping them) as one check box per leaf in document
// order, edits its own deep copy of it, and runs the owner's save handler from its "Save" button
// or from Enter without modifiers. The named "savepreset" window has the button; the instance
// the library's asset dialog embeds has none and ignores Enter. Main thread only.
#pragma once

#include <deque>
#include <string>

#include "core/function.h"
#include "core/json.h"
#include "gui/autowindow.h"

namespace orvo {

class CheckBox;

class SavePresetWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("SPRW");

  explicit SavePresetWindow(bool p_hasSaveButton);
  ~SavePresetWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setQuad(const GUIQuad& p_quad) override;
  // Enter with none of Shift, Ctrl, Alt and Cmd held runs onSave (with the button only).
  bool onKeyDown(const Input& p_input) override;

  // Rebuilds the content for a deep copy of the mask; an invalid node leaves only the label
  // (and the button).
  void setMask(const JSONNode& p_mask);

  // The save mask of tool presets: "Material" {"Material Projection", "Material Properties"},
  // "Brush" {"Brush Tip", "Brush Projection"}, "Active Maps", all true.
  static JSONNode toolPresetMask();

  Function<void()> onSave;
  JSONNode mask;
  bool hasSaveButton = false;

  // One check box per leaf: the box, the parent object and key it writes, its nesting depth.
  struct Box {
    CheckBox* box = nullptr;
    JSONNode parent;
    std::string key;
    int depth = 0;
    bool value = true;
  };
  std::deque<Box> boxes;

 private:
  void addBoxes(const JSONNode& p_node, const JSONNode& p_parent, int p_depth);
  void runSave();
};

// Makes the named "savepreset" window the one a tool preset's disk save shows its options in:
// the window is found by name at each save (nothing is shown while it is missing), given the
// options and, on Save, hands a copy of them as ticked to the save.
void installToolPresetOptionsWindow();

}  // namespace orvo
