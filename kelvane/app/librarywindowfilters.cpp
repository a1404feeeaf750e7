// LibraryWindow: the grid's content (filters, search, order, selection, the no-results notice).
#include <algorithm>

#include "app/createassetwindow.h"
#include "app/filtertoggle.h"
#include "app/libraryitem.h"
#include "app/libraryitemwindow.h"
#include "app/librarywindow.h"
#include "app/noresultstext.h"
#include "core/path.h"
#include "gui/button.h"
#include "gui/listbox.h"
#include "gui/scrollbox.h"
#include "gui/searchbar.h"
#include "gui/searchtag.h"
#include "library/librarynode.h"
#include "resource/resource.h"

namespace orvo {

namespace {

char foldLower(char p_c) { return p_c >= 'A' && p_c <= 'Z' ? char(p_c - 'A' + 'a') : p_c; }
signed char foldUpper(signed char p_c) { return p_c >= 'a' && p_c <= 'z' ? static_cast<signed char>(p_c - 'a' + 'A') : p_c; }

std::string lowerText(const std::string& p_text) {
  std::string out = p_text;
  for (char& c : out) c = foldLower(c);
  return out;
}

// Keeps empty words: "oak  floor" with two spaces gives oak, an empty word and floor. Text
// containing a space therefore gives at least two words, which matchesSearch relies on when it
// skips the first.
std::vector<std::string> splitAtSpaces(const std::string& p_text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    const size_t space = p_text.find(' ', start);
    words.push_back(p_text.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return words;
}

}  // namespace

// Compares without case, but lets case decide at the first position where only case differs,
// before later letters are read: Ab comes before aa, because A (65) is below a (97). A name that
// has ended is read as zeros, so oak sorts before oaks. Equal names give false both ways, as
// std::stable_sort requires.
bool libraryNameBefore(const std::string& p_a, const std::string& p_b) {
  for (size_t i = 0;; ++i) {
    const signed char a = i < p_a.size() ? static_cast<signed char>(p_a[i]) : 0;
    const signed char b = i < p_b.size() ? static_cast<signed char>(p_b[i]) : 0;
    if (a == 0 && b == 0) return false;
    const signed char fa = foldUpper(a), fb = foldUpper(b);
    if (fa != fb) return fa < fb;
    if (a != b) return a < b;
  }
}

std::vector<std::string> LibraryWindow::searchTerms() const {
  std::vector<std::string> terms;
  if (searchBar)
    for (const SearchTag* tag : searchBar->getTags()) terms.emplace_back(tag->getText());
  return terms;
}

// Rebuilds the whole grid; changes of filter, search and tile size come through here too. Tiles
// are made anew each time, so the selection is carried over by node: the selected nodes are noted,
// and collectFrom selects the new tile of each one still shown. A null folder leaves the grid
// empty, without the notice.
void LibraryWindow::showEntry(LibraryEntry* p_folder) {
  std::vector<Library::Node*> noted;
  for (const SmartReference<LibraryItem>& item : selectedItems) noted.push_back(item->node());
  selectedItems.clear();
  // The pop-ups are closed while the tiles still exist: displayedItems holds plain pointers, and
  // clearing m_tiles gives up the references behind them.
  for (LibraryItem* item : displayedItems) item->closeColorLabelPopup();
  currentEntry = p_folder;
  itemWindow->clear();
  displayedItems.clear();
  m_tiles.clear();
  noResults = nullptr;
  if (p_folder) {
    // At the root, with no filter and no search term, the direct children are shown, folders
    // included. A filter, a term or a folder below the root brings up the assets of the whole
    // subtree instead, without their folders.
    bool descend = true;
    if (root && p_folder->node == root->node) {
      const bool anyColour = std::any_of(std::begin(colourFilters), std::end(colourFilters), [](int p_v) { return p_v == 1; });
      descend = anyColour || filterLocal || filterRemote || filterUpdate || filterFirstParty || filterUser || filterScene ||
                !searchTerms().empty();
    }
    displayedItems.reserve(32);
    collectFrom(p_folder, noted, descend);
    std::stable_sort(displayedItems.begin(), displayedItems.end(), [](const LibraryItem* p_a, const LibraryItem* p_b) {
      return libraryNameBefore(p_a->node()->name, p_b->node()->name);
    });
    // Their previews are asked for once they are placed, for those near the view (update).
    for (LibraryItem* item : displayedItems) itemWindow->add(SmartReference<Control>(item));
    if (appliedThumbnailSize != 0)
      itemWindow->setSpacing(6.0f, 6.0f, 4.0f, 4.0f);
    else
      itemWindow->setSpacing(0.0f, 6.0f, 4.0f, 2.0f);
    for (LibraryItem* item : displayedItems) item->computeSize();
    if (displayedItems.empty()) {
      SmartReference<NoResultsText> notice(new NoResultsText());
      notice->onClick = [this]() { clearFilters(); };
      noResults = notice.get();
      itemWindow->add(SmartReference<Control>(notice.get()));
    }
  }
  itemWindow->layout();
  gridScroll->requestLayout();
  gridScroll->scrollToTop();
}

// With p_descend a folder is replaced by its contents, at any depth; without it folders become
// tiles themselves, as passesFilters lets them through. m_tiles holds the reference to a tile and
// displayedItems only points to it, so the two must change together.
void LibraryWindow::collectFrom(LibraryEntry* p_entry, const std::vector<Library::Node*>& p_selected, bool p_descend) {
  for (const SmartReference<LibraryEntry>& child : p_entry->children) {
    if (!child || !child->node) continue;
    if (p_descend && child->isFolder()) {
      collectFrom(child.get(), p_selected, p_descend);
      continue;
    }
    if (!passesFilters(child->node.get()) || !matchesSearch(child->node.get())) continue;
    SmartReference<LibraryItem> item(new LibraryItem(child.get(), this));
    LibraryItem* tile = item.get();
    // The callback holds the tile as a plain pointer: with a reference the tile would own itself
    // and never be released.
    item->colorLabelCallback = [this, tile](int p_label) { applyColorLabel(tile, p_label); };
    m_tiles.push_back(item);
    displayedItems.push_back(item.get());
    if (std::find(p_selected.begin(), p_selected.end(), child->node.get()) != p_selected.end())
      selectedItems.push_back(item);
  }
}

// The groups are combined with "and". In the two pairs, first party or user and local or remote,
// both on means the same as both off: no restriction. A null node fails, and a folder passes
// whatever is set.
bool LibraryWindow::passesFilters(const Library::Node* p_node) const {
  if (!p_node) return false;
  if (p_node->kind == kAssetFolder) return true;
  if (filterFirstParty != filterUser) {
    if (filterFirstParty && p_node->isUser) return false;
    if (filterUser && !p_node->isUser) return false;
  }
  if (filterLocal != filterRemote) {
    if (filterLocal && !p_node->installed) return false;
    if (filterRemote && p_node->installed) return false;
  }
  if (filterUpdate && !p_node->updateAvailable) return false;
  if (filterScene) {
    if (!p_node->installed) return false;
    if (p_node->kind == kAssetScene || p_node->kind == kAssetSmartMaterial || p_node->kind == kAssetSmartMask ||
        p_node->kind == kAssetBrush)
      return false;
    std::string folder = Library::nodeFolder(p_node);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (std::find(sceneAssetFolders.begin(), sceneAssetFolders.end(), folder) == sceneAssetFolders.end()) return false;
  }
  // Colours are combined with "or": with entries 0 and 2 of colourFilters at 1, nodes whose filter
  // is 1 or 3 pass. With none chosen, a node that got this far passes.
  bool anyColour = false;
  for (int i = 0; i < 7; ++i) {
    if (colourFilters[i] != 1) continue;
    anyColour = true;
    if (p_node->filter == i + 1) return true;
  }
  return !anyColour;
}

// Each term must be found, either at the start of a tag or anywhere within a word of the name. For
// an asset named Old Oak Floor with the tag wood, "wo" and "loo" match, while "ood" does not,
// since tags are compared from their beginning.
bool LibraryWindow::matchesSearch(const Library::Node* p_node) const {
  const std::vector<std::string> terms = searchTerms();
  if (terms.empty()) return true;
  if (!p_node) return false;
  const std::vector<std::string> words = splitAtSpaces(lowerText(p_node->name));
  // A tag of several words is looked up by each of its words too: choosing the suggestion "dark
  // wood" commits the terms dark and wood, and the second begins the tag's second word.
  std::vector<std::string> tags;
  for (const std::string& tag : p_node->tags) {
    tags.push_back(lowerText(tag));
    if (tags.back().find(' ') == std::string::npos) continue;
    const std::vector<std::string> tagWords = splitAtSpaces(tags.back());
    tags.insert(tags.end(), tagWords.begin() + 1, tagWords.end());
  }
  for (const std::string& raw : terms) {
    const std::string term = lowerText(raw);
    const bool inTag = std::any_of(tags.begin(), tags.end(), [&](const std::string& p_tag) {
      return p_tag.size() >= term.size() && p_tag.compare(0, term.size(), term) == 0;
    });
    const bool inName = inTag || std::any_of(words.begin(), words.end(), [&](const std::string& p_word) {
      return p_word.find(term) != std::string::npos;
    });
    if (!inName) return false;
  }
  return true;
}

void LibraryWindow::collectSceneAssets() {
  // The cache names files by their expanded paths as well as by macro paths: both are read back
  // in macro form, so that they compare with the assets' folders.
  const std::string& localRoot = Library::localRoot();
  const std::string& userRoot = Library::userRoot();
  std::vector<std::string> folders;
  SmartReference<ResourceCacheIterator> at;
  const char* name = nullptr;
  while (Resource* resource = nextResource(at, &name)) {
    if (!name || resource->refCount() <= 1) continue;
    std::string text = name;
    if (text.find("%RUDIDIDUVEV%") == std::string::npos && text.find("%ORVOUSERLIBRARY%") == std::string::npos) {
      if (!localRoot.empty() && text.compare(0, localRoot.size(), localRoot) == 0)
        text = "%RUDIDIDUVEV%/" + text.substr(localRoot.size());
      else if (!userRoot.empty() && text.compare(0, userRoot.size(), userRoot) == 0)
        text = "%ORVOUSERLIBRARY%/" + text.substr(userRoot.size());
      else
        continue;
    }
    // Only files directly in a contents folder count: %ORVOUSERLIBRARY%/oak/contents/a.png gives
    // the asset folder %ORVOUSERLIBRARY%/oak, while a file in oak/contents/maps is passed over.
    std::string folder = pathFolder(text.c_str());
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "contents") != 0) continue;
    const std::string asset = folder.substr(0, slash);
    if (std::find(folders.begin(), folders.end(), asset) == folders.end()) folders.push_back(asset);
  }
  at = SmartReference<ResourceCacheIterator>();
  // An unchanged list needs no rebuild here: toggleFilter and restoreState both call showEntry
  // themselves afterwards.
  if (folders == sceneAssetFolders) return;
  sceneAssetFolders = folders;
  showEntry(currentEntry);
}

