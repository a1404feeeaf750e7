// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/toolbartools.h"

#include "core/eventqueue.h"
#include "gui/input.h"
#include "gui/windowregistry.h"
#include "viewport/eventtoolchange.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

// Keeps a list of tools without buttons and switches the current one in a tool slot. A shortcut
// goes to the current tool first and may then record a pending code, which applyPendingToolType
// later carries through selectToolType to selectTool. The slot may be null: selecting then changes
// nothing, yet shortcuts can still record a code.
void readHeldModifierKeys(const Input& p_input, uint8_t& r_shift, uint8_t& r_ctrl, uint8_t& r_alt) {
  r_shift = p_input.key(Input::KEY_SHIFT).down;
  r_ctrl = p_input.key(Input::KEY_CTRL).down;
  r_alt = p_input.key(Input::KEY_ALT).down;
}

ToolbarTools::ToolbarTools() { setHeldModifierReader(&readHeldModifierKeys); }

void ToolbarTools::buildDefault() {
  tools.clear();
  for (const std::vector<uint32_t>* set : {&transformToolSet(), &areaSelectionToolSet()})
    for (uint32_t code : *set)
      if (VPTool* tool = VPTool::AllocByType(code)) tools.emplace_back(tool);
  // This empty entry is why the loops over tools test each reference before using it.
  tools.emplace_back(nullptr);
}

bool ToolbarTools::holdsToolType(uint32_t p_code) const {
  for (const SmartReference<VPTool>& tool : tools)
    if (tool && tool->getTypeCode() == p_code) return true;
  return false;
}

bool ToolbarTools::selectToolType(uint32_t p_code) {
  for (const SmartReference<VPTool>& tool : tools)
    if (tool && tool->getTypeCode() == p_code) {
      // The result tells that the list holds the code; without a slot selectTool returns early and
      // the answer is still true.
      selectTool(tool.get());
      return true;
    }
  return false;
}

void ToolbarTools::selectTool(VPTool* p_tool) {
  if (!slot) return;
  // Held for the whole sequence: the entry may leave the toolbar while its tool activates.
  SmartReference<VPTool> wanted(p_tool);
  slot->popTemporaryTool();
  SmartReference<VPTool> old = slot->currentTool();
  // Taken after the temporary tool has ended, so the event names the tool the slot held beneath
  // it.
  const uint32_t oldType = old ? old->getTypeCode() : 0;
  if (old) old->setActive(false);
  AutoWindow* settings = dynamic_cast<AutoWindow*>(WindowRegistry::findWindow("toolsettings"));
  // The registered window is preferred, and settingsWindow serves only when the lookup finds none.
  if (!settings) settings = settingsWindow;
  if (settings) settings->clear();
  // Made on first use: its skins are GPU textures.
  if (!optionsStrip) optionsStrip = new AutoWindow();
  optionsStrip->clear();
  // With a null p_tool the slot stays empty, and the event below reports 0 as the new type.
  slot->current.release();
  if (wanted) {
    slot->current = wanted;
    wanted->setActive(true);
    if (settings) {
      wanted->placeToolSettings(*settings);
      settings->layout();
    }
    wanted->placeToolbarOptions(*optionsStrip);
    optionsStrip->layout();
  }
  postEvent(SmartReference<EventToolChange>(new EventToolChange(oldType, wanted ? wanted->getTypeCode() : 0)));
}

void ToolbarTools::handleShortcuts(const Input& p_input) {
  if (slot) {
    SmartReference<VPTool> tool = slot->currentTool();
    if (tool) tool->handleShortcuts(p_input);
  }
  const uint32_t code = VPTool::toolTypeForShortcut(p_input, *this);
  if (code != 0) setPendingToolType(code);
}

void ToolbarTools::applyPendingToolType() {
  SmartReference<VPTool> current = slot ? slot->currentTool() : SmartReference<VPTool>();
  const uint32_t currentType = current ? current->getTypeCode() : 0;
  current = nullptr;
  // The qualifier is needed because the member of the same name, which takes no arguments, would
  // hide the free function.
  orvo::applyPendingToolType(
      currentType, [this](uint32_t p_code) { return holdsToolType(p_code); },
      [this](uint32_t p_code) { selectToolType(p_code); });
}

}  // namespace orvo
