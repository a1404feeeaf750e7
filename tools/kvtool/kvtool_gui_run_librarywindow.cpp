// gui run: the library windows ("library", "library0".."library7").
//   library open N                 makes and shows "libraryN" -> open=libraryN | open=refused
//   library size W WIDTH HEIGHT    the window's size (its layout follows)
//   slider NAME VALUE              a named slider set to the value (its change runs)
//   print library [W]              library={current, last, history, position, tiles, selected,
//                                  noresults, outline, filters, colours, size, terms, suggestions}
//   print libstate W               libstate= the window's workspace record
//   libstate W JSON                the JSON laid over the window's own record, then restored
// Controls of window W (named after every pass): W.outline (the outline's scroll box), W.grid, W.filterbar, W.root, W.back,
// W.forward, W.up, W.search (its text box), W.filter.first|user|local|remote|update|scene,
// W.colour.1..7, W.size, W.download, W.open, W.delete, W.menu, W.tile.NAME (the first tile of
// that name), W.noresults. Points: W.row:REL (outline rows), W.expand:REL (a row's disclosure
// control), W.suggest:N (suggestions, 0 first).
#include <cjson/cJSON.h>

#include <set>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/filtertoggle.h"
#include "app/libraryitem.h"
#include "app/libraryitemwindow.h"
#include "app/libraryoutline.h"
#include "app/librarywindow.h"
#include "core/framelayout.h"
#include "gui/button.h"
#include "gui/focusedwindow.h"
#include "gui/listbox.h"
#include "gui/menu.h"
#include "gui/popupdock.h"
#include "gui/scrollbox.h"
#include "gui/searchbar.h"
#include "gui/searchtag.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "library/librarynode.h"

