// gui run: the library windows' commands and the asset properties window.
//   libcmd [W] LABEL     the command of a context-menu, toolbar or menu entry by its label
//                        -> libcmd=LABEL offered=0|1 (offered: the context menu over the
//                        selection holds it; toolbar and menu entries are always offered)
//   print tiles [W]      tiles=[{name, w, h, badge, strip, fill, label, marker, thumb}...]
//   colorlabel W.tile.NAME N   the tile's marker pressed, label N picked in its pop-up
//   realwait SECONDS     passes at 60 Hz for that much real time
//   print libdrag        libdrag=null | {type: library|librarymulti, count, items: [{kind, path, name}], image,
//                        thumbnail (the image holds a loaded preview)}
//   print properties     properties=null | {name, type, category, author, tags, tagsCaption,
//                        buttons, progress, editable, categories, error}
// Controls: assetproperties.name|author|tags|category (named after every pass).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "app/assetpropertieswindow.h"
#include "app/filterdisplay.h"
#include "app/libraryitem.h"
#include "app/libraryitemlabel.h"
#include "library/librarynode.h"
#include "app/librarywindow.h"
#include "app/dragimage.h"
#include "app/dragimagemulti.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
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

// The type code is checked before the static_cast, because the registry returns a plain Window for
// the name. An unknown name and a window of another kind both give null, which callers must test.
LibraryWindow* libraryWindowNamed(const std::string& p_name) {
  orvo::Window* window = orvo::WindowRegistry::findWindow(p_name.c_str());
  return window && window->typeCode() == LibraryWindow::kTypeCode ? static_cast<LibraryWindow*>(window) : nullptr;
}

std::string jsonList(const std::vector<std::string>& p_items) {
  std::string out = "[";
  for (size_t i = 0; i < p_items.size(); ++i) out += (i ? ", " : "") + guiJsonString(p_items[i]);
  return out + "]";
}

// Turns the tokens into a window and a label, then runs the label on that window. The result
// follows the convention of the handlers here: an empty string is success, any other text is the
// usage or the problem. "libcmd library0 User Hard Reset..." gives name "library0", first 2 and
// label "User Hard Reset...".
std::string runLibCommand(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "libcmd [W] LABEL";
  size_t first = 1;
  std::string name = "library";
  // The second token counts as a window only when another token follows it. A lone word is
  // therefore taken as the label, even if it is also a window name, and runs on "library".
  if (p_t.size() > 2 && LibraryWindow::isLibraryWindowName(p_t[1])) {
    name = p_t[1];
    first = 2;
  }
  std::string label;
  // The label was split at its blanks, so the words are joined again with one space each. The
  // result must equal the entry's text exactly, dots included.
  for (size_t i = first; i < p_t.size(); ++i) label += (label.empty() ? "" : " ") + p_t[i];
  LibraryWindow* window = libraryWindowNamed(name);
  if (!window) return "no library window '" + name + "'";
  // Read before the command runs, so that "offered" describes the menu as it stood then; the
  // command may change the selection that the entries depend on.
  const std::vector<std::string> offered = window->contextEntries();
  const bool always = label == "Open Local Directory" || label == "Pellivar Hard Reset..." || label == "User Hard Reset...";
  const bool inMenu = always || std::find(offered.begin(), offered.end(), label) != offered.end();
  // Holds the window for the length of the call, in case the command closes it.
  SmartReference<LibraryWindow> keep(window);
  // A label that is absent from the context menu is still tried. Only runCommand decides whether
  // it is unknown, and in that case nothing is printed.
  if (!window->runCommand(label)) return "no library command '" + label + "'";
  r_state.print("libcmd=" + label + " offered=" + (inMenu ? "1" : "0"));
  return "";
}

// A missing window is an answer here, not a failure: it prints null and returns success, so a
// script can check for the absence.
std::string printTiles(RunState& r_state, const Tokens& p_t) {
  LibraryWindow* w = libraryWindowNamed(p_t.size() > 2 ? p_t[2] : "library");
  if (!w) {
    r_state.print("tiles=null");
    return "";
  }
  std::string out = "[";
  for (orvo::LibraryItem* item : w->displayedItems) {
    const orvo::Library::Node* n = item->node();
    if (!n) continue;
    // A null strip text means no strip is shown. It prints as null, and the fill is then a plain
    // 0.000 without looking at the byte counts.
    const char* strip = item->stripText();
    const orvo::GUIQuad& q = item->getQuad();
    char fill[32];
    std::snprintf(fill, sizeof(fill), "%.3f", strip ? orvo::LibraryItem::stripFill(n->bytesReceived, n->bytesTotal) : 0.0f);
    // The comma depends on whether anything follows the opening bracket, not on the loop index,
    // because items without a node are skipped and the first one printed need not be the first
    // displayed.
    out += std::string(out.size() > 1 ? ", " : "") + "{\"name\": " + guiJsonString(n->name) + ", \"w\": " +
           std::to_string(int(q.width())) + ", \"h\": " + std::to_string(int(q.height())) + ", \"badge\": \"" +
           item->badge() + "\", \"strip\": " + (strip ? guiJsonString(strip) : std::string("null")) + ", \"fill\": " + fill +
           ", \"label\": " + guiJsonString(item->label() ? item->label()->shownText() : "") +
           ", \"marker\": " + runBool(item->marker() != nullptr) + ", \"thumb\": " + runBool(item->hasThumbnail()) + "}";
  }
  r_state.print("tiles=" + out + "]");
  return "";
}

