/*
 * Builds the library window's controls, keeps a tree of entries that mirrors the library's nodes,
 * and moves the user through that tree. The root reference holds the tree, while the current
 * folder, the last folder and the history are bare pointers into it; before entries are replaced
 * or dropped they are turned into name paths, then looked up again. Navigation changes these
 * pointers and hands the folder to showEntry, which fills the grid. Once per frame animateSelf
 * compares the library's counters with the values last seen and syncs the tree or refreshes the
 * grid when they differ. The free functions at the end find or create windows by registered name.
 */
#include "app/librarywindow.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/editor.h"
#include "app/filtertoggle.h"
#include "app/importassetwindow.h"
#include "app/libraryassetkinds.h"
#include "app/libraryitem.h"
#include "app/libraryitemwindow.h"
#include "app/libraryoutline.h"
#include "app/separatorbar.h"
#include "core/log.h"
#include "gui/button.h"
#include "gui/contextmenu.h"
#include "gui/dragpayloadfiles.h"
#include "gui/focusedwindow.h"
#include "gui/guidraw.h"
#include "gui/listbox.h"
#include "gui/scrollbox.h"
#include "gui/searchbar.h"
#include "gui/slider.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "library/librarynode.h"

namespace orvo {

namespace {

// The icon is loaded only when drawing is initialised, so a window can also be constructed without
// graphics; its buttons then simply have no image.
SmartReference<Button> iconButton(const char* p_image, const char* p_tooltip, Function<void(Button*)> p_action) {
  SmartReference<Button> button(new Button());
  button->setCompact(true);
  if (GUIDraw::isInitialized()) button->setIcon(loadControlImageClamped(p_image));
  if (p_tooltip) button->setTooltip(p_tooltip, false);
  button->clickCallback = std::move(p_action);
  return button;
}

void preferredSize(Control& r_control, float& r_width, float& r_height) {
  bool sx = false, sy = false;
  r_control.getLayoutSize(r_width, r_height, sx, sy);
}

// Path of an entry from the root: the (name, origin) of every entry below the root.
using EntryPath = std::vector<std::pair<std::string, bool>>;

// Climbs the parent links and reverses the result. The root itself is left out, so the root and a
// null entry both give an empty path. A user folder "Wood" inside the built-in "Materials" gives
// ("Materials", false), ("Wood", true).
EntryPath pathOf(const LibraryEntry* p_entry) {
  EntryPath path;
  for (const LibraryEntry* e = p_entry; e && e->parent; e = e->parent)
    path.emplace_back(e->node ? e->node->name : std::string(), e->node && e->node->isUser);
  std::reverse(path.begin(), path.end());
  return path;
}

// The entry at the path, or the deepest one on the way to it; *r_whole says whether all of it
// resolved.
LibraryEntry* resolve(LibraryEntry* p_root, const EntryPath& p_path, bool* r_whole) {
  // An empty path resolves to the root and counts as whole, which is why history steps at the root
  // survive a rebuild. A null root gives null and not whole.
  LibraryEntry* at = p_root;
  bool whole = at != nullptr;
  for (const auto& step : p_path) {
    if (!at) break;
    // The origin is part of each step because a built-in and a user entry may share a name under
    // one parent; the name alone could lead into the wrong one.
    LibraryEntry* next = at->findChild(step.first, step.second ? LibraryEntry::kScopeUser : LibraryEntry::kScopeBuiltIn);
    if (!next) {
      whole = false;
      break;
    }
    at = next;
  }
  if (r_whole) *r_whole = whole;
  return at;
}

// The parent is left unset; callers fill it in when they place the entry.
SmartReference<LibraryEntry> entryFor(Library::Node* p_node) {
  SmartReference<LibraryEntry> entry(new LibraryEntry());
  entry->node = SmartReference<Library::Node>(p_node);
  return entry;
}

// Recurses through folders only, so an asset becomes a leaf even if its node has children. Null
// children are skipped.
void buildBelow(LibraryEntry& r_entry) {
  if (!r_entry.node) return;
  for (const SmartReference<Library::Node>& child : r_entry.node->children) {
    if (!child) continue;
    SmartReference<LibraryEntry> entry = entryFor(child.get());
    entry->parent = &r_entry;
    r_entry.addChild(entry);
    if (child->isFolder()) buildBelow(*entry);
  }
}

}  // namespace

bool LibraryWindow::isLibraryWindowName(const std::string& p_name) {
  if (p_name == "library") return true;
  // The length test comes first, so index 7 exists when it is read. "library7" passes; "library8"
  // and "library07" do not.
  return p_name.size() == 8 && p_name.compare(0, 7, "library") == 0 && p_name[7] >= '0' && p_name[7] <= '7';
}

// The order matters: controls first, then the layout, then the tree, then the history. A null
// library is accepted; animateSelf asks the editor for one later.
LibraryWindow::LibraryWindow(Library* p_library) : Window("Library"), library(p_library) {
  setMinWidth(620.0f);
  setMinHeight(160.0f);
  setPreferredWidth(626.0f);
  setPreferredHeight(344.0f);
  hideOnClose = false;
  loadColourLabelImages();

  // The toolbar.
  toolbar = new Window();
  toolbar->setDrawFrame(false);
  addChild(SmartReference<Control>(toolbar.get()));
  rootButton = iconButton("browserroot.tga", "library_root_folder", [this](Button*) { goRoot(); });
  backButton = iconButton("browserback.tga", "library_back_history", [this](Button*) { goBack(); });
  forwardButton = iconButton("browserforward.tga", "library_forward_history", [this](Button*) { goForward(); });
  upButton = iconButton("browserup.tga", "library_parent_folder", [this](Button*) { goUp(); });
  float w = 0.0f, h = 0.0f;
  // The first button's size serves all four, set 2 apart. With a width of 24 they start at x 0,
  // 26, 52 and 78.
  preferredSize(*rootButton, w, h);
  const SmartReference<Button> navigation[4] = {rootButton, backButton, forwardButton, upButton};
  for (int i = 0; i < 4; ++i) {
    navigation[i]->setQuad(GUIQuad::rect(float(i) * (w + 2.0f), 8.0f, float(i) * (w + 2.0f) + w, 8.0f + h));
    toolbar->addChild(SmartReference<Control>(navigation[i].get()));
  }
  searchBar = new SearchBar();
  searchBar->tagsChangedCallback.set([this]() {
    showEntry(currentEntry);
    closeSuggestions();
  });
  searchBar->textChangedCallback.set([this](const std::string& p_text) { updateSuggestions(p_text); });
  toolbar->addChild(SmartReference<Control>(searchBar.get()));
  downloadButton = iconButton("browserdownload.tga", "library_download_selected", [this](Button*) { downloadSelected(); });
  openButton = iconButton("browseropen.tga", "library_open_selected", [this](Button*) { loadSelected(); });
  deleteButton = iconButton("browserdelete.tga", "library_delete_selected", [this](Button*) { deleteSelected(); });
  for (Button* b : {downloadButton.get(), openButton.get(), deleteButton.get()}) toolbar->addChild(SmartReference<Control>(b));
  menuBox = new ListBox();
  menuBox->setMenuButtonStyle();
  menuBox->setMenuRightAligned();
  menuBox->setFixedWidth(35.0f);
  menuBox->addItem("Open Local Directory", [this](Control*) { openLocalDirectory(); });
  if (menuBox->menu()) menuBox->menu()->addSeparator();
  menuBox->addItem("Pellivar Hard Reset...", [this](Control*) { hardResetLibrary(); });
  menuBox->addItem("User Hard Reset...", [this](Control*) { hardResetUserLibrary(); });
  toolbar->addChild(SmartReference<Control>(menuBox.get()));

  // The outline and the grid.
  outline = new LibraryOutline(SmartReference<LibraryEntry>());
  outline->onActivate = [this](LibraryEntry* p_entry) { visit(p_entry); };
  // The outline asks for the current folder through this callback instead of being told of each
  // change, so it needs no update when navigation moves currentEntry.
  outline->currentFolder = [this]() { return currentEntry; };
  outlineScroll = new ScrollBox();
  outlineScroll->setContent(SmartReference<Control>(outline.get()));
  addChild(SmartReference<Control>(outlineScroll.get()));
  itemWindow = new LibraryItemWindow(this);
  gridScroll = new ScrollBox();
  gridScroll->setContent(SmartReference<Control>(itemWindow.get()));
  addChild(SmartReference<Control>(gridScroll.get()));

  // The filter bar.
  filterBar = new Window();
  filterBar->setDrawFrame(false);
  addChild(SmartReference<Control>(filterBar.get()));
  firstPartyButton = iconButton("browserfilterfirst.tga", "library_filter_first",
                                [this](Button*) { toggleFilter(filterFirstParty); });
  userButton = iconButton("browserfilterthird.tga", "library_filter_user", [this](Button*) { toggleFilter(filterUser); });
  localButton = iconButton("browserfilterlocal.tga", "library_filter_local", [this](Button*) { toggleFilter(filterLocal); });
  remoteButton = iconButton("browserfilterdownload.tga", "library_filter_download",
                            [this](Button*) { toggleFilter(filterRemote); });
  updateButton = iconButton("browserfilterupdate.tga", "library_filter_update",
                            [this](Button*) { toggleFilter(filterUpdate); });
  sceneButton = iconButton("browserfilterscene.tga", "library_filter_scene", [this](Button*) { toggleFilter(filterScene); });
  const SmartReference<Button> filters[6] = {firstPartyButton, userButton, localButton, remoteButton, updateButton, sceneButton};
  // The first three buttons are measured; the last three reuse the third one's size. x carries the
  // running left edge for everything on the bar. If each button were 20 wide, they would end at
  // 130, the separator would span 131 to 135, the colour toggles 135 to 303 and the slider 307 to
  // 372.
  float x = 0.0f, thirdW = 0.0f, thirdH = 0.0f, buttonH = 0.0f;
  for (int i = 0; i < 6; ++i) {
    float bw = 0.0f, bh = 0.0f;
    if (i < 3) {
      preferredSize(*filters[i], bw, bh);
      if (i == 2) {
        thirdW = bw;
        thirdH = bh;
      }
    } else {
      bw = thirdW;
      bh = thirdH;
    }
    filters[i]->setQuad(GUIQuad::rect(x, 0.0f, x + bw, bh));
    filterBar->addChild(SmartReference<Control>(filters[i].get()));
    buttonH = std::max(buttonH, bh);
    x += bw + (i < 5 ? 2.0f : 0.0f);
  }
  SmartReference<SeparatorBar> separator(new SeparatorBar());
  x += 1.0f;
  separator->setQuad(GUIQuad::rect(x, 0.0f, x + 4.0f, buttonH));
  filterBar->addChild(SmartReference<Control>(separator.get()));
  x += 4.0f;
  for (int i = 0; i < 7; ++i) {
    colourToggles[i] = new FilterToggle();
    // The toggle is bound to the window's own array element, so its callback only has to show the
    // current folder again. Slot i stands for colour label i + 1, as the swatch lookup below
    // shows.
    colourToggles[i]->bindInt(&colourFilters[i]);
    if (TextureResource* swatch = colourLabelImage(i + 1)) colourToggles[i]->setSwatch(SmartReference<TextureResource>(swatch));
    colourToggles[i]->setTooltip("library_filter_color", false);
    colourToggles[i]->onToggle = [this]() { showEntry(currentEntry); };
    colourToggles[i]->setQuad(GUIQuad::rect(x, 0.0f, x + 24.0f, 20.0f));
    filterBar->addChild(SmartReference<Control>(colourToggles[i].get()));
    x += 24.0f;
  }
  x += 4.0f;
  sizeSlider = new Slider("- / +");
  sizeSlider->setRange(0.0f, 5.0f);
  sizeSlider->bindUInt64(&thumbnailSize);
  sizeSlider->onChange = [this](Control*) { applyItemSize(); };
  sizeSlider->setQuad(GUIQuad::rect(x, 0.0f, x + 65.0f, 20.0f));
  filterBar->addChild(SmartReference<Control>(sizeSlider.get()));

  // Must come after every child is made: layoutChildren tests only the toolbar and the grid's
  // scroll box, then uses the other controls unchecked.
  setQuad(GUIQuad::rect(0.0f, 0.0f, 600.0f, 320.0f));

  // buildTree clears the current folder and the history, so showing the root and seeding the
  // history have to follow it. The starting folder is recorded as the first step, which lets the
  // back button return to it.
  buildTree();
  showEntry(root.get());
  outline->setRoot(root);
  lastFolder = root.get();
  history.assign(1, currentEntry);
  historyPosition = 0;
  if (library) {
    // Noting the counters now keeps the first animateSelf from syncing a tree that has just been
    // built.
    seenContentsVersion = library->contentsVersion();
    seenDownloadsCompleted = library->downloadsCompleted();
  }
}

LibraryWindow::~LibraryWindow() {
  if (suggestionPopup) closeSuggestions();
  // Selected tiles are held by reference and are released here; displayedItems holds bare
  // pointers, so clearing it only forgets them.
  selectedItems.clear();
  displayedItems.clear();
}

// ---- Layout ----

void LibraryWindow::setQuad(const GUIQuad& p_quad) {
  // The base call goes first because layoutChildren reads the new size from quad.
  Window::setQuad(p_quad);
  layoutChildren();
}

// Zero until the scroll box exists, as is the case while the constructor is making itemWindow.
float LibraryWindow::gridWidth() const { return gridScroll ? gridScroll->getQuad().width() : 0.0f; }

void LibraryWindow::layoutChildren() {
  if (!toolbar || !gridScroll) return;
  const float W = quad.width(), H = quad.height();
  toolbar->setQuad(GUIQuad::rect(6.0f, H - 38.0f, W, H));
  outlineScroll->setQuad(GUIQuad::rect(6.0f, 3.0f, 200.0f, H - 38.0f));
  gridScroll->setQuad(GUIQuad::rect(206.0f, 33.0f, W - 4.0f, H - 38.0f));
  // Packs the toolbar from the right edge inwards and gives the search bar what is left. The
  // toolbar starts at x 6, so W - 10 inside it lines up with the grid's right edge at W - 4. With
  // W 626, a menu 35 wide and buttons 24 wide: menu 581 to 616, delete 553 to 577, open 525 to
  // 549, download 497 to 521, search bar 200 to 493.
  float right = W - 10.0f;
  float bw = 0.0f, bh = 0.0f;
  preferredSize(*menuBox, bw, bh);
  menuBox->setQuad(GUIQuad::rect(right - bw, 6.0f, right, 6.0f + bh));
  right -= bw;
  for (Button* b : {deleteButton.get(), openButton.get(), downloadButton.get()}) {
    preferredSize(*b, bw, bh);
    right -= 4.0f;
    b->setQuad(GUIQuad::rect(right - bw, 6.0f, right, 6.0f + bh));
    right -= bw;
  }
  // The maximum keeps the right edge from passing left of the left one in a narrow window; the bar
  // then has no width.
  searchBar->setQuad(GUIQuad::rect(200.0f, 6.0f, std::max(200.0f, right - 4.0f), 34.0f));
  filterBar->setQuad(GUIQuad::rect(W - 401.0f, 6.0f, W - 4.0f, 32.0f));
  // Tiles work out their sizes before itemWindow arranges them, and the scroll box is laid out
  // last. The offset is read before that request and set again after it, so a resize keeps the
  // scroll position.
  for (LibraryItem* item : displayedItems) item->computeSize();
  itemWindow->layout();
  const float offset = gridScroll->getScrollOffset();
  gridScroll->requestLayout();
  gridScroll->setScrollOffset(offset);
}

// ---- Navigation ----

void LibraryWindow::record(LibraryEntry* p_entry) {
  if (!p_entry) return;
  // Going somewhere new after going back drops what lay ahead, as a browser does.
  if (historyPosition + 1 < int(history.size())) history.resize(size_t(historyPosition) + 1);
  // With A, B, C and the position on B, recording D gives A, B, D with the position on D. Repeats
  // are not merged: recording the same folder twice makes two steps.
  history.push_back(p_entry);
  // One entry is added per call, so dropping a single oldest one is enough to stay within the
  // limit. The position is set afterwards, from the final size.
  if (history.size() > kHistoryLimit) history.erase(history.begin());
  historyPosition = int(history.size()) - 1;
}

void LibraryWindow::goRoot() {
  if (!currentEntry) return;
  LibraryEntry* top = currentEntry->topmost();
  record(top);
  showEntry(top);
}

void LibraryWindow::goUp() {
  if (!currentEntry || !currentEntry->parent) return;
  LibraryEntry* up = currentEntry->parent;
  record(up);
  showEntry(up);
}

void LibraryWindow::goBack() {
  if (historyPosition < 1 || history.empty()) return;
  // Only the position moves and nothing is recorded, so the steps ahead stay in place for
  // goForward.
  --historyPosition;
  showEntry(history[size_t(historyPosition)]);
}

void LibraryWindow::goForward() {
  if (historyPosition + 1 >= int(history.size())) return;
  ++historyPosition;
  showEntry(history[size_t(historyPosition)]);
}

void LibraryWindow::visit(LibraryEntry* p_entry) {
  if (!p_entry) return;
  // Recording comes before the folder is shown, and the entry may be an asset as well as a folder;
  // only a folder replaces lastFolder.
  record(p_entry);
  if (p_entry->isFolder()) lastFolder = p_entry;
  showEntry(p_entry);
}

void LibraryWindow::openFolder(LibraryEntry* p_entry) {
  if (!p_entry || !p_entry->isFolder()) return;
  lastFolder = p_entry;
  showEntry(p_entry);
}

void LibraryWindow::resetView() {
  // Paths are taken before buildTree, because replacing the tree can free the entries these
  // pointers refer to. The view then returns to the folder that was open, or to its nearest
  // ancestor that still exists, and not necessarily to the root.
  const EntryPath current = pathOf(currentEntry), last = pathOf(lastFolder);
  std::vector<EntryPath> past;
  for (LibraryEntry* e : history) past.push_back(pathOf(e));
  buildTree();
  outline->setRoot(root);
  // The folders shown before are looked up again in the new tree.
  LibraryEntry* shown = resolve(root.get(), current, nullptr);
  lastFolder = resolve(root.get(), last, nullptr);
  // Steps that no longer resolve completely are dropped, and the position settles on the last
  // surviving step at or before the old one. For root, A, B, C with the position on B and B gone,
  // the list becomes root, A, C and the position 1, which is A.
  std::vector<LibraryEntry*> kept;
  int position = 0;
  for (size_t i = 0; i < past.size(); ++i) {
    bool whole = false;
    LibraryEntry* e = resolve(root.get(), past[i], &whole);
    if (!whole) continue;
    if (int(i) <= historyPosition) position = int(kept.size());
    kept.push_back(e);
  }
  // The history must hold at least one step, so that position 0 refers to a real entry.
  if (kept.empty()) kept.push_back(root.get());
  history = kept;
  historyPosition = std::min(position, int(history.size()) - 1);
  showEntry(shown ? shown : root.get());
}

bool LibraryWindow::showSkies() {
  if (!root) return false;
  LibraryEntry* skies = nullptr;
  // Looks only at the root's direct children and takes the first one of that name, whatever its
  // origin. The visit is neither recorded in the history nor remembered as the last folder.
  for (const SmartReference<LibraryEntry>& child : root->children)
    if (child && child->node && child->node->name == "Skies") {
      skies = child.get();
      break;
    }
  if (!skies || !skies->isFolder()) return false;
  showEntry(skies);
  return true;
}

// ---- The tree ----

void LibraryWindow::buildTree() {
  // Leaves the window without a current folder or history, so the caller has to show an entry,
  // seed the history and pass the new root to the outline.
  SmartReference<LibraryEntry> fresh(new LibraryEntry());
  fresh->collapsed = false;
  if (library && library->root()) {
    fresh->node = SmartReference<Library::Node>(library->root());
    buildBelow(*fresh);
  } else {
    // No library yet: an empty root folder.
    SmartReference<Library::Node> empty(new Library::Node());
    // A stand-alone folder node gives the root entry a node to read even without a library.
    empty->kind = kAssetFolder;
    fresh->node = empty;
  }
  root = fresh;
  // These pointers led into the tree that was just replaced.
  currentEntry = nullptr;
  lastFolder = nullptr;
  history.clear();
  historyPosition = 0;
}

void LibraryWindow::syncTree() {
  if (!library || !library->root() || !root) return;
  // Unlike resetView, this keeps the entry objects that still match, so whatever they carry, such
  // as their collapsed flag, outlasts a refresh. Paths are taken first because detaching entries
  // later may free them.
  const EntryPath current = pathOf(currentEntry), last = pathOf(lastFolder);
  std::vector<EntryPath> past;
  for (LibraryEntry* e : history) past.push_back(pathOf(e));

  // 1. Walk the nodes with the entries; an entry that matches takes the library's node (a
  //    refresh replaces the node objects), unmatched nodes get new entries.
  root->node = SmartReference<Library::Node>(library->root());
  // Holds the entries already claimed by a node. It keeps one entry from being given to two nodes
  // and later tells which entries have to leave.
  std::unordered_set<const LibraryEntry*> matched;
  std::vector<SmartReference<LibraryEntry>> added;
  std::vector<std::pair<Library::Node*, LibraryEntry*>> walk{{library->root(), root.get()}};
  matched.insert(root.get());
  while (!walk.empty()) {
    auto [node, entry] = walk.back();
    walk.pop_back();
    // The entry's children by name, in order (a name may be held by a first-party and a user entry).
    std::unordered_map<std::string, std::vector<LibraryEntry*>> byName;
    // Entries hold references to their old nodes, so the old names can still be read after the
    // library has swapped its nodes.
    for (const SmartReference<LibraryEntry>& e : entry->children)
      if (e && e->node) byName[e->node->name].push_back(e.get());
    for (const SmartReference<Library::Node>& child : node->children) {
      // A node whose parent link points elsewhere is passed over; an entry standing for it here
      // stays unmatched and is removed below.
      if (!child || child->parent != node) continue;
      LibraryEntry* found = nullptr;
      auto named = byName.find(child->name);
      // Name and origin must both agree, and the entry must still be free. With two user nodes
      // named "Wood" and a single such entry, the first node takes the entry and the second gets a
      // new one.
      if (named != byName.end())
        for (LibraryEntry* e : named->second)
          if ((e->node->isUser != 0) == (child->isUser != 0) && !matched.count(e)) {
            found = e;
            break;
          }
      if (found) {
        found->node = child;
      } else {
        // New entries wait in the added list, which keeps them alive until they join the tree. A
        // new folder is walked as well; having no children yet, it gets new entries for its whole
        // subtree.
        SmartReference<LibraryEntry> fresh = entryFor(child.get());
        fresh->parent = entry;
        added.push_back(fresh);
        found = fresh.get();
      }
      matched.insert(found);
      if (child->isFolder()) walk.emplace_back(child.get(), found);
    }
  }
  // 2. New entries after their parents' existing children.
  // 3, 4. Entries that matched no node leave the tree.
  std::vector<LibraryEntry*> removed;
  // Entries to remove are collected first, since detaching during the loop would change the child
  // list being walked. The walk does not enter an unmatched folder: detaching it takes its subtree
  // along.
  std::vector<LibraryEntry*> stack{root.get()};
  while (!stack.empty()) {
    LibraryEntry* at = stack.back();
    stack.pop_back();
    for (const SmartReference<LibraryEntry>& child : at->children) {
      if (!matched.count(child.get())) removed.push_back(child.get());
      else if (child->isFolder()) stack.push_back(child.get());
    }
  }
  // An added entry's parent is itself matched, so nothing is attached below an entry that is about
  // to leave.
  for (const SmartReference<LibraryEntry>& entry : added) entry->parent->addChild(entry);
  for (LibraryEntry* entry : removed) entry->detach();

  // The folders shown and remembered stay inside the tree.
  bool whole = false;
  LibraryEntry* shown = resolve(root.get(), current, &whole);
  // Only the pointers are repaired here; the grid keeps its old tiles until the caller shows the
  // folder again, as animateSelf does right after the sync.
  currentEntry = shown ? shown : root.get();
  lastFolder = resolve(root.get(), last, nullptr);
  std::vector<LibraryEntry*> kept;
  int position = 0;
  for (size_t i = 0; i < past.size(); ++i) {
    LibraryEntry* e = resolve(root.get(), past[i], &whole);
    if (!whole) continue;
    if (int(i) <= historyPosition) position = int(kept.size());
    kept.push_back(e);
  }
  if (kept.empty()) kept.push_back(currentEntry);
  history = kept;
  historyPosition = std::min(position, int(history.size()) - 1);
}

// ---- Per frame ----

void LibraryWindow::animateSelf() {
  // Picks up a library that did not exist when the window was made. The counters are noted after
  // the rebuild, so the comparison below does not start a second one.
  if (!library) {
    library = editorLibrary();
    if (library) {
      resetView();
      seenContentsVersion = library->contentsVersion();
      seenDownloadsCompleted = library->downloadsCompleted();
    }
  }
  if (!library) return;
  // Read once before the sync and stored after it, so a change arriving in between still differs
  // on the next frame.
  const int64_t contents = library->contentsVersion();
  if (contents != seenContentsVersion) {
    syncTree();
    // Refilling the grid may move the view, so the offset is saved here and put back once the
    // tiles are in place.
    const float offset = gridScroll->getScrollOffset();
    if (filterScene)
      collectSceneAssets();
    else
      showEntry(currentEntry);
    seenContentsVersion = contents;
    gridScroll->setScrollOffset(offset);
  } else if (filterScene) {
    // With the scene filter on, the scene's assets are collected every frame, even when the
    // library has not changed.
    collectSceneAssets();
  }
  const int64_t downloads = library->downloadsCompleted();
  // The counter is noted only while this filter is on. Downloads that finish with it off are
  // therefore noticed once it is turned on.
  if (filterRemote && downloads != seenDownloadsCompleted) {
    seenDownloadsCompleted = downloads;
    // Only an asset that arrived leaves the not-downloaded view; a finished preview changes
    // nothing shown, and showing the grid anew would make its tiles ask for their previews again.
    bool arrived = false;
    for (LibraryItem* item : displayedItems)
      if (item->node() && !passesFilters(item->node())) arrived = true;
    if (arrived) showEntry(currentEntry);
  }
  // Previews are loaded (and, for assets not downloaded, fetched) for the tiles in sight and a
  // screen above and below: a folder of thousands of assets would otherwise hold every preview
  // in memory and ask the server for all of them at once. A load under way is always finished.
  const float height = gridScroll->getQuad().height();
  // A tile's quad is relative to itemWindow; adding that window's bottom gives its place in the
  // scroll box, where the visible part runs from 0 to height. With a height of 300, a tile whose
  // top is at -250 is close enough to load, while one whose bottom is at 650 is not. Tiles out of
  // range are polled too, with false.
  const float below = itemWindow->getQuad().bottom();
  for (LibraryItem* item : displayedItems) {
    const GUIQuad& q = item->getQuad();
    item->pollThumbnail(q.top() + below >= -height && q.bottom() + below <= 2.0f * height);
  }
}

// ---- Drops and the context menu ----

bool LibraryWindow::dropFiles(const std::vector<std::string>& p_paths) { return openImportAssetWindow(p_paths); }

bool LibraryWindow::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get());
  // One importable file is enough to accept the drop. Other payload types fail the cast and are
  // refused.
  return files && std::any_of(files->files.begin(), files->files.end(),
                              [](const std::string& p_path) { return isImportableAssetFile(p_path); });
}

