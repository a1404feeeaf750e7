// LibraryWindow: the dockable "Library" window through which the user browses the asset
// library: a toolbar (root, back, forward and parent buttons, the search bar, download, open
// and delete, a menu), the folder tree on the left, the grid of tiles on the right and the
// filter bar under the grid. The editor makes it as "library" and, on demand or for a
// workspace, as "library0" to "library7"; every window shows the one library with its own
// folder, history, filters, selection and tile size.
//
// Layout (window coordinates, y up, W x H the window's size): toolbar x 6..W, y H-38..H;
// outline x 6..200, y 3..H-38; grid x 206..W-4, y 33..H-38; filter bar x W-401..W-4, y 6..32.
//
// Navigation: root, parent and outline visits are recorded in a history of at most 20 entries
// (recording after going back drops the entries after the current position); opening a folder
// tile is not recorded. Entries that leave the tree (a reset, a removal) are never shown or
// followed: the current folder and the last folder fall back to their nearest ancestor still in
// the tree, and history entries that left are dropped.
//
// Grid: at the root without filters or terms the root's children, folders included; otherwise
// every passing asset below the folder in one flat list sorted by name (case-blind first, then
// by byte). A search term matches a tag's beginning or a part of a name word (case-blind); all
// terms must match. The selection survives a rebuild for the assets still listed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/libraryentry.h"
#include "core/framelayout.h"
#include "gui/window.h"
#include "library/library.h"

namespace orvo {

class Button;
class FilterToggle;
class FocusedWindow;
class LibraryItem;
class LibraryItemWindow;
class LibraryOutline;
class ListBox;
class ScrollBox;
class SearchBar;
class Slider;

class LibraryWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("LIBW");
  static constexpr size_t kHistoryLimit = 20;

  // The library may be null (then the window shows an empty tree until the editor has one).
  explicit LibraryWindow(Library* p_library = nullptr);
  ~LibraryWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  Library* getLibrary() const { return library; }

  // ---- Navigation ----
  void goRoot();
  void goBack();
  void goForward();
  void goUp();
  // An outline row activated: recorded, remembered as the last folder when a folder, shown.
  void visit(LibraryEntry* p_entry);
  // A folder tile opened: remembered as the last folder and shown, not recorded.
  void openFolder(LibraryEntry* p_entry);
  // Rebuilds the entry tree from the library and shows its root.
  void resetView();
  // Shows the root's folder "Skies"; false when there is none.
  bool showSkies();

  // ---- The tree ----
  void buildTree();
  // Adds and removes entries so that the tree follows the library's nodes again.
  void syncTree();

  // ---- The grid ----
  void showEntry(LibraryEntry* p_folder);
  bool passesFilters(const Library::Node* p_node) const;
  bool matchesSearch(const Library::Node* p_node) const;
  void collectSceneAssets();
  void clearFilters();
  void selectItem(LibraryItem* p_item, bool p_toggle);
  void selectRange(LibraryItem* p_item);
  bool isSelected(const LibraryItem* p_item) const;
  // Writes the node's description; a node that no longer passes leaves the grid. False when
  // the description could not be written (the grid is left as it was).
  bool commitAssetChange(Library::Node* p_node);
  // A material dropped on the grid becomes a user material asset through the Create Asset
  // window, proposed for the "Materials" sub-folder being browsed.
  void createMaterialAsset(const std::string& p_name, Library::SerializeFunction p_serialize,
                           Library::ThumbnailFunction p_thumbnail);
  // The slider's change: rebuilds at the new size keeping the scroll offset.
  void applyItemSize();
  void toggleFilter(bool& r_flag);
  float gridWidth() const;

  // ---- Commands on the selection ----
  // Download queues what is not installed and updates what is installed with an update.
  void downloadSelected();
  // Loads the installed selected assets in selection order; two scenes or more load nothing.
  void loadSelected();
  // Asks first ("Confirm Deletion"); removes the local files of each selected asset.
  void deleteSelected();
  void updateSelected();
  void showProperties();
  // The one selected asset's contents folder (a folder tile: the folder) through the shell.
  void openSelectedFolder();
  void openLocalDirectory();
  // Ask first ("Rebuild Library"), then empty the root's category folders and rebuild every
  // library window.
  void hardResetLibrary();
  void hardResetUserLibrary();
  // The command of a context-menu, toolbar or menu entry by its label; false for no such label.
  bool runCommand(const std::string& p_label);
  // A colour label picked on a tile: every installed selected asset not downloading takes it, and
  // the tile itself when it is not selected.
  void applyColorLabel(LibraryItem* p_item, int p_label);
  // The labels the context menu over the selection offers, in order.
  std::vector<std::string> contextEntries() const;

