// LibraryWindow: the record a workspace keeps of the window.
#include "app/libraryoutline.h"
#include "app/librarywindow.h"
#include "gui/button.h"
#include "gui/searchbar.h"
#include "gui/searchtag.h"
#include "gui/slider.h"
#include "library/librarynode.h"

namespace orvo {

namespace {

// Lists open folders by full path without trailing slashes, the form expandFolder compares with.
// The walk enters collapsed folders too, so a folder left open inside a closed one is recorded and
// can be reopened.
void openFoldersBelow(const LibraryEntry& p_entry, std::vector<std::string>& r_folders) {
  for (const SmartReference<LibraryEntry>& child : p_entry.children) {
    if (!child || !child->isFolder()) continue;
    if (!child->collapsed) {
      std::string folder = Library::nodeFolder(child->node.get());
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      r_folders.push_back(folder);
    }
    openFoldersBelow(*child, r_folders);
  }
}

// Expands the folder whose full path (macro form) is the stored one, nested folders too; a
// matching folder is not searched further.
void expandFolder(LibraryEntry& r_entry, const std::string& p_stored) {
  for (const SmartReference<LibraryEntry>& child : r_entry.children) {
    if (!child || !child->isFolder()) continue;
    std::string folder = Library::nodeFolder(child->node.get());
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (folder == p_stored) {
      child->collapsed = false;
      return;
    }
    expandFolder(*child, p_stored);
  }
}

// The last folder in depth-first order named like the component, among the folders matching
// so far.
void followComponent(const std::vector<LibraryEntry*>& p_from, const std::string& p_name, std::vector<LibraryEntry*>& r_to) {
  for (LibraryEntry* entry : p_from)
    for (const SmartReference<LibraryEntry>& child : entry->children)
      if (child && child->isFolder() && child->node->name == p_name) r_to.push_back(child.get());
}

}  // namespace

void LibraryWindow::saveState(LibraryState& r_state) const {
  r_state.itemSize = int32_t(appliedThumbnailSize);
  r_state.openFolders.clear();
  if (root) openFoldersBelow(*root, r_state.openFolders);
  if (!lastFolder) {
    r_state.activeFolder.clear();
  } else if (lastFolder != root.get()) {
    // Climbs from the folder towards the root, putting each parent's name in front: first Wood,
    // then Materials/Wood. The root has no parent, which ends the loop and keeps its name out of
    // the path, as restoreState starts its search below the root.
    std::string path;
    for (const LibraryEntry* e = lastFolder; e && e->parent; e = e->parent)
      path = e->node->name + (path.empty() ? std::string() : "/" + path);
    r_state.activeFolder = path;
  }
  r_state.localFilter = filterLocal;
  r_state.remoteFilter = filterRemote;
  r_state.firstPartyFilter = filterFirstParty;
  r_state.thirdPartyFilter = filterUser;
  r_state.updateFilter = filterUpdate;
  r_state.sceneFilter = filterScene;
  r_state.userFilters.assign(std::begin(colourFilters), std::end(colourFilters));
  r_state.searchTags.clear();
  if (searchBar)
    for (const SearchTag* tag : searchBar->getTags()) r_state.searchTags.emplace_back(tag->getText());
}

bool LibraryWindow::restoreState(const LibraryState& p_state) {
  // Sizes 0 to 5 are taken over; others, such as -1 or 6, become 2. Both size fields get the
  // value, so applyItemSize sees no pending change.
  const bool sized = p_state.itemSize >= 0 && p_state.itemSize <= 5;
  thumbnailSize = appliedThumbnailSize = sized ? unsigned(p_state.itemSize) : 2u;
  if (sizeSlider) sizeSlider->refreshFromValue();
  if (root)
    for (const std::string& folder : p_state.openFolders) expandFolder(*root, folder);
  if (!p_state.activeFolder.empty() && root) {
    std::vector<LibraryEntry*> at{root.get()};
    size_t start = 0;
    // Follows the path one component at a time and keeps all folders matching so far, since
    // siblings may share a name. For Materials/Wood the slash is at 9: the first round looks for
    // Materials, the second starts at 10, finds no slash and ends after Wood. A missing component
    // empties the list, and no folder is selected.
    while (!at.empty() && start <= p_state.activeFolder.size()) {
      const size_t slash = p_state.activeFolder.find('/', start);
      const std::string name =
          p_state.activeFolder.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      std::vector<LibraryEntry*> next;
      followComponent(at, name, next);
      at.swap(next);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    if (!at.empty()) outline->selectEntry(at.back());
  }
  filterLocal = p_state.localFilter;
  filterRemote = p_state.remoteFilter;
  filterFirstParty = p_state.firstPartyFilter;
  filterUser = p_state.thirdPartyFilter;
  filterUpdate = p_state.updateFilter;
  filterScene = p_state.sceneFilter;
  setButtonLook(localButton.get(), filterLocal);
  setButtonLook(remoteButton.get(), filterRemote);
  setButtonLook(firstPartyButton.get(), filterFirstParty);
  setButtonLook(userButton.get(), filterUser);
  setButtonLook(updateButton.get(), filterUpdate);
  setButtonLook(sceneButton.get(), filterScene);
  // Must follow the assignment of filterScene, which passesFilters reads. Without the list the
  // scene filter would reject all assets, as none of their folders would be found in it.
  if (filterScene) collectSceneAssets();
  // A record with another number of colours is ignored as a whole, and the present colour filters
  // stay.
  if (p_state.userFilters.size() == 7)
    for (int i = 0; i < 7; ++i) colourFilters[i] = p_state.userFilters[size_t(i)];
  if (searchBar)
    for (const std::string& tag : p_state.searchTags) searchBar->setTextAndCommit(tag.c_str());
  // Comes last because it reads the filters, colours and search terms set above.
  showEntry(currentEntry);
  return true;
}

}  // namespace orvo