// Needs the member itself, not a copy, because the scene filter is recognised by its address. The
// flag is flipped first, since the rebuild reads it through passesFilters.
void LibraryWindow::toggleFilter(bool& r_flag) {
  r_flag = !r_flag;
  if (&r_flag == &filterScene) {
    if (r_flag)
      collectSceneAssets();
    else
      sceneAssetFolders.clear();
  }
  showEntry(currentEntry);
  setButtonLook(firstPartyButton.get(), filterFirstParty);
  setButtonLook(userButton.get(), filterUser);
  setButtonLook(localButton.get(), filterLocal);
  setButtonLook(remoteButton.get(), filterRemote);
  setButtonLook(updateButton.get(), filterUpdate);
  setButtonLook(sceneButton.get(), filterScene);
}

void LibraryWindow::clearFilters() {
  filterLocal = filterRemote = filterUpdate = filterFirstParty = filterUser = filterScene = false;
  for (Button* b : {firstPartyButton.get(), userButton.get(), localButton.get(), remoteButton.get(), updateButton.get(),
                    sceneButton.get()})
    setButtonLook(b, false);
  for (int32_t& value : colourFilters) value = 0;
  // The tags go before the rebuild, because showEntry reads the search terms from the bar.
  if (searchBar) searchBar->clearTags();
  showEntry(currentEntry);
}