bool LibraryWindow::drop(float, float, SmartReference<DragPayload> p_payload) {
  auto* files = dynamic_cast<DragPayloadFiles*>(p_payload.get());
  // The full list is passed on, including files that cannot be imported.
  return files && dropFiles(files->files);
}

std::vector<std::string> LibraryWindow::contextEntries() const {
  std::vector<std::string> entries;
  const size_t n = selectedItems.size();
  if (n == 0) return entries;
  bool anyDownload = false, anyInstalled = false, anyUpdate = false;
  int scenes = 0;
  for (const SmartReference<LibraryItem>& item : selectedItems) {
    const Library::Node* node = item->node();
    if (!node) continue;
    // An asset already queued does not bring up "Download" again.
    if (!node->installed && !node->queued) anyDownload = true;
    if (node->installed) anyInstalled = true;
    if (node->updateAvailable) anyUpdate = true;
    if (node->kind == kAssetScene) ++scenes;
  }
  // Set only for a selection of exactly one tile, and still null if that tile has no node. The
  // entries that need a single asset test it.
  const Library::Node* one = n == 1 ? selectedItems.front()->node() : nullptr;
  const bool oneFolder = one && one->kind == kAssetFolder;
  if (anyDownload) entries.push_back("Download");
  // A single folder tile gets no "Delete", but in a larger selection one installed item of any
  // kind is enough.
  if (n == 1 ? (one && one->installed && !oneFolder) : anyInstalled) entries.push_back("Delete");
  if (anyUpdate) entries.push_back("Update");
  // Two selected scenes rule out loading altogether, installed or not. One installed asset that is
  // neither a folder nor a kind excluded below, with an update available, gives "Delete",
  // "Update", "Load in Scene", "View Properties", "Open Folder", in that order.
  const bool loadable = anyInstalled && scenes < 2;
  if (loadable && (n > 1 || (one && one->kind != kAssetFolder && one->kind != kAssetScene && one->kind != kAssetTexture &&
                              one->kind != kAssetSmartMaterial && one->kind != kAssetSmartMask)))
    entries.push_back("Load in Scene");
  if (loadable && one && one->kind == kAssetScene) entries.push_back("Load Scene");
  if (one && !oneFolder) entries.push_back("View Properties");
  if (one && one->installed) entries.push_back("Open Folder");
  return entries;
}

