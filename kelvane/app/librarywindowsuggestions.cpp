// LibraryWindow: the search-suggestion pop-up under the search bar.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/librarymenu.h"
#include "app/librarywindow.h"
#include "gui/control.h"
#include "gui/desktop.h"
#include "gui/focusedwindow.h"
#include "gui/framegui.h"
#include "gui/popupdock.h"
#include "gui/searchbar.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "library/librarynode.h"

namespace orvo {

namespace {

std::string foldedLower(const std::string& p_text) {
  std::string out = p_text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The typed words, split at every space. Two spaces in a row make no word: an empty one begins
// every tag, and the bar makes no search term of it either.
std::vector<std::string> words(const std::string& p_text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t space = p_text.find(' ', start);
    std::string word = p_text.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (!word.empty()) out.push_back(std::move(word));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

// Strips spaces only, not tabs. Text made of nothing but spaces gives an empty string, which the
// callers treat as nothing typed.
std::string trimmed(const std::string& p_text) {
  const size_t first = p_text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return p_text.substr(first, p_text.find_last_not_of(' ') - first + 1);
}

char foldChar(char p_c) { return p_c >= 'A' && p_c <= 'Z' ? char(p_c - 'A' + 'a') : p_c; }

// True when the text, folded, begins with the folded word.
bool beginsFolded(const std::string& p_text, size_t p_from, const std::string& p_folded) {
  // p_from must not lie past the end, or the unsigned difference wraps. collectBelow keeps to
  // this: it passes 0 or the position after a space, which is at most the size.
  if (p_text.size() - p_from < p_folded.size()) return false;
  for (size_t i = 0; i < p_folded.size(); ++i)
    if (foldChar(p_text[p_from + i]) != p_folded[i]) return false;
  return true;
}

// The walk's lookups: where each tag sits in the tag list, and the names already listed.
struct SuggestionIndex {
  // The positions hold only while tags are appended; updateSuggestions sorts the list after the
  // walk, when the index is gone. The key is the tag as written, so Wood and wood are counted
  // apart.
  std::unordered_map<std::string, size_t> tagAt;
  std::unordered_set<std::string> named;
};

// Tags are compared with each typed word, names with the first one alone, so p_typed must not be
// empty. collectSuggestions ensures that by returning early on blank text.
void collectBelow(const LibraryEntry* p_entry, const std::vector<std::string>& p_typed, SuggestionIndex& r_index) {
  auto& tags = LibraryWindow::tagSuggestions();
  auto& names = LibraryWindow::nameSuggestions();
  for (const SmartReference<LibraryEntry>& child : p_entry->children) {
    if (!child || !child->node) continue;
    if (child->isFolder()) {
      collectBelow(child.get(), p_typed, r_index);
      continue;
    }
    const Library::Node& node = *child->node;
    for (const std::string& typed : p_typed)
      for (const std::string& tag : node.tags) {
        if (!beginsFolded(tag, 0, typed)) continue;
        // emplace finds the tag's earlier entry or records the next free position. Typing wo with
        // two assets tagged wood adds wood with 1, then raises it to 2, the number shown in the
        // menu.
        auto [at, added] = r_index.tagAt.emplace(tag, tags.size());
        if (added)
          tags.emplace_back(tag, 1);
        else
          ++tags[at->second].second;
      }
    // A word of the name (split at single spaces) that begins with the first typed word.
    const std::string& name = node.name;
    bool named = false;
    // In Old Oak Floor the words start at 0, 4 and 8, so typing fl matches at 8. Assets sharing a
    // name are listed once.
    for (size_t start = 0; !named;) {
      named = beginsFolded(name, start, p_typed.front());
      const size_t space = name.find(' ', start);
      if (space == std::string::npos) break;
      start = space + 1;
    }
    if (named && r_index.named.insert(name).second) names.push_back(name);
  }
}

}  // namespace

// One list shared by all library windows and kept between calls. The rows of the suggestion menu
// point into it.
std::vector<std::pair<std::string, int>>& LibraryWindow::tagSuggestions() {
  static std::vector<std::pair<std::string, int>> list;
  return list;
}

std::vector<std::string>& LibraryWindow::nameSuggestions() {
  static std::vector<std::string> list;
  return list;
}

void LibraryWindow::collectSuggestions(const LibraryEntry* p_folder, const std::string& p_text) {
  const std::string text = trimmed(p_text);
  if (!p_folder || text.empty()) return;
  std::vector<std::string> typed = words(text);
  for (std::string& word : typed) word = foldedLower(word);
  SuggestionIndex index;
  // The index starts from what the lists already hold, so a call that does not clear them first
  // adds to the counts instead of listing a tag twice.
  for (size_t i = 0; i < tagSuggestions().size(); ++i) index.tagAt.emplace(tagSuggestions()[i].first, i);
  index.named.insert(nameSuggestions().begin(), nameSuggestions().end());
  collectBelow(p_folder, typed, index);
}

void LibraryWindow::updateSuggestions(const std::string& p_text) {
  if (p_text.empty() || trimmed(p_text).empty()) {
    if (suggestionPopup) closeSuggestions();
    return;
  }
  tagSuggestions().clear();
  nameSuggestions().clear();
  if (!currentEntry) return;
  collectSuggestions(currentEntry, p_text);
  // Read before the pop-up is created: placeSuggestions opens a new one, but at most moves one
  // that is already open.
  const bool opening = !suggestionPopup;
  if (suggestionPopup) {
    suggestionPopup->clear();
  } else {
    suggestionWindow = new FocusedWindow();
    // A plain pointer for use; the reference in suggestionWindow is what holds the window.
    suggestionPopup = suggestionWindow.get();
    suggestionPopup->keepOnDeactivate();
    suggestionPopup->noFocusOnOpen();
    suggestionPopup->setSpacing(0.0f, 4.0f, 4.0f, 4.0f);
    // The pop-up stays while it, or a control in it, has the keyboard focus.
    suggestionPopup->deactivateCallback.set([this]() {
      if (suggestionPopup && suggestionPopup->hasFocus(true)) return;
      closeSuggestions();
    });
  }
  searchBar->setHighlighted(true);
  SmartReference<LibraryMenu> menu(new LibraryMenu());
  menu->onText = [this, menuPointer = menu.get()](const char* p_text) {
    searchBar->insertText(p_text);
    if (suggestionPopup) setKeyboardFocus(SmartReference<Control>(menuPointer));
  };
  menu->onBackspace = [this]() { searchBar->sendBackspace(); };
  menu->onReturn = [this]() { searchBar->commit(); };
  auto& tags = tagSuggestions();
  // Highest count first, and equal counts keep the order of the walk. This must be done before the
  // rows are made: their callbacks point at list elements, and a later sort would put another text
  // there.
  std::stable_sort(tags.begin(), tags.end(),
                   [](const std::pair<std::string, int>& p_a, const std::pair<std::string, int>& p_b) { return p_a.second > p_b.second; });
  for (const auto& tag : tags) {
    if (menu->itemCount() >= 10) break;
    const std::string* text = &tag.first;
    menu->addItem((tag.first + " (" + std::to_string(tag.second) + ")").c_str(),
                  [this, text](Control*) { searchBar->setTextAndCommit(text->c_str()); });
  }
  // Ten rows in all, tags first: seven tags leave room for three names, ten or more for none.
  if (menu->itemCount() < 10) {
    auto& names = nameSuggestions();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (menu->itemCount() >= 10) break;
      const std::string* text = &name;
      menu->addItem(name.c_str(), [this, text](Control*) { searchBar->setTextAndCommit(text->c_str()); });
    }
  }
  suggestionPopup->add(SmartReference<Control>(menu.get()));
  suggestionPopup->layout();
  if (tags.empty() && nameSuggestions().empty()) {
    closeSuggestions();
    return;
  }
  placeSuggestions(opening);
}

void LibraryWindow::placeSuggestions(bool p_new) {
  if (!suggestionPopup || !searchBar) return;
  // Room below: the point 210 below the bar's top edge lies on the monitor's work area.
  float x = searchBar->getQuad().left(), y = searchBar->getQuad().top() - 210.0f;
  if (Control* parent = searchBar->parentControl()) Control::toRoot(parent, x, y);
  bool roomBelow = true;
  UIFrame* frame = frameOfControl(searchBar.get());
  Desktop* desktop = getDesktop();
  if (frame && desktop) {
    frame->guiToScreen(x, y);
    const MonitorInfo monitor = desktop->monitor(desktop->monitorAt(int32_t(x), int32_t(y)));
    // Screen y grows downwards, GUI y upwards. With a work area ending at 1040, a point landing at
    // 1010 leaves room below and one at 1110 does not. Without a frame or desktop, room below is
    // assumed.
    roomBelow = y <= float(monitor.workY + monitor.workHeight);
  }
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  suggestionPopup->getLayoutSize(w, h, sx, sy);
  // Above the bar the shift includes the pop-up's own height: a bar 24 high and a pop-up 180 high
  // give 206. An open pop-up above the bar is therefore placed again when its rows change, while
  // the fixed -2 needs no second call.
  const float dy = roomBelow ? -2.0f : searchBar->getQuad().height() + h + 2.0f;
  if (p_new)
    suggestionPopup->openAt(searchBar.get(), 0.0f, dy, 0.0f, 0.0f);
  else if (!roomBelow)
    suggestionPopup->placeAt(searchBar.get(), 0.0f, dy);
}

// The pop-up is closed through the plain pointer while suggestionWindow still holds the window.
// Afterwards both are reset, as a null suggestionPopup tells the other methods that nothing is
// open.
void LibraryWindow::closeSuggestions() {
  if (suggestionPopup) suggestionPopup->close();
  suggestionPopup = nullptr;
  suggestionWindow = SmartReference<FocusedWindow>();
  releaseMouseCaptures();
  clearHover();
  if (searchBar) searchBar->setHighlighted(false);
}

std::vector<std::string> LibraryWindow::suggestionLabels() const {
  std::vector<std::string> labels;
  if (!suggestionPopup) return labels;
  for (size_t i = 0; i < suggestionPopup->itemCount(); ++i) {
    auto* menu = dynamic_cast<LibraryMenu*>(suggestionPopup->items[i].get());
    if (!menu) continue;
    for (size_t r = 0; r < menu->itemCount(); ++r)
      if (Menu::MenuItem* row = menu->item(int(r))) labels.push_back(row->label);
  }
  return labels;
}

// The index counts rows within one menu, as built by updateSuggestions. An index past the last
// row, or no open pop-up, gives false.
bool LibraryWindow::chooseSuggestion(size_t p_index) {
  if (!suggestionPopup) return false;
  for (size_t i = 0; i < suggestionPopup->itemCount(); ++i) {
    auto* menu = dynamic_cast<LibraryMenu*>(suggestionPopup->items[i].get());
    if (!menu || p_index >= menu->itemCount()) continue;
    // Activating a row commits its text to the search bar, which may close the pop-up, so the menu
    // is held until activate has returned.
    SmartReference<LibraryMenu> keep(menu);
    return menu->activate(int(p_index), true);
  }
  return false;
}

}  // namespace orvo