namespace kvtool {

namespace {

using orvo::LibraryEntry;
using orvo::LibraryWindow;
using orvo::SmartReference;

// Both the naming of controls and the registration of points walk this table, so a window that is
// not listed here gets neither.
const char* const kWindowNames[9] = {"library",  "library0", "library1", "library2", "library3",
                                     "library4", "library5", "library6", "library7"};

// The names this file gave controls, so that stale ones go.
struct LibraryNames {
  // Holds the full keys, window prefix included. Erasing by this list leaves the names that other
  // commands gave their controls untouched.
  std::set<std::string> given;
};

// Null stands for both an unknown name and a window of another type. The type code must match
// before the static_cast is valid.
LibraryWindow* libraryWindow(const std::string& p_name) {
  orvo::Window* window = orvo::WindowRegistry::findWindow(p_name.c_str());
  return window && window->typeCode() == LibraryWindow::kTypeCode ? static_cast<LibraryWindow*>(window) : nullptr;
}

// cJSON does the escaping, so quotes, backslashes and control characters in names keep the output
// valid JSON. The printed text belongs to the caller and is freed apart from the node; if printing
// fails, an empty JSON string is returned.
std::string quoted(const std::string& p_text) {
  cJSON* s = cJSON_CreateString(p_text.c_str());
  char* printed = cJSON_PrintUnformatted(s);
  std::string out = printed ? printed : "\"\"";
  cJSON_free(printed);
  cJSON_Delete(s);
  return out;
}

std::string list(const std::vector<std::string>& p_items) {
  std::string out = "[";
  for (size_t i = 0; i < p_items.size(); ++i) out += (i ? ", " : "") + quoted(p_items[i]);
  return out + "]";
}

// Builds the path from the entry upwards, putting each parent's name in front. The loop stops at
// the entry that has no parent, so the root's name is left out: root > Props > Chairs gives
// "Chairs", then "Props/Chairs". The root itself and a null entry both give "".
std::string relOf(const LibraryEntry* p_entry) {
  if (!p_entry) return "";
  std::string path;
  for (const LibraryEntry* e = p_entry; e && e->parent; e = e->parent)
    path = (e->node ? e->node->name : std::string()) + (path.empty() ? std::string() : "/" + path);
  return path;
}

// Puts the window's controls into the run's table under "WINDOW.KEY" and records each key, so that
// nameAll can take them back. It only adds; stale keys must have been erased before.
void nameWindow(RunState& r_state, LibraryNames& r_names, const std::string& p_name, LibraryWindow* p_window) {
  auto put = [&](const std::string& p_key, orvo::Control* p_control) {
    const std::string key = p_name + "." + p_key;
    // A control that does not exist gets no key at all, so a lookup reports it as unknown instead
    // of finding a null reference.
    if (!p_control) return;
    r_state.controls[key] = SmartReference<orvo::Control>(p_control);
    r_names.given.insert(key);
  };
  put("outline", p_window->outlineScroll.get());
  put("grid", p_window->gridScroll.get());
  put("filterbar", p_window->filterBar.get());
  put("root", p_window->rootButton.get());
  put("back", p_window->backButton.get());
  put("forward", p_window->forwardButton.get());
  put("up", p_window->upButton.get());
  // The key leads to the text box inside the search bar, as that is the control that takes the
  // typing.
  put("search", p_window->searchBar ? p_window->searchBar->getTextBox() : nullptr);
  put("filter.first", p_window->firstPartyButton.get());
  put("filter.user", p_window->userButton.get());
  put("filter.local", p_window->localButton.get());
  put("filter.remote", p_window->remoteButton.get());
  put("filter.update", p_window->updateButton.get());
  put("filter.scene", p_window->sceneButton.get());
  // The toggles are indexed from 0 but named from 1: index 0 is "colour.1" and index 6 is
  // "colour.7".
  for (int i = 0; i < 7; ++i) put("colour." + std::to_string(i + 1), p_window->colourToggles[i].get());
  put("size", p_window->sizeSlider.get());
  put("download", p_window->downloadButton.get());
  put("open", p_window->openButton.get());
  put("delete", p_window->deleteButton.get());
  put("menu", p_window->menuBox.get());
  std::set<std::string> tiles;
  for (orvo::LibraryItem* item : p_window->displayedItems) {
    // Two assets may share a name. The first in display order keeps the key and later ones are
    // skipped, so they cannot be reached by name.
    if (!item->node() || tiles.count(item->node()->name)) continue;
    tiles.insert(item->node()->name);
    put("tile." + item->node()->name, item);
  }
  put("noresults", p_window->noResults);
}

// Erases the keys of the last round, then names whatever windows exist now. Besides running as the
// pass hook, it is called by the commands that change a window, so that the next command finds the
// current controls without waiting for a pass.
void nameAll(RunState& r_state) {
  LibraryNames& names = r_state.ext<LibraryNames>();
  for (const std::string& key : names.given) r_state.controls.erase(key);
  names.given.clear();
  for (const char* name : kWindowNames)
    if (LibraryWindow* window = libraryWindow(name)) nameWindow(r_state, names, name, window);
}

// A negative or unreadable number is a usage error, while a window that cannot be opened prints
// "refused" and lets the script go on.
std::string runOpen(RunState& r_state, const Tokens& p_t) {
  int n = -1;
  if (p_t.size() != 3 || !runInt(p_t[2], n) || n < 0) return "library open N";
  // 8 and above ask for more than the eight further windows: refused.
  LibraryWindow* window = orvo::openLibraryWindow("library" + std::to_string(n));
  if (!window) {
    r_state.print("open=refused");
    return "";
  }
  orvo::UIFrame::showWindow(SmartReference<orvo::Window>(window));
  // The window goes through one pass while shown before its controls are named and the result is
  // printed.
  r_state.pass();
  nameAll(r_state);
  r_state.print("open=" + window->getName());
  return "";
}

std::string runResize(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f, h = 0.0f;
  if (p_t.size() != 5 || !runFloat(p_t[3], w) || !runFloat(p_t[4], h)) return "library size W WIDTH HEIGHT";
  LibraryWindow* window = libraryWindow(p_t[2]);
  if (!window) return "no library window '" + p_t[2] + "'";
  const orvo::GUIQuad& q = window->getQuad();
  // The left and bottom edges stay, and the right and top edges move. A window at 10, 20 resized
  // to 300 x 200 ends at right 310 and top 220.
  window->setQuad(orvo::GUIQuad::rect(q.left(), q.bottom(), q.left() + w, q.bottom() + h));
  nameAll(r_state);
  return "";
}

}  // namespace

// The library command's window forms (the command word is the asset file's).
std::string runLibraryWindowForm(RunState& r_state, const Tokens& p_t) {
  // The second token is read straight away, so the caller must pass at least two. The forms check
  // the rest of their arguments themselves.
  if (p_t[1] == "open") return runOpen(r_state, p_t);
  if (p_t[1] == "size") return runResize(r_state, p_t);
  return "unknown library form '" + p_t[1] + "'";
}

namespace {

std::string runSlider(RunState& r_state, const Tokens& p_t) {
  float value = 0.0f;
  if (p_t.size() != 3 || !runFloat(p_t[2], value)) return "slider NAME VALUE";
  auto* slider = dynamic_cast<orvo::Slider*>(r_state.findControl(p_t[1]));
  if (!slider) return "no slider '" + p_t[1] + "'";
  // Setting the value runs the slider's change handler, which may rebuild parts of the window, so
  // the slider is held until the call is over.
  SmartReference<orvo::Slider> keep(slider);
  slider->setValue(value);
  // A change of the thumbnail size, for one, can replace the tiles, so the names are given again
  // at once.
  nameAll(r_state);
  return "";
}

// Gathers the lists first and prints them as one line of JSON. A window that does not exist prints
// null and is no error.
std::string printLibrary(RunState& r_state, const Tokens& p_t) {
  const std::string name = p_t.size() > 2 ? p_t[2] : "library";
  LibraryWindow* w = libraryWindow(name);
  if (!w) {
    r_state.print("library=null");
    return "";
  }
  // Brings the control names into line with the state about to be printed, so a tile listed in the
  // output can be used by name in the next command.
  nameAll(r_state);
  std::vector<std::string> history, tiles, selected;
  for (LibraryEntry* e : w->history) history.push_back(relOf(e));
  // An item without a node is kept as an empty string, so positions in the list match those in
  // displayedItems. The naming of tiles skips such items instead.
  for (orvo::LibraryItem* item : w->displayedItems) tiles.push_back(item->node() ? item->node()->name : "");
  for (const auto& item : w->selectedItems) selected.push_back(item->node() ? item->node()->name : "");
  std::string outline = "[";
  bool first = true;
  // Rows arrive in the outline's own order, and nesting is shown only by the depth. A count of
  // zero or less prints as null.
  w->outline->visitRows([&](const orvo::Outline::Item& p_item, int p_depth) {
    outline += std::string(first ? "" : ", ") + "{\"label\": " + quoted(p_item.label ? p_item.label : "") +
               ", \"depth\": " + std::to_string(p_depth) + ", \"count\": " +
               (p_item.count > 0 ? std::to_string(p_item.count) : std::string("null")) +
               ", \"collapsed\": " + runBool(p_item.collapsed) + ", \"selected\": " + runBool(p_item.selected) + "}";
    first = false;
  });
  outline += "]";
  std::string colours = "[";
  for (int i = 0; i < 7; ++i) colours += (i ? ", " : "") + std::to_string(w->colourFilters[i]);
  colours += "]";
  std::vector<std::string> terms;
  if (w->searchBar)
    for (const orvo::SearchTag* tag : w->searchBar->getTags()) terms.emplace_back(tag->getText());
  // Null means that no suggestion pop-up is open, which differs from an open one with nothing in
  // it, printed as an empty list.
  const std::string suggestions = w->suggestionPopup ? list(w->suggestionLabels()) : "null";
  r_state.print("library={\"current\": " + quoted(relOf(w->currentEntry)) + ", \"last\": " + quoted(relOf(w->lastFolder)) +
                ", \"history\": " + list(history) + ", \"position\": " + std::to_string(w->historyPosition) +
                ", \"tiles\": " + list(tiles) + ", \"selected\": " + list(selected) +
                ", \"noresults\": " + runBool(w->noResults != nullptr) + ", \"outline\": " + outline +
                ", \"filters\": {\"first\": " + runBool(w->filterFirstParty) + ", \"user\": " + runBool(w->filterUser) +
                ", \"local\": " + runBool(w->filterLocal) + ", \"remote\": " + runBool(w->filterRemote) +
                ", \"update\": " + runBool(w->filterUpdate) + ", \"scene\": " + runBool(w->filterScene) +
                "}, \"colours\": " + colours + ", \"size\": " + std::to_string(w->appliedThumbnailSize) +
                ", \"terms\": " + list(terms) + ", \"suggestions\": " + suggestions + "}");
  return "";
}

// Returns a new object that the caller must delete. The arrays and strings added below belong to
// it and go with it. The keys are the ones runLibState reads, so a printed record can be edited
// and given back; "id" is the exception, as it is written but not read.
cJSON* stateJson(const orvo::LibraryState& p_s) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddStringToObject(o, "id", p_s.id.c_str());
  cJSON_AddNumberToObject(o, "itemSize", p_s.itemSize);
  cJSON* open = cJSON_AddArrayToObject(o, "openFolders");
  for (const std::string& f : p_s.openFolders) cJSON_AddItemToArray(open, cJSON_CreateString(f.c_str()));
  cJSON_AddStringToObject(o, "activeFolder", p_s.activeFolder.c_str());
  cJSON_AddBoolToObject(o, "localFilter", p_s.localFilter);
  cJSON_AddBoolToObject(o, "remoteFilter", p_s.remoteFilter);
  cJSON_AddBoolToObject(o, "firstPartyFilter", p_s.firstPartyFilter);
  cJSON_AddBoolToObject(o, "thirdPartyFilter", p_s.thirdPartyFilter);
  cJSON_AddBoolToObject(o, "updateFilter", p_s.updateFilter);
  cJSON_AddBoolToObject(o, "sceneFilter", p_s.sceneFilter);
  cJSON* colours = cJSON_AddArrayToObject(o, "userFilters");
  for (int32_t v : p_s.userFilters) cJSON_AddItemToArray(colours, cJSON_CreateNumber(v));
  cJSON* tags = cJSON_AddArrayToObject(o, "searchTags");
  for (const std::string& t : p_s.searchTags) cJSON_AddItemToArray(tags, cJSON_CreateString(t.c_str()));
  return o;
}

std::string printLibState(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print libstate W";
  LibraryWindow* w = libraryWindow(p_t[2]);
  // Unlike "print library", a missing window is an error here.
  if (!w) return "no library window '" + p_t[2] + "'";
  orvo::LibraryState state;
  state.id = p_t[2];
  w->saveState(state);
  cJSON* o = stateJson(state);
  char* printed = cJSON_PrintUnformatted(o);
  r_state.print(std::string("libstate=") + (printed ? printed : "null"));
  cJSON_free(printed);
  cJSON_Delete(o);
  return "";
}

// Applies a partial record: the window's present state is saved, the given keys replace their
// fields, and the whole is restored. {"itemSize": 96} therefore changes the size and sends
// everything else back as it was. The JSON must arrive as a single token.
std::string runLibState(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "libstate W JSON";
  LibraryWindow* w = libraryWindow(p_t[1]);
  if (!w) return "no library window '" + p_t[1] + "'";
  cJSON* o = cJSON_Parse(p_t[2].c_str());
  // Malformed text makes cJSON_Parse return null, which fails this test just as an array or a
  // number does. cJSON_Delete accepts null, so one path serves both cases.
  if (!cJSON_IsObject(o)) {
    cJSON_Delete(o);
    return "libstate: not a JSON object";
  }
  orvo::LibraryState state;
  state.id = p_t[1];
  // Must come before the overlay: it fills in the values that stand for the keys left out of the
  // JSON.
  w->saveState(state);
  const cJSON* item = nullptr;
  // A value of the wrong type is ignored and the saved one stays. A fraction is cut off, so 96.7
  // becomes 96.
  if ((item = cJSON_GetObjectItemCaseSensitive(o, "itemSize")) && cJSON_IsNumber(item)) state.itemSize = item->valueint;
  if ((item = cJSON_GetObjectItemCaseSensitive(o, "activeFolder")) && cJSON_IsString(item)) state.activeFolder = item->valuestring;
  // An array replaces the whole list and is not merged with it: [] empties the list, and entries
  // that are not strings are dropped. If the key is absent or is no array, the saved list stays.
  auto strings = [&](const char* p_key, std::vector<std::string>& r_out) {
    const cJSON* array = cJSON_GetObjectItemCaseSensitive(o, p_key);
    if (!cJSON_IsArray(array)) return;
    r_out.clear();
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, array) if (cJSON_IsString(e)) r_out.emplace_back(e->valuestring);
  };
  strings("openFolders", state.openFolders);
  strings("searchTags", state.searchTags);
  auto flag = [&](const char* p_key, bool& r_out) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, p_key);
    // Only true and false count; a number such as 1 leaves the flag unchanged.
    if (cJSON_IsBool(v)) r_out = cJSON_IsTrue(v);
  };
  flag("localFilter", state.localFilter);
  flag("remoteFilter", state.remoteFilter);
  flag("firstPartyFilter", state.firstPartyFilter);
  flag("thirdPartyFilter", state.thirdPartyFilter);
  flag("updateFilter", state.updateFilter);
  flag("sceneFilter", state.sceneFilter);
  // The same rule as for the string lists, with numbers as entries.
  if (const cJSON* array = cJSON_GetObjectItemCaseSensitive(o, "userFilters"); cJSON_IsArray(array)) {
    state.userFilters.clear();
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, array) if (cJSON_IsNumber(e)) state.userFilters.push_back(e->valueint);
  }
  // The strings have been copied into the state by now, so the tree can go. The two lambdas refer
  // to it and must not be called after this.
  cJSON_Delete(o);
  w->restoreState(state);
  nameAll(r_state);
  return "";
}

