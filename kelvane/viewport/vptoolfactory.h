// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Tool type codes: the display names of every tool, the factory VPTool::AllocByType, the three
// tool sets the toolbar and the scene objects build their tool rows from, the keyboard
// shortcuts that switch tools (VPTool::toolTypeForShortcut) and the pending switch the editor
// applies once per pass.
//
// The factory is a table from code to constructor. A code whose tool class has not been built
// yet has no constructor and is answered like a code the factory never makes: null, with
// "VPToolType XXXX not accounted for in AllocByType" in the log.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orvo {

class VPTool;

using VPToolConstructor = VPTool* (*)();

// Gives a code of the factory's table its constructor (a tool library registers its tools);
// false for a code the factory does not make, whose entry stays empty.
bool setToolConstructor(uint32_t p_code, VPToolConstructor p_make);
// Whether the code is one the factory makes once its tool is built.
bool isFactoryToolType(uint32_t p_code);
// The display name of a tool of that code (the first class of a shared code); null for an
// unknown code.
const char* toolTypeName(uint32_t p_code);

// The tool sets, in their order: SLCT TRSL ROT8 SCLE XFRM; SASM SASE LAPL LAPS; LPMS LPME LPPL
// LPPS LPFS LPUS LPCS WAND.
const std::vector<uint32_t>& transformToolSet();
const std::vector<uint32_t>& areaSelectionToolSet();
const std::vector<uint32_t>& paintSelectionToolSet();

// The shortcut map: key value (key index + 86 x modifier mask) -> codes in cycle order,
// ascending by key value.
struct ToolShortcut {
  uint32_t keyValue = 0;
  std::vector<uint32_t> codes;
};
const std::vector<ToolShortcut>& toolShortcuts();

class Input;
// The code a tool shortcut pressed in this pass switches to, given the current tool's code (0
// for none) and which codes the toolbar holds: the next held code after the current one in the
// key's cycle, else its first held one; 0 when no tool shortcut was pressed.
uint32_t shortcutToolCode(const Input& p_input, uint32_t p_current, const std::function<bool(uint32_t)>& p_holds);

// The pending tool switch, 0 for none: set by the toolbar's shortcut handling and by tool code
// that asks for another tool (a tool handing back to Select, the baker's map editor, an
// effect's direction tool); the editor's per-frame update applies it once.
uint32_t getPendingToolType();
void setPendingToolType(uint32_t p_code);
// The editor's per-frame step over a toolbar whose current tool has the code p_current (0 for
// none): a pending code equal to it is only cleared; another one the toolbar holds (p_holds) is
// selected (p_select); one it does not hold is dropped. The pending code is 0 afterwards.
void applyPendingToolType(uint32_t p_current, const std::function<bool(uint32_t)>& p_holds,
                          const std::function<void(uint32_t)>& p_select);

}  // namespace orvo
