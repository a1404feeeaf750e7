// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolbarTools: a bare list of tool entries with the toolbar's selection sequence, for the tool
// test verbs (kvtool vp tool, gui run's tool): entries picked by pointer, the pending switch of
// the shortcut walk. The program's toolbar is ToolBar (viewport/toolbar.h), which keeps the
// same order of calls; this list stays only until those verbs drive a ToolBar.
//
// Selection sequence (selectTool): pop any temporary tool; setActive(false) on the old current
// tool; empty the "toolsettings" window and the tool-options strip; empty the slot; make the
// entry's tool current, setActive(true), placeToolSettings, placeToolbarOptions; post
// EventToolChange with the old and the new code.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "gui/autowindow.h"
#include "scene/vptool.h"

namespace orvo {

class Input;

// The held Shift, Ctrl and Alt of the input: the reader both tool bars install for
// VPTool::handleShortcuts (the tools' library does not read keys itself).
void readHeldModifierKeys(const Input& p_input, uint8_t& r_shift, uint8_t& r_ctrl, uint8_t& r_alt);

class ToolbarTools {
 public:
  ToolbarTools();

  // The transform set, then the area-selection set, each tool made by the factory (codes it
  // does not make are skipped), then the empty entry.
  void buildDefault();
  bool holdsToolType(uint32_t p_code) const;
  // The selection sequence with the first entry of that code; false (nothing changed) when
  // the toolbar holds none.
  bool selectToolType(uint32_t p_code);
  // The selection sequence with that tool (null: no tool becomes current).
  void selectTool(VPTool* p_tool);
  // Once per pass: the current tool's handleShortcuts, then a pressed tool shortcut becomes
  // the pending tool switch.
  void handleShortcuts(const Input& p_input);
  // The editor's per-pass step: a pending code equal to the current tool's is only cleared;
  // another one the toolbar holds is selected; then the pending code is cleared.
  void applyPendingToolType();

  ToolSlot* slot = nullptr;              // the scene's tool slot the toolbar drives
  std::vector<SmartReference<VPTool>> tools;  // entries in order; null is the empty entry
  AutoWindow* settingsWindow = nullptr;  // the "toolsettings" window when not registered
  SmartReference<AutoWindow> optionsStrip;  // the tool-options strip, made by the first selection
};

}  // namespace orvo