// The middle of the outline row of the entry at REL ("" the root row).
std::string pointOfRow(RunState&, const std::string& p_window, const std::string& p_rel, orvo::UIFrame*& r_frame,
                       float& r_x, float& r_y) {
  // The output parameters are set only once the row is found; before that, a problem is returned
  // as text and they keep their old values.
  LibraryWindow* w = libraryWindow(p_window);
  if (!w) return "no library window '" + p_window + "'";
  orvo::LibraryOutline& outline = *w->outline;
  int row = -1, index = 0;
  outline.visitRows([&](const orvo::Outline::Item& p_item, int) {
    // The index counts each visited row, matching or not, because the row's height is worked out
    // from it. The first match wins. The cast relies on the outline's handles being library
    // entries.
    if (row < 0 && relOf(static_cast<const LibraryEntry*>(p_item.handle)) == p_rel) row = index;
    ++index;
  });
  if (row < 0) return "no outline row '" + p_rel + "'";
  // A fixed distance from the left edge, which also serves pointOfExpander as the right end of its
  // search.
  float x = outline.getQuad().left() + 60.0f;
  // Rows run down from the top edge while y grows upwards. Row 2 with a row height of 20 lies 2.5
  // x 20 = 50 below the top, in the middle of the row.
  float y = outline.getQuad().top() - (float(row) + 0.5f) * outline.rowHeight;
  // The quad is in the parent's space, so the point is converted in place to root coordinates.
  // Without a parent it is used as it is.
  if (orvo::Control* parent = outline.parentControl()) orvo::Control::toRoot(parent, x, y);
  r_frame = orvo::frameOfControl(&outline);
  r_x = x;
  r_y = y;
  return r_frame ? "" : "the outline is in no frame";
}