  // ---- Search suggestions ----
  void updateSuggestions(const std::string& p_text);
  void closeSuggestions();
  // The suggestion lists of the last update (tags with their counts, then names).
  static std::vector<std::pair<std::string, int>>& tagSuggestions();
  static std::vector<std::string>& nameSuggestions();
  // Fills the two lists from the folder's subtree for the typed text.
  static void collectSuggestions(const LibraryEntry* p_folder, const std::string& p_text);
  // The labels the open pop-up shows, in order; empty without one.
  std::vector<std::string> suggestionLabels() const;
  // Runs the action of the pop-up's entry (0 first); false without such an entry.
  bool chooseSuggestion(size_t p_index);

  // ---- Workspace state ----
  void saveState(LibraryState& r_state) const;
  bool restoreState(const LibraryState& p_state);

  // ---- Drops ----
  // Files dropped on the window: the Import Assets window opens when one of them can become an
  // asset; false (refused) otherwise.
  bool dropFiles(const std::vector<std::string>& p_paths);

  // ---- Control ----
  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  void onDetach() override;
  // Two or more selected assets drag together when all are installed and none is a scene or a
  // brush: one entry per asset in selection order.
  bool isDragSource(float p_x, float p_y) override;
  SmartReference<DragPayload> createDragPayload(float p_x, float p_y) override;

  // The registered name's form: "library" or "library0".."library7".
  static bool isLibraryWindowName(const std::string& p_name);

  Library* library = nullptr;
  SmartReference<LibraryEntry> root;
  SmartReference<Window> toolbar;
  SmartReference<Window> filterBar;
  SmartReference<LibraryOutline> outline;
  SmartReference<LibraryItemWindow> itemWindow;
  SmartReference<ScrollBox> outlineScroll;
  SmartReference<ScrollBox> gridScroll;
  SmartReference<SearchBar> searchBar;
  SmartReference<Button> rootButton, backButton, forwardButton, upButton;
  SmartReference<Button> openButton, downloadButton, deleteButton;
  SmartReference<ListBox> menuBox;
  FocusedWindow* suggestionPopup = nullptr;
  SmartReference<FocusedWindow> suggestionWindow;
  SmartReference<Button> firstPartyButton, userButton, localButton, remoteButton, updateButton, sceneButton;
  SmartReference<FilterToggle> colourToggles[7];
  SmartReference<Slider> sizeSlider;
  LibraryEntry* currentEntry = nullptr;
  LibraryEntry* lastFolder = nullptr;
  std::vector<LibraryItem*> displayedItems;
  std::vector<SmartReference<LibraryItem>> selectedItems;
  // The last single click on a tile (its asset's path and its press time): kept by the window,
  // not the tile, so that tiles made again between two clicks (a refreshed index, a finished
  // download) still take the second click as a double click.
  std::string lastClickPath;
  double lastClickTime = 0.0;
  Control* noResults = nullptr;
  bool filterLocal = false, filterRemote = false, filterUpdate = false, filterFirstParty = false, filterUser = false,
       filterScene = false;
  int32_t colourFilters[7] = {0, 0, 0, 0, 0, 0, 0};
  std::vector<std::string> sceneAssetFolders;
  unsigned long long thumbnailSize = 2;
  unsigned long long appliedThumbnailSize = 2;
  int historyPosition = 0;
  std::vector<LibraryEntry*> history;
  int64_t seenContentsVersion = 0;
  int64_t seenDownloadsCompleted = 0;

 private:
  void record(LibraryEntry* p_entry);
  // Keeps the current folder, the last folder and the history inside the live tree.
  void repairPointers();
  void collectFrom(LibraryEntry* p_entry, const std::vector<Library::Node*>& p_selected, bool p_descend);
  void layoutChildren();
  void placeSuggestions(bool p_new);
  std::vector<std::string> searchTerms() const;
  void setButtonLook(Button* p_button, bool p_on);

  // The tiles of the grid (displayedItems points at them).
  std::vector<SmartReference<LibraryItem>> m_tiles;
};

// A destructive step confirmed through an OK/Cancel box. With nobody to ask and no answer
// queued, the answer is no (logged).
bool confirmDestructive(const char* p_text, const char* p_caption);

// The grid's name order: case-blind (a to z folded up) at the first differing byte, then the
// smaller signed byte; a name that begins another comes first.
bool libraryNameBefore(const std::string& p_a, const std::string& p_b);

// The window of the name, made and registered on demand ("library", "library0".."library7");
// null for another name, or when a ninth further window is asked for (logged).
LibraryWindow* openLibraryWindow(const std::string& p_name);
// The first free "libraryN"; null (logged) when all eight are open.
LibraryWindow* openFurtherLibraryWindow();

}  // namespace orvo