ContextMenu* LibraryWindow::getContextMenu(float, float, const Input&) {
  const std::vector<std::string> entries = contextEntries();
  if (entries.empty()) return nullptr;
  ContextMenu* menu = new ContextMenu();
  for (const std::string& label : entries)
    menu->addItem(label.c_str(), [this, label](Control*) {
      // The command may close this window, so a reference holds it until runCommand returns. The
      // label is captured by value because the list it comes from ends with getContextMenu.
      SmartReference<Control> keep(this);
      runCommand(label);
    });
  return menu;
}

void LibraryWindow::onDetach() {
  if (suggestionPopup) closeSuggestions();
  const std::string name = getName();
  // The name may by now belong to another window, so it is given up only if it still leads to this
  // one. The extra reference keeps the window alive in case the registry held the last one.
  if (!name.empty() && WindowRegistry::findWindow(name.c_str()) == this) {
    SmartReference<Control> keep(this);
    WindowRegistry::unregisterWindow(name.c_str());
  }
}

void LibraryWindow::setButtonLook(Button* p_button, bool p_on) {
  if (p_button) p_button->setHighlighted(p_on);
}

// ---- The window set ----

LibraryWindow* openLibraryWindow(const std::string& p_name) {
  Editor* editor = Editor::Main;
  if (!editor) return nullptr;
  // An open window is returned before the form of the name is checked. If a window of another type
  // holds the name, the result is null, and no second window is made.
  if (Window* existing = editor->findWindow(p_name))
    return existing->typeCode() == LibraryWindow::kTypeCode ? static_cast<LibraryWindow*>(existing) : nullptr;
  if (!LibraryWindow::isLibraryWindowName(p_name)) {
    // "library8" and above: more than the eight further windows.
    const bool numbered = p_name.size() > 7 && p_name.compare(0, 7, "library") == 0 &&
                          p_name.find_first_not_of("0123456789", 7) == std::string::npos;
    // Names such as "library8" or "library12" are logged as being over the limit; a name like
    // "libraryx" is refused without a message.
    if (numbered) logError("cannot create additional library window (limit of 8)");
    return nullptr;
  }
  // The local reference ends with this function, so the returned pointer stays valid only as long
  // as the editor holds the window.
  SmartReference<LibraryWindow> window(new LibraryWindow(editorLibrary()));
  editor->registerWindow(p_name, SmartReference<Window>(window.get()));
  return window.get();
}

LibraryWindow* openFurtherLibraryWindow() {
  Editor* editor = Editor::Main;
  if (!editor) return nullptr;
  // Takes the lowest free number: with "library0" and "library2" open, the next one is "library1".
  // A closed window's number is thus used again.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "library" + std::to_string(i);
    if (!editor->findWindow(name)) return openLibraryWindow(name);
  }
  logError("cannot create additional library window (limit of 8)");
  return nullptr;
}

}  // namespace orvo
