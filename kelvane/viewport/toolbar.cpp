// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/toolbar.h"

#include <string>

#include "core/eventqueue.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "layers/effect.h"
#include "layers/paintersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/eventtoolchange.h"
#include "viewport/toolbartools.h"
#include "viewport/vptoolfactory.h"

namespace orvo {

// Runs the viewport tool bar: update rebuilds the tool list when asked or when the offered effect
// changed, passes key releases to the current tool and then applies a pending tool switch. A
// rebuild flows from rebuild through setTools into selectTool, where the scene's slot receives its
// new tool. The bar does not store the current tool itself but reads it from that slot, so without
// a scene there is none. Shortcuts only record a code, and the switch waits for the next update.
// The static flag and hooks are shared by all bars.
bool ToolBar::toolsChanged = false;
std::function<VPTool*(uint32_t)> ToolBar::missingToolMaker;
std::function<void()> ToolBar::toolChangedHook;
std::function<void()> ToolBar::toolLeavingHook;

namespace {

constexpr float kButtonPitch = 32.0f;

// The effect whose tools a lone selected texture project offers (its selected layer's).
Effect* toolbarOfferedEffect(const std::vector<SmartReference<SceneObject>>& p_selection) {
  if (p_selection.size() != 1) return nullptr;
  auto* painter = dynamic_cast<PainterSceneObject*>(p_selection[0].get());
  return painter ? painter->toolEffect() : nullptr;
}

// Empties a panel: its children and its layout items.
void emptyPanel(AutoWindow* p_panel) {
  if (p_panel) p_panel->clear();
}

}  // namespace

ToolBar::ToolBar() {
  // The tools' held Shift, Ctrl and Alt (snapping while Ctrl is held, Shift-adding selections)
  // come from the keys through this reader.
  setHeldModifierReader(&readHeldModifierKeys);
  setDrawFrame(false);
  options = new AutoWindow();
  options->setDrawFrame(false);
  options->setSpacing(4.0f, 6.0f, 4.0f, 4.0f);
  options->setCenterItemsVertically();
  addChild(SmartReference<Control>(options.get()));
  Window::setQuad(GUIQuad::rect(0.0f, 0.0f, 400.0f, 36.0f));
  placeOptions();
}

ToolBar::~ToolBar() {
  for (ToolEntry& entry : tools) entry.button = nullptr;
  tools.clear();
}

void ToolBar::placeOptions() {
  // With five tools the options begin at 32 * 5 + 8 = 168, so this must run again whenever the
  // number of tools changes.
  const float x0 = kButtonPitch * static_cast<float>(tools.size()) + 8.0f;
  options->setQuad(GUIQuad::rect(x0, 0.0f, quad.width(), quad.height()));
}

void ToolBar::setQuad(const GUIQuad& p_quad) {
  Window::setQuad(p_quad);
  if (options) placeOptions();
}

SmartReference<VPTool> ToolBar::currentTool() const {
  return scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
}

bool ToolBar::hasTool(uint32_t p_type) const {
  for (const ToolEntry& entry : tools)
    if (entry.tool && entry.tool->getTypeCode() == p_type) return true;
  return false;
}

void ToolBar::rebuild(const std::vector<SmartReference<SceneObject>>& p_selection) {
  std::vector<SmartReference<VPTool>> list;
  // The order here is the order of the buttons, and the first tool made is also the fallback in
  // setTools.
  for (const std::vector<uint32_t>* set : {&transformToolSet(), &areaSelectionToolSet()})
    for (uint32_t code : *set) {
      VPTool* tool = VPTool::AllocByType(code);
      if (!tool && missingToolMaker) tool = missingToolMaker(code);
      if (tool) list.emplace_back(tool);
    }
  // Closes the standard tools for addViewportTools, which receives the list with this empty entry
  // in it; setTools skips it.
  list.emplace_back(nullptr);
  if (p_selection.size() == 1 && p_selection[0]) p_selection[0]->addViewportTools(list);
  const Effect* offered = toolbarOfferedEffect(p_selection);
  m_builtForEffect = offered;
  m_builtForEffectUid = offered ? offered->uid : 0;
  setTools(std::move(list));
}

void ToolBar::setTools(std::vector<SmartReference<VPTool>> p_tools) {
  SmartReference<VPTool> current = currentTool();
  // Only the code is carried over, since the new list holds other tool objects; 0 means no tool
  // was current.
  const uint32_t remembered = current ? current->getTypeCode() : 0;
  current = nullptr;
  // The entries hold plain pointers to child buttons, so they go before the bar lets go of its
  // children.
  for (ToolEntry& entry : tools) entry.button = nullptr;
  tools.clear();
  removeAllChildren();
  // The options member keeps the panel alive while the children are removed, so the same panel is
  // added back.
  addChild(SmartReference<Control>(options.get()));
  for (SmartReference<VPTool>& tool : p_tools) {
    if (!tool) continue;
    SmartReference<Button> button(new Button());
    button->setTooltip((std::string("vptool_") + tool->getName()).c_str(), false);
    if (tool->icon) {
      button->setIcon(tool->icon);
    } else {
      const char* name = tool->getName();
      const char first[2] = {name ? name[0] : '\0', '\0'};
      button->setText(first);
    }
    const uint32_t code = tool->getTypeCode();
    // The callback holds the code and not the tool, so a button does not keep its tool alive. With
    // two entries of one code, either button selects the first.
    button->clickCallback = [this, code](Button*) { selectTool(code); };
    // The size is read before the push and empty entries were skipped, so the third real tool sits
    // at 68 to 96 without a gap.
    const float x = kButtonPitch * static_cast<float>(tools.size()) + 4.0f;
    button->setQuad(GUIQuad::rect(x, 4.0f, x + 28.0f, 32.0f));
    tools.push_back(ToolEntry{tool, button.get()});
    addChild(SmartReference<Control>(button.get()));
  }
  const float n = static_cast<float>(tools.size());
  separator = new BarSeparator();
  separator->setQuad(GUIQuad::rect(kButtonPitch * n + 4.0f, 4.0f, kButtonPitch * n + 7.0f, quad.height() - 4.0f));
  separator->setHidden(true);
  addChild(SmartReference<Control>(separator.get()));
  placeOptions();
  // When the remembered code is gone, the first call has already deactivated the old tool and
  // emptied the slot. The second call then runs no leaving hook and reports 0 as the previous
  // tool.
  if (!selectTool(remembered) && !tools.empty()) selectTool(tools.front().tool->getTypeCode());
}

bool ToolBar::selectTool(uint32_t p_type) {
  if (!scene) return false;
  ToolSlot& slot = scene->toolSlot;
  uint32_t previous = 0;
  // Runs before anything is changed, while the old tool is still in the slot and its controls are
  // still in place.
  if (slot.current && toolLeavingHook) toolLeavingHook();
  if (slot.current) {
    // The temporary tool ends first, so the tool deactivated and reported as previous is the one
    // the slot holds after that.
    slot.popTemporaryTool();
    SmartReference<VPTool> old = slot.currentTool();
    if (old) {
      previous = old->getTypeCode();
      old->setActive(false);
    }
  }
  emptyPanel(options.get());
  // Looked up on each change, because the window may be absent; the tool's settings are then
  // simply not placed.
  AutoWindow* settings = dynamic_cast<AutoWindow*>(WindowRegistry::findWindow("toolsettings"));
  emptyPanel(settings);
  // The slot keeps no tool while the entries are gone through; the first match becomes current.
  slot.current = nullptr;
  if (separator) separator->setHidden(true);
  for (ToolEntry& entry : tools) {
    if (!entry.tool) continue;
    if (entry.tool->getTypeCode() != p_type) {
      entry.button->setHighlighted(false);
      continue;
    }
    // A further entry of the same code is passed over: it is not activated and its highlight is
    // not touched.
    if (slot.current) continue;
    // The slot is filled before setActive, so code run by the activation already finds this tool
    // as the current one.
    slot.current = entry.tool;
    entry.button->setHighlighted(true);
    entry.tool->setActive(true);
    if (settings) {
      entry.tool->placeToolSettings(*settings);
      settings->layout();
    }
    entry.tool->placeToolbarOptions(*options);
    options->layout();
    if (options->itemCount() > 0 && separator) separator->setHidden(false);
  }
  const bool hasCurrent = bool(slot.current);
  if (hasCurrent && toolChangedHook) toolChangedHook();
  // Without a match the slot stays empty and the panels stay cleared, but neither the hook nor the
  // event tells anyone.
  if (hasCurrent) postEvent(SmartReference<EventToolChange>(new EventToolChange(previous, p_type)));
  return hasCurrent;
}

void ToolBar::update() {
  // A texture project's tools follow its selected layer's effect: another layer selected, the
  // layer deleted or given another effect rebuilds the bar before the old tools draw again.
  if (scene) {
    const Effect* offered = toolbarOfferedEffect(scene->selection);
    // The uid is compared besides the address, because a new effect may be allocated where a
    // deleted one stood.
    if (offered != m_builtForEffect || (offered ? offered->uid : 0) != m_builtForEffectUid) toolsChanged = true;
  }
  // The rebuild comes first: a tool asked for with the list it belongs to (a selected object's)
  // finds its button.
  if (toolsChanged) {
    if (scene) rebuild(scene->selection);
    toolsChanged = false;
  }
  // Read after the rebuild, which may have put another tool object into the slot.
  SmartReference<VPTool> current = currentTool();
  const uint32_t currentType = current ? current->getTypeCode() : 0;
  if (current) handleKeyReleases(*current);
  // Let go before the switch, so this local does not keep the old tool alive through it.
  current = nullptr;
  applyPendingToolType(
      currentType, [this](uint32_t p_code) { return hasTool(p_code); }, [this](uint32_t p_code) { selectTool(p_code); });
}

void ToolBar::handleKeyReleases(VPTool& r_tool) {
  // A modal frame holds the keys as it holds the shortcuts.
  UIFrame* frame = UIFrame::findActiveFrame();
  if (!frame || UIFrame::getModalFrame()) return;
  const Input& input = frame->getInput();
  bool pressed = false, released = false;
  for (int32_t k = 0; k < Input::kKeyCount; ++k) {
    pressed = pressed || input.keys[k].pressed;
    released = released || input.keys[k].released;
  }
  // A pass with both a press and a release is left to the shortcut broadcast, so the tool does not
  // get the same keys twice.
  if (pressed || !released) return;
  // As the broadcast hands keys on: no pointer.
  Input keys = input;
  keys.mouse.x = keys.mouse.y = -1;
  keys.mouse.dx = keys.mouse.dy = 0;
  r_tool.handleShortcuts(keys);
}

void ToolBar::handleShortcut(const Input& p_input) {
  // The reference keeps the tool alive even if its own shortcut handling leads to its removal from
  // the slot.
  SmartReference<VPTool> current = currentTool();
  if (current) current->handleShortcuts(p_input);
  const uint32_t code = VPTool::shortcutToolType(p_input, *this);
  if (code != 0) setPendingToolType(code);
}

uint32_t VPTool::shortcutToolType(const Input& p_input, const ToolBar& p_toolbar) {
  SmartReference<VPTool> current = p_toolbar.currentTool();
  return shortcutToolCode(p_input, current ? current->getTypeCode() : 0,
                          [&p_toolbar](uint32_t p_code) { return p_toolbar.hasTool(p_code); });
}

}  // namespace orvo