// The disclosure control of the outline row of the entry at REL.
std::string pointOfExpander(RunState& r_state, const std::string& p_window, const std::string& p_rel, orvo::UIFrame*& r_frame,
                            float& r_x, float& r_y) {
  // Finds the row first, which supplies the frame, the y to probe at and the right end of the
  // search.
  const std::string problem = pointOfRow(r_state, p_window, p_rel, r_frame, r_x, r_y);
  if (!problem.empty()) return problem;
  // The lookup cannot give null here, since pointOfRow has just found the same window.
  orvo::LibraryOutline& outline = *libraryWindow(p_window)->outline;
  // The bottom value is only a partner for the conversion, which works on a pair; just the left
  // edge is used afterwards.
  float left = outline.getQuad().left(), bottom = 0.0f;
  if (orvo::Control* parent = outline.parentControl()) orvo::Control::toRoot(parent, left, bottom);
  // The place of the control depends on the row, so it is found by asking the outline at each unit
  // from the left edge. The first hit is the control's edge, and two more units move the point
  // inside: a hit at 14 gives 16.
  for (float x = left; x < r_x; x += 1.0f)
    if (outline.pickRow(x, r_y) == orvo::Outline::ZONE_EXPANDER) {
      r_x = x + 2.0f;
      return "";
    }
  return "the row '" + p_rel + "' has no disclosure control";
}