// Goes through the tile's own marker, so a pick takes the same path as one in the pop-up. The
// label must be 0 to 7, and the control must be a library tile such as "library.tile.NAME".
std::string runColorLabel(RunState& r_state, const Tokens& p_t) {
  int label = 0;
  if (p_t.size() != 3 || !runInt(p_t[2], label) || label < 0 || label > 7) return "colorlabel W.tile.NAME N";
  auto* tile = dynamic_cast<orvo::LibraryItem*>(r_state.findControl(p_t[1]));
  if (!tile) return "no tile '" + p_t[1] + "'";
  // The passes below can rebuild the grid, so the tile is held until the command ends.
  SmartReference<orvo::LibraryItem> keep(tile);
  orvo::FilterDisplay* marker = tile->marker();
  // A tile without a marker, or a marker that does not open, prints "refused" and counts as
  // success; only a bad argument or an unknown tile is an error.
  if (!marker || !marker->openPopup()) {
    r_state.print("colorlabel=refused");
    return "";
  }
  // One pass runs with the pop-up open before the pick, and a second one lets the effects of the
  // pick settle before the result is printed.
  r_state.pass();
  marker->pick(label);
  r_state.pass();
  r_state.print("colorlabel=" + std::to_string(label));
  return "";
}

std::string runRealWait(RunState& r_state, const Tokens& p_t) {
  float seconds = 0.0f;
  if (p_t.size() != 2 || !runFloat(p_t[1], seconds) || seconds < 0.0f) return "realwait SECONDS";
  // The steady clock keeps the wait right when the system time is changed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The sleep comes on top of the time of the pass, so 16 ms is the shortest step: one second
  // gives at most 63 passes, fewer when they are slow. Zero seconds runs none.
  while (std::chrono::steady_clock::now() < end) {
    r_state.pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  return "";
}

// The payload's dynamic type chooses the form. No payload and a payload of another kind both fail
// the two casts and print null.
std::string printLibDrag(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print libdrag";
  SmartReference<orvo::DragPayload> payload = orvo::getDragPayload();
  auto item = [](int32_t p_kind, const std::string& p_path, const std::string& p_name) {
    return "{\"kind\": " + std::to_string(p_kind) + ", \"path\": " + guiJsonString(p_path) + ", \"name\": " +
           guiJsonString(p_name) + "}";
  };
  // A texture reference alone is not enough: it may exist before its picture is there, so the
  // texture itself must be valid too.
  auto loaded = [](const SmartReference<orvo::TextureResource>& p_texture) {
    return runBool(p_texture && p_texture->texture().valid());
  };
  if (auto* one = dynamic_cast<orvo::DragPayloadLibrary*>(payload.get())) {
    auto* image = dynamic_cast<orvo::DragImage*>(one->preview.get());
    r_state.print("libdrag={\"type\": \"library\", \"count\": 1, \"items\": [" + item(one->assetKind, one->path, one->name) +
                  "], \"image\": " + runBool(image != nullptr) +
                  ", \"thumbnail\": " + (image ? loaded(image->texture) : runBool(false)) + "}");
    return "";
  }
  if (auto* many = dynamic_cast<orvo::DragPayloadLibraryMulti*>(payload.get())) {
    std::string items;
    for (const auto& e : many->entries) items += (items.empty() ? "" : ", ") + item(e.assetKind, e.path, e.name);
    auto* image = dynamic_cast<orvo::DragImageMulti*>(many->preview.get());
    // Here the count comes from the drag image and not from the entries: three entries without a
    // multi image print count 0 beside three items.
    r_state.print("libdrag={\"type\": \"librarymulti\", \"count\": " + std::to_string(image ? image->count : 0) +
                  ", \"items\": [" + items + "], \"image\": " + runBool(image != nullptr) +
                  ", \"thumbnail\": " + (image ? loaded(image->thumbnail) : runBool(false)) + "}");
    return "";
  }
  r_state.print("libdrag=null");
  return "";
}

std::string printProperties(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print properties";
  AssetPropertiesWindow* w = orvo::findAssetPropertiesWindow();
  // An open window that shows no asset prints the same null as no window at all.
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

// Runs as a pass hook. The four names are dropped first and given again only if the window exists,
// so a closed window leaves no name that still leads to its old controls.
void nameProperties(RunState& r_state) {
  static const char* const kKeys[4] = {"assetproperties.name", "assetproperties.author", "assetproperties.tags",
                                       "assetproperties.category"};
  for (const char* key : kKeys) r_state.controls.erase(key);
  AssetPropertiesWindow* w = orvo::findAssetPropertiesWindow();
  if (!w) return;
  // The order must match kKeys, since the two arrays are paired by index. A null control simply
  // gets no name.
  orvo::Control* controls[4] = {w->nameBox, w->authorBox, w->tagsBox, w->categoryList};
  for (int i = 0; i < 4; ++i)
    if (controls[i]) r_state.controls[kKeys[i]] = SmartReference<orvo::Control>(controls[i]);
}

}  // namespace

// Handlers receive the whole line as tokens: a command finds its own word at index 0, whereas a
// print handler finds "print" there and its word at index 1. This is why the argument positions
// differ between the two kinds.
KVTOOL_GUI_RUN_COMMAND("libcmd", runLibCommand);
KVTOOL_GUI_RUN_PRINT("properties", printProperties);
KVTOOL_GUI_RUN_PRINT("tiles", printTiles);
KVTOOL_GUI_RUN_PRINT("libdrag", printLibDrag);
KVTOOL_GUI_RUN_COMMAND("colorlabel", runColorLabel);
KVTOOL_GUI_RUN_COMMAND("realwait", runRealWait);
KVTOOL_GUI_RUN_PASS_HOOK(nameProperties);

}  // namespace kvtool
