// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolBar: the strip of square buttons that chooses the scene's current viewport tool, a thin
// separator and the options area where the current tool puts its own controls. It is the one
// place that switches the current tool (selectTool): a temporary tool ends, the old tool is
// deactivated, the new one activated and asked to fill the "toolsettings" window and the options
// area, and an EventToolChange is posted (also when the same tool was selected again).
//
// Geometry in the bar's own space, n entries: button i at 32 i + 4 .. 32 i + 32 (28 x 28 from
// y 4), the separator at 32 n + 4 .. 32 n + 7 from y 4 to h - 4, the options area from 32 n + 8
// over the rest of the bar. The separator is shown only while the current tool placed controls
// into the options area.
//
// Other parts of the program ask for a rebuild through toolsChanged and for a tool through the
// pending tool switch (setPendingToolType, viewport/vptoolfactory.h); update takes both, once
// per frame. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/smartreference.h"
#include "gui/autowindow.h"
#include "gui/barseparator.h"
#include "gui/window.h"
#include "scene/vptool.h"

namespace orvo {

class Button;
class Scene;
class SceneObject;

class ToolBar : public Window {
 public:
  struct ToolEntry {
    SmartReference<VPTool> tool;
    Button* button = nullptr;  // a child of the bar
  };

  ToolBar();
  ~ToolBar() override;

  // Stores the quad and places the options area again.
  void setQuad(const GUIQuad& p_quad) override;
  // The current tool's handleShortcuts, then a pressed tool shortcut becomes the pending tool
  // switch.
  void handleShortcut(const Input& p_input) override;

  // Per frame: a pending rebuild for the scene's selection, then the pending tool switch (only
  // a tool the bar holds, not the current one again; cleared either way). On a pass where keys
  // only went up, the current tool then gets handleShortcuts with the active frame's keys: the
  // shortcut broadcast runs only when a key goes down, and tools follow held keys (Z adjusting
  // the stencil, toggling it on its release).
  void update();
  // The transform tools, the area-selection tools and an empty entry; one selected object may
  // adjust the list.
  void rebuild(const std::vector<SmartReference<SceneObject>>& p_selection);
  // Buttons for the tools (empty entries take no place); keeps the current tool's code when the
  // list still has it, else the first tool becomes current.
  void setTools(std::vector<SmartReference<VPTool>> p_tools);
  // Makes the first entry of that code current; true when a tool is current afterwards.
  bool selectTool(uint32_t p_type);
  bool hasTool(uint32_t p_type) const;
  // The scene's current tool, or null.
  SmartReference<VPTool> currentTool() const;

  const std::vector<ToolEntry>& getTools() const { return tools; }
  AutoWindow* getOptions() const { return options.get(); }
  BarSeparator* getSeparator() const { return separator.get(); }

  // The scene whose tool slot and selection the bar drives (the editor's).
  Scene* scene = nullptr;

  // Set by other parts of the program, taken by update.
  static bool toolsChanged;

  // STAND-IN for tool families the factory does not make yet: rebuild asks this for a tool of
  // a code the factory answered with null (unset: the code is left out). Removed once every
  // code of the transform and area-selection sets has its tool.
  static std::function<VPTool*(uint32_t)> missingToolMaker;
  // Run after a tool change: the Layer Settings window (made above the viewport) rebuilds.
  static std::function<void()> toolChangedHook;
  // Run before the current tool is let go for another: work it has under way (a stroke still
  // painting, its button held) is finished and recorded under its own name.
  static std::function<void()> toolLeavingHook;

 private:
  void handleKeyReleases(VPTool& r_tool);
  void placeOptions();
  // The effect of a lone selected texture project whose tools the bar was built with (compared,
  // never followed: it may be gone) and its uid.
  const void* m_builtForEffect = nullptr;
  uint64_t m_builtForEffectUid = 0;

  std::vector<ToolEntry> tools;
  SmartReference<AutoWindow> options;
  SmartReference<BarSeparator> separator;
};

}  // namespace orvo