// The middle of the suggestion row N.
std::string pointOfSuggestion(RunState&, const std::string& p_window, const std::string& p_index, orvo::UIFrame*& r_frame,
                              float& r_x, float& r_y) {
  LibraryWindow* w = libraryWindow(p_window);
  // Without an open pop-up there is nothing to point at, and the same message covers a missing
  // window.
  if (!w || !w->suggestionPopup) return "no suggestions open";
  int n = 0;
  if (!runInt(p_index, n) || n < 0) return "bad suggestion index '" + p_index + "'";
  // The pop-up may hold other controls as well; the first menu among its items is taken as the
  // list of suggestions.
  orvo::Menu* menu = nullptr;
  for (const auto& item : w->suggestionPopup->items)
    if ((menu = dynamic_cast<orvo::Menu*>(item.get()))) break;
  // The index has been checked to be non-negative, so the cast to an unsigned type keeps its
  // value. Suggestions count from 0, so with five of them 4 is the last valid index.
  if (!menu || size_t(n) >= menu->itemCount()) return "no suggestion " + p_index;
  // Rows from the menu's top edge down: find the row's y by probing.
  const orvo::GUIQuad& q = menu->getQuad();
  // Probes count down to 0 and never below, so -1 can stand for "not found".
  float localY = -1.0f;
  for (float y = q.height() - 1.0f; y >= 0.0f; y -= 1.0f)
    if (menu->itemAt(y) == n) {
      localY = y;
      break;
    }
  if (localY < 0.0f) return "suggestion " + p_index + " has no row";
  // The search comes from above, so localY is the highest probe that hit the row. Going down three
  // units moves off its edge: a first hit at 39 gives bottom + 36.
  float x = q.left() + q.width() * 0.5f, y = q.bottom() + localY - 3.0f;
  if (orvo::Control* parent = menu->parentControl()) orvo::Control::toRoot(parent, x, y);
  r_frame = orvo::frameOfControl(menu);
  r_x = x;
  r_y = y;
  return r_frame ? "" : "the suggestions are in no frame";
}

