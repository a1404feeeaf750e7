// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/savepresetwindow.h"

#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/input.h"
#include "gui/text.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "paint/toolpreset.h"

namespace orvo {

// Turns a JSON save mask into check boxes and hands the edited result to a save handler. setMask
// copies the mask and addBoxes walks the copy, tying each box to an entry in boxes that remembers
// which parent object and key to write. A click writes straight into the copy, so runSave needs no
// gathering step. The installed callback shows the window, then fills it, then sets onSave.
SavePresetWindow::SavePresetWindow(bool p_hasSaveButton) : AutoWindow("Save Preset"), hasSaveButton(p_hasSaveButton) {
  clearDockingFlags();
  setMinWidth(225);
  setPreferredWidth(225);
  setPreferredHeight(120);
}

SavePresetWindow::~SavePresetWindow() {
  boxes.clear();
  mask = JSONNode();
  onSave = Function<void()>();
}

void SavePresetWindow::setQuad(const GUIQuad& p_quad) { AutoWindow::setQuad(p_quad); }

JSONNode SavePresetWindow::toolPresetMask() { return buildToolPresetOptions(); }

void installToolPresetOptionsWindow() {
  setToolPresetOptionsWindow([](const JSONNode& p_options, std::function<void(const JSONNode&)> p_save) {
    auto* window = dynamic_cast<SavePresetWindow*>(WindowRegistry::findWindow("savepreset"));
    if (!window) return false;
    UIFrame::showWindow(SmartReference<Window>(window));
    // Rebuilt for each save: ticks do not carry over from the last one.
    window->setMask(p_options);
    // Passing a duplicate keeps later clicks in this window from changing what the save received.
    window->onSave = [window, p_save]() { p_save(window->mask.duplicate()); };
    return true;
  });
}

void SavePresetWindow::runSave() {
  if (!onSave.empty()) onSave();
}

bool SavePresetWindow::onKeyDown(const Input& p_input) {
  if (!hasSaveButton || !p_input.key(Input::KEY_RETURN).pressed || !p_input.noModifierDown()) return false;
  runSave();
  return true;
}

void SavePresetWindow::setMask(const JSONNode& p_mask) {
  // The old check boxes go before the entries they are bound to, since each holds pointers into
  // boxes.
  removeAllChildren();
  clear();
  boxes.clear();
  add(SmartReference<Control>(new Text("Saved Settings")));
  add(nullptr);
  mask = p_mask.duplicate();
  addBoxes(mask, JSONNode(), 0);
  setQuad(GUIQuad(getQuad()));
  if (hasSaveButton) {
    SmartReference<Button> save(new Button("Save"));
    save->setStretch(true, false);
    save->clickCallback = [this](Button*) { runSave(); };
    add(SmartReference<Control>(save.get()));
  }
  layout();
  // The content height also becomes the default height, so a frame made when it is shown fits it.
  sizeToContent(false, true);
}

// Depth-first walk. With {"Brush": {"Brush Tip": false}}, the root (depth 0) has no parent and
// "Brush" (1) has a child, so only "Brush Tip" (2) gets a box, unticked.
void SavePresetWindow::addBoxes(const JSONNode& p_node, const JSONNode& p_parent, int p_depth) {
  if (!p_node.isValid()) return;
  const std::string key = p_node.name();
  if (!key.empty() && p_parent.isValid() && p_node.childCount() == 0) {
    bool stored = true;
    // Only a value read successfully as false unticks the box; if getBool fails, it starts ticked.
    const bool isFalse = p_parent.getBool(key.c_str(), stored) && !stored;
    // The box and its callback keep pointers into this entry, which stay valid because a deque
    // does not move its elements on push_back; a vector could.
    boxes.push_back(Box());
    Box& entry = boxes.back();
    entry.parent = p_parent;
    entry.key = key;
    entry.depth = p_depth;
    entry.value = !isFalse;
    SmartReference<CheckBox> box(new CheckBox(key.c_str()));
    box->bindBool(&entry.value);
    Box* record = &entry;
    box->clickCallback = [record](Control*) { record->parent.setBool(record->key.c_str(), record->value); };
    entry.box = box.get();
    add(SmartReference<Control>(box.get()));
    add(nullptr);
  }
  for (JSONNode child = p_node.firstChild(); child.isValid(); child = child.next()) addBoxes(child, p_node, p_depth + 1);
  layout();
}

}  // namespace orvo