void LibraryWindow::applyItemSize() {
  if (thumbnailSize > 5) thumbnailSize = 5;
  if (thumbnailSize == appliedThumbnailSize) return;
  appliedThumbnailSize = thumbnailSize;
  // showEntry scrolls to the top, so the offset is read before it and put back after.
  const float offset = gridScroll->getScrollOffset();
  showEntry(currentEntry);
  gridScroll->setScrollOffset(offset);
}

// Without p_toggle the tile becomes the whole selection, and a null tile clears it. With p_toggle
// the tile is added or removed, and a null tile changes nothing.
void LibraryWindow::selectItem(LibraryItem* p_item, bool p_toggle) {
  if (!p_item) {
    if (!p_toggle) selectedItems.clear();
    return;
  }
  auto at = std::find_if(selectedItems.begin(), selectedItems.end(),
                         [p_item](const SmartReference<LibraryItem>& p_selected) { return p_selected.get() == p_item; });
  if (p_toggle) {
    if (at != selectedItems.end())
      selectedItems.erase(at);
    else
      selectedItems.emplace_back(p_item);
    return;
  }
  selectedItems.clear();
  selectedItems.emplace_back(p_item);
}

// Extends from the nearest selected tile before the clicked one, failing that from the nearest
// after it, and otherwise takes the clicked tile alone. With tiles 1 and 3 selected and 6 clicked,
// the anchor is 3: tiles 4, 5 and 6 are added and 1 stays selected. A tile already selected
// changes nothing.
void LibraryWindow::selectRange(LibraryItem* p_item) {
  if (!p_item || isSelected(p_item)) return;
  const auto clicked = std::find(displayedItems.begin(), displayedItems.end(), p_item);
  if (clicked == displayedItems.end()) return;
  auto anchor = displayedItems.end();
  // Runs on without a break so that the last hit, the one closest to the clicked tile, wins.
  for (auto it = displayedItems.begin(); it != clicked; ++it)
    if (isSelected(*it)) anchor = it;
  if (anchor == displayedItems.end())
    for (auto it = clicked + 1; it != displayedItems.end(); ++it)
      if (isSelected(*it)) {
        anchor = it;
        break;
      }
  if (anchor == displayedItems.end()) anchor = clicked;
  const auto from = std::min(anchor, clicked), to = std::max(anchor, clicked);
  for (auto it = from; it <= to; ++it)
    if (!isSelected(*it)) selectedItems.emplace_back(*it);
}

