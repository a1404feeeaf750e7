// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "editor/srcustompanel.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/log.h"
#include "gui/input.h"
#include "gui/shell.h"
#include "material/srcustom.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The entries of the custom shader folder, as list labels (the text after the last '/').
std::vector<std::string> listCustomShaders() {
  std::vector<std::string> entries;
  listFolder(SRCustom::customShaderFolder().c_str(), FileTypeSet(), entries);
  std::vector<std::string> labels;
  for (const std::string& entry : entries) {
    // An entry without a slash is its own label; "shaders/noise.frag" gives "noise.frag".
    const size_t slash = entry.find_last_of('/');
    std::string label = slash == std::string::npos ? entry : entry.substr(slash + 1);
    // An entry ending in '/' has an empty label and is dropped, as are dot files. editCustomShader
    // looks names up in this same list, so it refuses those too.
    if (!label.empty() && label[0] != '.') labels.push_back(label);
  }
  return labels;
}

SmartReference<Button> iconButton(Button* p_button, const char* p_icon, const char* p_tooltipKey) {
  SmartReference<Button> button(p_button);
  button->setIcon(getTextureResource(p_icon, cpr::TextureDesc(), 0, true));
  button->setTooltip(p_tooltipKey, false);
  return button;
}

}  // namespace

ReloadButton::ReloadButton() : Button() {
  KeyCombo combo;
  // Letter codes run on from KEY_A, so C is KEY_A + 2.
  combo.key = Input::KEY_A + ('C' - 'A');
  combo.modifiers = MODIFIER_CTRL | MODIFIER_SHIFT;
  setShortcut(combo);
}

// The callbacks hold raw pointers, and a window may still hold these controls after the panel is
// gone, so they are unhooked here. The buttons are null if placeCustomPanel never ran, since
// customPanel does not make them.
SRCustomPanel::~SRCustomPanel() {
  if (shaderList) shaderList->onChange = nullptr;
  for (Button* button : {edit.get(), static_cast<Button*>(reload.get()), clear.get()})
    if (button) button->clickCallback = nullptr;
}

SRCustomPanel& customPanel(SRCustom& r_custom) {
  // The cast gives null both when there is no state yet and when the state is of another type;
  // either way a new panel takes its place.
  if (auto* panel = dynamic_cast<SRCustomPanel*>(r_custom.panelState())) return *panel;
  SmartReference<SRCustomPanel> panel(new SRCustomPanel);
  panel->parameters = new AutoWindow;
  panel->drawer = new Drawer("Parameters");
  panel->drawer->setMinor(true);
  // Panel and drawer share one window, so rebuildCustomParameters can refill it without touching
  // the drawer's content.
  panel->drawer->setContent(SmartReference<AutoWindow>(panel->parameters.get()));
  panel->shaderList = new ListBox("Shader");
  panel->shaderList->setTooltip("material_custom_shaders", false);
  SRCustom* custom = &r_custom;
  ListBox* list = panel->shaderList.get();
  // The list is captured as a raw pointer: a counted reference inside its own callback would keep
  // it alive for good.
  panel->shaderList->onChange = [custom, list](Control*) {
    // An invalid index (the list cleared) leaves no shader.
    custom->setShaderFile(list->selectedIndex() >= 0 ? list->selectedLabel() : std::string());
  };
  r_custom.setPanelState(SmartReference<SmartReferenceObject>(panel.get()));
  return *panel;
}

bool editCustomShader(SRCustom& r_custom) {
  const std::string& name = r_custom.shaderFile();
  bool listed = false;
  // A name that is not bare skips the folder listing and stays unlisted.
  if (SRCustom::isBareFileName(name))
    for (const std::string& label : listCustomShaders()) listed = listed || label == name;
  struct stat info {};
  const std::string path = r_custom.getShaderPath();
  // The listing also returns entries that are not regular files, such as folders, so the type is
  // checked as well as the name.
  if (!listed || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    logWarning("SRCustom - the shader \"%s\" is not a file of the custom shader folder; it is not opened",
               name.c_str());
    return false;
  }
  return openWithShell(path.c_str());
}

void rebuildCustomParameters(SRCustom& r_custom) {
  SRCustomPanel& panel = customPanel(r_custom);
  // Without this, each rebuild would add the fields' controls a second time.
  panel.parameters->clear();
  for (const SmartReference<MatField>& field : r_custom.fields()) field->placeGUI(*panel.parameters);
  panel.parameters->layout();
  panel.drawer->requestLayout();
}

void placeCustomPanel(SRCustom& r_custom, AutoWindow& r_window) {
  SRCustomPanel& panel = customPanel(r_custom);
  SRCustom* custom = &r_custom;
  ListBox& list = *panel.shaderList;
  // Refilling the rows is no choice of the user's; the selection below is.
  list.clear();
  int chosen = -1;
  for (const std::string& label : listCustomShaders()) {
    // The count is read before the row is added, so it equals the new row's index: with two rows
    // present, a match becomes row 2.
    if (label == r_custom.shaderFile()) chosen = int(list.menu()->itemCount());
    list.addLabel(label.c_str());
  }
  list.selectIndex(chosen, true);
  // Reached when the shader name is empty or no longer in the folder.
  if (chosen < 0) list.clearSelection();

  panel.edit = iconButton(new Button, "data/gui/control/textureboxedit.tga", "material_custom_edit");
  panel.edit->clickCallback = [custom](Button*) { editCustomShader(*custom); };
  // Stored in the panel before iconButton sees it: the reference returned there is discarded, and
  // as the only one it would destroy the button.
  panel.reload = new ReloadButton;
  iconButton(panel.reload.get(), "data/gui/control/textureboxreload.tga", "material_custom_reload");
  panel.reload->clickCallback = [custom](Button*) { custom->reloadShader(); };
  panel.clear = iconButton(new Button, "data/gui/control/textureboxclear.tga", "material_custom_clear");
  ListBox* listBox = &list;
  panel.clear->clickCallback = [custom, listBox](Button*) {
    custom->setShaderFile(std::string());
    listBox->clearSelection();
  };

  r_window.add(SmartReference<Control>(&list));
  r_window.addStretchSpace();
  r_window.add(SmartReference<Control>(panel.edit.get()));
  r_window.add(SmartReference<Control>(panel.reload.get()));
  r_window.add(SmartReference<Control>(panel.clear.get()));
  r_window.addRowBreaks(1);
  r_window.add(SmartReference<Control>(panel.drawer.get()));
  r_window.addRowBreaks(1);
  rebuildCustomParameters(r_custom);
}

}  // namespace orvo
