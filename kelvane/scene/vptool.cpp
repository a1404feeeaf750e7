// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "scene/vptool.h"

#include <map>
#include <utility>

#include "resource/textureresource.h"

namespace orvo {

namespace {

// Never emptied: a record outlives every tool of its code, so settings survive destroying and
// re-creating the tool. Records are owned here until process exit.
std::map<uint32_t, std::unique_ptr<VPToolTypeSettings>>& settingsMap() {
  // Made on first use, so it does not depend on the initialization order of other files. Records
  // are held by pointer and stay at their address as the map grows, which keeps every tool's
  // typeSettings valid.
  static std::map<uint32_t, std::unique_ptr<VPToolTypeSettings>> s_map;
  return s_map;
}

uint32_t s_lastActivatedToolType = 0;
HeldModifierReader s_heldReader = nullptr;
void (*s_cursorRefresh)() = nullptr;

}  // namespace

VPToolTypeSettings* findToolTypeSettings(uint32_t p_code) {
  auto found = settingsMap().find(p_code);
  return found == settingsMap().end() ? nullptr : found->second.get();
}

VPToolTypeSettings* toolTypeSettings(uint32_t p_code, std::unique_ptr<VPToolTypeSettings> (*p_make)()) {
  std::unique_ptr<VPToolTypeSettings>& slot = settingsMap()[p_code];
  // p_make counts only while the slot is empty: the first caller for a code fixes the record's
  // concrete type, and later makers are ignored.
  if (!slot) slot = p_make ? p_make() : std::make_unique<VPToolTypeSettings>();
  return slot.get();
}

uint32_t lastActivatedToolType() { return s_lastActivatedToolType; }

void keepSelectionTools(std::vector<SmartReference<VPTool>>& r_tools) {
  size_t kept = 0;
  size_t i = 0;
  // Compacts in place, with kept never ahead of i. For transform, selection only, lasso, empty,
  // the loop stops at i = 3 with kept = 2; erasing entry 2 leaves selection only, lasso, empty.
  for (; i < r_tools.size() && r_tools[i]; ++i) {
    const uint32_t code = r_tools[i]->getTypeCode();
    if (code == VPTOOL_AREA_MARQUEE || code == VPTOOL_AREA_ELLIPSE || code == VPTOOL_AREA_LASSO ||
        code == VPTOOL_AREA_POLY || code == VPTOOL_SELECTION_ONLY)
      r_tools[kept++] = r_tools[i];
  }
  r_tools.erase(r_tools.begin() + ptrdiff_t(kept), r_tools.begin() + ptrdiff_t(i));
}

void setHeldModifierReader(HeldModifierReader p_reader) { s_heldReader = p_reader; }

void setHoveredCursorRefresh(void (*p_refresh)()) { s_cursorRefresh = p_refresh; }

VPTool::VPTool() = default;

VPTool::~VPTool() { icon.release(); }

// Goes through the default maker, so a family with its own record has to override this; otherwise
// the base record is made first and stays.
void VPTool::bindTypeSettings() { typeSettings = toolTypeSettings(getTypeCode()); }

// The defaults down to finishGesture ignore input: false from mouseDown leaves the gesture
// unowned, and cursor 0 is the arrow.
bool VPTool::mouseDown(const ToolInput&) { return false; }
void VPTool::mouseUp(const ToolInput&) {}
void VPTool::mouseDrag(const ToolInput&) {}
void VPTool::mouseMove(const ToolInput&) {}
void VPTool::animate() {}
int32_t VPTool::getCursor(Viewport*, float, float) { return 0; }
void VPTool::hoverEnter(Viewport*) {}
void VPTool::hoverLeave(Viewport*) {}
bool VPTool::canvasMouseDown(const CanvasToolInput&) { return false; }
void VPTool::canvasMouseUp(const CanvasToolInput&) {}
void VPTool::canvasMouseDrag(const CanvasToolInput&) {}
void VPTool::canvasMouseMove(const CanvasToolInput&) {}
void VPTool::viewportDestroyed(Viewport*) {}
bool VPTool::spareQueryTrue() { return true; }
bool VPTool::spareQueryFalse() { return false; }
bool VPTool::keyDown(const Input&) { return false; }
bool VPTool::finishGesture() { return false; }

void VPTool::handleShortcuts(const Input& p_input) {
  if (s_heldReader) s_heldReader(p_input, shiftHeld, ctrlHeld, altHeld);
}

bool VPTool::needsDepthPass(const SceneRenderOptions&) { return false; }
void VPTool::drawSceneUI(const SceneRenderOptions&) {}
void VPTool::drawSceneOverlay(const SceneRenderOptions&) {}
void VPTool::drawCanvasOverlay(const CanvasOverlayContext&) {}
void VPTool::placeToolSettings(AutoWindow&) {}
void VPTool::placeToolbarOptions(AutoWindow&) {}

void VPTool::setActive(bool p_on) {
  active = p_on;
  // Switching off leaves the settings bound and the last activated code in place, so that code may
  // belong to a tool no longer active.
  if (!p_on) return;
  bindTypeSettings();
  ++activationCount;
  s_lastActivatedToolType = getTypeCode();
  // Comes last, when the tool is already active with its settings bound.
  if (s_cursorRefresh) s_cursorRefresh();
}

void VPTool::setResumed(bool p_on) {
  active = p_on;
  if (!p_on) return;
  // Resuming counts as an activation too: a tool activated once, set aside and resumed has a count
  // of 2 and is again the last activated type.
  ++activationCount;
  s_lastActivatedToolType = getTypeCode();
}

bool ToolSlot::pushTemporaryTool(SmartReference<VPTool>&& p_tool) {
  // Only one tool can be set aside, so temporary tools do not nest. p_tool refers to the caller's
  // own reference, which is emptied here even on refusal.
  if (saved) {
    p_tool.release();
    return false;
  }
  // The slot's reference on the current tool moves to saved; when there is no current tool,
  // saved stays empty and the slot is back in its normal state once the pushed tool ends.
  saved = std::move(current);
  if (saved) {
    // The extra reference keeps the tool alive through the call even if its handler changes the
    // slot.
    SmartReference<VPTool> held = saved;
    held->setResumed(false);
  }
  current = std::move(p_tool);
  // The old tool has been set aside by now, so the last activated code ends up as the pushed
  // tool's.
  if (current) {
    SmartReference<VPTool> held = current;
    held->setActive(true);
  }
  return true;
}

bool ToolSlot::popTemporaryTool() {
  if (!saved) return false;
  if (current) {
    SmartReference<VPTool> held = current;
    held->setActive(false);
  }
  {
    // saved stays filled during both calls, so a push made from inside either one is refused.
    SmartReference<VPTool> held = saved;
    held->setResumed(true);
  }
  // Drops the slot's reference on the temporary tool, which may destroy it unless the caller still
  // holds one.
  current = std::move(saved);
  saved.release();
  return true;
}

}  // namespace orvo