// Registers three resolvers for each of the nine names, whether or not the window exists yet; the
// window is looked up when a point is asked for. The return value only lets the call initialise a
// static.
bool registerPoints() {
  for (const char* name : kWindowNames) {
    const std::string window = name;
    registerGuiRunPointResolver((window + ".row").c_str(),
                                [window](RunState& s, const std::string& p_rest, orvo::UIFrame*& f, float& x, float& y) {
                                  return pointOfRow(s, window, p_rest, f, x, y);
                                });
    registerGuiRunPointResolver((window + ".expand").c_str(),
                                [window](RunState& s, const std::string& p_rest, orvo::UIFrame*& f, float& x, float& y) {
                                  return pointOfExpander(s, window, p_rest, f, x, y);
                                });
    registerGuiRunPointResolver((window + ".suggest").c_str(),
                                [window](RunState& s, const std::string& p_rest, orvo::UIFrame*& f, float& x, float& y) {
                                  return pointOfSuggestion(s, window, p_rest, f, x, y);
                                });
  }
  return true;
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("slider", runSlider);
KVTOOL_GUI_RUN_COMMAND("libstate", runLibState);
KVTOOL_GUI_RUN_PRINT("library", printLibrary);
KVTOOL_GUI_RUN_PRINT("libstate", printLibState);
// Runs nameAll after passes too, so tiles that appear or vanish during a pass are picked up
// without a command.
KVTOOL_GUI_RUN_PASS_HOOK(nameAll);
// The initialiser exists for its side effect: it registers the points during static
// initialisation, before any script line runs. The value itself is not read.
static const bool kvtool_gui_run_library_points = registerPoints();

}  // namespace kvtool
