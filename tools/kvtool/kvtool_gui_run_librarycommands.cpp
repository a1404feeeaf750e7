// gui run: the library windows' commands and the asset properties window.
//   libcmd [W] LABEL     the command of a context-menu, toolbar or menu entry by its label
//                        -> libcmd=LABEL offered=0|1 (offered: the context menu over the
//                        selection holds it; toolbar and menu entries are always offered)
//   print properties     properties=null | {name, type, category, author, tags, tagsCaption,
//                        buttons, progress, editable, categories, error}
// Controls: assetproperties.name|author|tags|category (named after every pass).
#include <algorithm>
#include <string>
#include <vector>

#include "app/assetpropertieswindow.h"
#include "app/librarywindow.h"
#include "gui/listbox.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::AssetPropertiesWindow;
using orvo::LibraryWindow;
using orvo::SmartReference;

LibraryWindow* libraryWindowNamed(const std::string& p_name) {
  orvo::Window* window = orvo::WindowRegistry::findWindow(p_name.c_str());
  return window && window->typeCode() == LibraryWindow::kTypeCode ? static_cast<LibraryWindow*>(window) : nullptr;
}

std::string jsonList(const std::vector<std::string>& p_items) {
  std::string out = "[";
  for (size_t i = 0; i < p_items.size(); ++i) out += (i ? ", " : "") + guiJsonString(p_items[i]);
  return out + "]";
}

std::string runLibCommand(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "libcmd [W] LABEL";
  size_t first = 1;
  std::string name = "library";
  if (p_t.size() > 2 && LibraryWindow::isLibraryWindowName(p_t[1])) {
    name = p_t[1];
    first = 2;
  }
  std::string label;
  for (size_t i = first; i < p_t.size(); ++i) label += (label.empty() ? "" : " ") + p_t[i];
  LibraryWindow* window = libraryWindowNamed(name);
  if (!window) return "no library window '" + name + "'";
  const std::vector<std::string> offered = window->contextEntries();
  const bool always = label == "Open Local Directory" || label == "Pellivar Hard Reset..." || label == "User Hard Reset...";
  const bool inMenu = always || std::find(offered.begin(), offered.end(), label) != offered.end();
  SmartReference<LibraryWindow> keep(window);
  if (!window->runCommand(label)) return "no library command '" + label + "'";
  r_state.print("libcmd=" + label + " offered=" + (inMenu ? "1" : "0"));
  return "";
}

std::string printProperties(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print properties";
  AssetPropertiesWindow* w = orvo::findAssetPropertiesWindow();
  if (!w || !w->asset()) {
    r_state.print("properties=null");
    return "";
  }
  r_state.print("properties={\"name\": " + guiJsonString(w->nameText) + ", \"type\": " + guiJsonString(w->typeText) +
                ", \"category\": " + guiJsonString(w->categoryText) + ", \"author\": " + guiJsonString(w->authorText) +
                ", \"tags\": " + guiJsonString(w->tagsText) + ", \"tagsCaption\": " + guiJsonString(w->tagsCaptionText()) +
                ", \"buttons\": " + jsonList(w->shownButtons()) + ", \"progress\": " + runBool(w->progressShown()) +
                ", \"editable\": " + runBool(w->editable()) + ", \"categories\": " + jsonList(w->categoryItems()) +
                ", \"error\": " + guiJsonString(w->errorMessage()) + "}");
  return "";
}

void nameProperties(RunState& r_state) {
  static const char* const kKeys[4] = {"assetproperties.name", "assetproperties.author", "assetproperties.tags",
                                       "assetproperties.category"};
  for (const char* key : kKeys) r_state.controls.erase(key);
  AssetPropertiesWindow* w = orvo::findAssetPropertiesWindow();
  if (!w) return;
  orvo::Control* controls[4] = {w->nameBox, w->authorBox, w->tagsBox, w->categoryList};
  for (int i = 0; i < 4; ++i)
    if (controls[i]) r_state.controls[kKeys[i]] = SmartReference<orvo::Control>(controls[i]);
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("libcmd", runLibCommand);
KVTOOL_GUI_RUN_PRINT("properties", printProperties);
KVTOOL_GUI_RUN_PASS_HOOK(nameProperties);

}  // namespace kvtool