bool LibraryWindow::isSelected(const LibraryItem* p_item) const {
  return std::any_of(selectedItems.begin(), selectedItems.end(),
                     [p_item](const SmartReference<LibraryItem>& p_selected) { return p_selected.get() == p_item; });
}

// Saves the node, then takes its tile out of the grid if it no longer passes the filters, for
// instance after getting a colour that is not among those chosen. False means there was no node or
// the write failed, and the grid is then untouched. Without a library the write is skipped, but
// the grid is still brought up to date.
bool LibraryWindow::commitAssetChange(Library::Node* p_node) {
  if (!p_node) return false;
  if (library && !library->writeNodeInfo(p_node)) return false;
  if (passesFilters(p_node)) return true;
  for (auto it = displayedItems.begin(); it != displayedItems.end(); ++it) {
    if ((*it)->node() != p_node) continue;
    // Holds the tile through the erasures below, which drop the window's own references before
    // itemWindow is told to remove it.
    SmartReference<LibraryItem> keep(*it);
    selectedItems.erase(std::remove_if(selectedItems.begin(), selectedItems.end(),
                                       [&keep](const SmartReference<LibraryItem>& p_s) { return p_s.get() == keep.get(); }),
                        selectedItems.end());
    displayedItems.erase(it);
    m_tiles.erase(std::remove(m_tiles.begin(), m_tiles.end(), keep), m_tiles.end());
    itemWindow->remove(SmartReference<Control>(keep.get()));
    itemWindow->layout();
    // The erase has invalidated the iterator, so the loop must end here.
    break;
  }
  return true;
}

void LibraryWindow::createMaterialAsset(const std::string& p_name, Library::SerializeFunction p_serialize,
                                        Library::ThumbnailFunction p_thumbnail) {
  if (!library) return;
  library->createUserAsset(kAssetMaterial, p_name, std::move(p_serialize), std::move(p_thumbnail));
  // The category is passed on only from a folder directly under one named Materials: in
  // Materials/Wood the create window is set to Wood.
  if (!currentEntry || !currentEntry->parent || !currentEntry->parent->node ||
      currentEntry->parent->node->name != "Materials" || !currentEntry->node)
    return;
  if (CreateAssetWindow* window = findCreateAssetWindow()) window->selectCategory(currentEntry->node->name);
}

}  // namespace orvo
