// The library window's commands on its selection: download, load, delete, update, the
// properties window, the folders opened through the shell, and the two hard resets.
#include <string>
#include <vector>

#include "app/assetpropertieswindow.h"
#include "app/dragimagemulti.h"
#include "app/libraryassetkinds.h"
#include "app/editor.h"
#include "app/libraryitem.h"
#include "app/libraryload.h"
#include "app/librarywindow.h"
#include "core/cursor.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "gui/desktop.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/shell.h"
#include "gui/uiframe.h"
#include "library/librarynode.h"

namespace orvo {

namespace {

// Used when the selection holds no user asset. A single user asset among the items makes
// deleteSelected switch to the text below, so a mixed selection gets the warning about permanent
// deletion.
constexpr const char* kLibraryDeleteText = "Are you sure you wish to delete the local copies of these items? ";
constexpr const char* kUserDeleteText =
    "Are you sure you wish to delete these items? User assets are deleted permanently. ";
constexpr const char* kLibraryResetText =
    "A hard reset will erase all local copies of library assets and rebuild the file listing from the server. This is "
    "mainly useful for solving problems with local storage. Continue?";
constexpr const char* kUserResetText = "A hard reset will erase all of your own library assets. Continue?";

// Tiles without a node are left out, so callers can use the entries unchecked. The result holds
// its own references: the raw pointers a command passes to the library stay valid until it
// returns, even if the window's selection changes meanwhile.
std::vector<SmartReference<Library::Node>> selectedNodes(const LibraryWindow& p_window) {
  std::vector<SmartReference<Library::Node>> nodes;
  for (const SmartReference<LibraryItem>& item : p_window.selectedItems)
    if (item && item->node()) nodes.emplace_back(item->node());
  return nodes;
}

// Gathers the windows first and resets them in a second loop, so the editor's window map is not
// being walked while resetView runs. The type code test is what makes the static_cast valid.
void resetAllLibraryWindows() {
  Editor* editor = Editor::Main;
  if (!editor) return;
  std::vector<SmartReference<LibraryWindow>> windows;
  for (const auto& [name, window] : editor->getWindows())
    if (window && window->typeCode() == LibraryWindow::kTypeCode) windows.emplace_back(static_cast<LibraryWindow*>(window.get()));
  for (const SmartReference<LibraryWindow>& window : windows) window->resetView();
}

}  // namespace

bool confirmDestructive(const char* p_text, const char* p_caption) {
  // Without somebody to ask (and no answer queued by a script) the destructive answer is never
  // assumed: the box's text goes to the log and the command does nothing.
  Desktop* desktop = getDesktop();
  // A queued answer is tested first, so a script can confirm even in headless mode. Without one,
  // headless mode, a missing desktop or a desktop that does not ask its user is each enough to
  // refuse.
  if (!messageBoxAnswerQueued() && (isHeadlessMode() || !desktop || !desktop->asksUser())) {
    logWarning("%s: %s (not confirmed: nobody to ask)", p_caption, p_text);
    return false;
  }
  return messageBox(MESSAGE_BOX_OK_CANCEL, p_text, p_caption) == 1;
}

// Assets not installed are queued one by one, while installed ones with an update are gathered for
// a single call. Those already queued are passed over in both branches, so repeating the command
// adds no second job for them.
void LibraryWindow::downloadSelected() {
  if (!library) return;
  const std::vector<SmartReference<Library::Node>> nodes = selectedNodes(*this);
  std::vector<Library::Node*> updates;
  for (const SmartReference<Library::Node>& node : nodes) {
    if (node->installed) {
      if (node->updateAvailable && !node->queued) updates.push_back(node.get());
    } else if (!node->queued) {
      library->queueAssetJob(node.get(), kLibraryPayload);
    }
  }
  // Each update first waits for the asset's description: a server that does not answer holds
  // the window up once, not once per asset.
  library->updateAssets(updates);
}

void LibraryWindow::loadSelected() {
  const std::vector<SmartReference<Library::Node>> nodes = selectedNodes(*this);
  int scenes = 0;
  // Counts scenes whether installed or not: one installed scene and one that is not still make
  // two, and then nothing is loaded, not even the other assets selected.
  for (const SmartReference<Library::Node>& node : nodes)
    if (node->kind == kAssetScene) ++scenes;
  if (scenes >= 2) {
    logError("failed to load as multiple scenes are selected");
    return;
  }
  for (const SmartReference<Library::Node>& node : nodes)
    if (node->installed) loadLibraryEntry(node.get());
}

void LibraryWindow::deleteSelected() {
  const std::vector<SmartReference<Library::Node>> nodes = selectedNodes(*this);
  bool anyUser = false;
  for (const SmartReference<Library::Node>& node : nodes)
    if (node->isUser) anyUser = true;
  if (!confirmDestructive(anyUser ? kUserDeleteText : kLibraryDeleteText, "Confirm Deletion")) return;
  if (!library) return;
  for (const SmartReference<Library::Node>& node : nodes) {
    // Looked up again for each node, because an earlier pass may have hidden the window. Hiding
    // comes before remove, so the window does not go on showing a user asset that is being
    // deleted.
    AssetPropertiesWindow* properties = findAssetPropertiesWindow();
    if (properties && properties->asset() == node.get() && node->isUser)
      UIFrame::hideWindow(AssetPropertiesWindow::kName);
    library->remove(node.get(), kLibraryPayload);
  }
}

void LibraryWindow::updateSelected() {
  if (!library) return;
  const std::vector<SmartReference<Library::Node>> nodes = selectedNodes(*this);
  std::vector<Library::Node*> updates;
  for (const SmartReference<Library::Node>& node : nodes)
    if (node->updateAvailable) updates.push_back(node.get());
  library->updateAssets(updates);
}

void LibraryWindow::showProperties() {
  if (selectedItems.size() != 1 || !selectedItems.front()->node()) return;
  Library::Node* node = selectedItems.front()->node();
  if (node->isFolder()) return;
  if (findAssetPropertiesWindow())
    if (UIFrame* frame = UIFrame::findFrameOfWindow(AssetPropertiesWindow::kName)) UIFrame::raiseFrame(frame);
  showAssetProperties(node);
}

void LibraryWindow::openSelectedFolder() {
  if (selectedItems.size() != 1 || !selectedItems.front()->node()) return;
  const Library::Node* node = selectedItems.front()->node();
  std::string path = Library::nodeFolder(node);
  // A folder opens as itself, an asset one level deeper: for an asset in .../oak the shell gets
  // .../oak/contents.
  if (!node->isFolder()) path += "/contents";
  openWithShell(path.c_str());
}

void LibraryWindow::openLocalDirectory() { openWithShell(Library::localRoot().c_str()); }

void LibraryWindow::hardResetLibrary() {
  if (!confirmDestructive(kLibraryResetText, "Rebuild Library")) return;
  // Created once the question is answered and alive until the method returns, so it covers both
  // the reset and the refresh of the windows.
  CursorScope wait(9);
  // A window without a library of its own falls back to the editor's; if that is missing too, only
  // the views are reset.
  if (Library* lib = library ? library : editorLibrary()) lib->hardReset();
  resetAllLibraryWindows();
}

void LibraryWindow::hardResetUserLibrary() {
  if (!confirmDestructive(kUserResetText, "Rebuild Library")) return;
  CursorScope wait(9);
  if (Library* lib = library ? library : editorLibrary()) lib->hardResetUser();
  resetAllLibraryWindows();
}

void LibraryWindow::applyColorLabel(LibraryItem* p_item, int p_label) {
  SmartReference<LibraryItem> keep(p_item);
  // The loop runs over a copy because commitAssetChange erases from selectedItems: if setting a
  // label led there, looping over the member itself would use invalid iterators.
  const std::vector<SmartReference<LibraryItem>> selection = selectedItems;
  bool inSelection = false;
  for (const SmartReference<LibraryItem>& item : selection) {
    if (item.get() == p_item) inSelection = true;
    const Library::Node* node = item->node();
    if (node && node->installed && !node->queued) item->setColorLabel(p_label);
  }
  if (p_item && !inSelection) p_item->setColorLabel(p_label);
}

// Takes a selection of two or more, and one unsuitable tile stops the drag: four installed
// materials and one brush give false.
bool LibraryWindow::isDragSource(float, float) {
  if (selectedItems.size() < 2) return false;
  for (const SmartReference<LibraryItem>& item : selectedItems) {
    const Library::Node* node = item->node();
    if (!node || !node->installed || node->kind == kAssetScene || node->kind == kAssetBrush) return false;
  }
  return true;
}

SmartReference<DragPayload> LibraryWindow::createDragPayload(float, float) {
  if (selectedItems.empty()) return nullptr;
  SmartReference<DragPayloadLibraryMulti> payload(new DragPayloadLibraryMulti());
  for (const SmartReference<LibraryItem>& item : selectedItems) {
    const Library::Node* node = item->node();
    if (!node) continue;
    DragPayloadLibraryMulti::Entry entry;
    entry.assetKind = node->kind;
    entryMainFile(node, entry.path);
    entry.name = node->name;
    payload->entries.push_back(std::move(entry));
  }
  payload->preview = SmartReference<Control>(
      new DragImageMulti(selectedItems.front()->getThumbnail(), uint64_t(selectedItems.size())));
  return SmartReference<DragPayload>(payload.get());
}

// Matches the label letter for letter, dots included. The result tells whether the label is known,
// not whether anything was done: a cancelled deletion still gives true.
bool LibraryWindow::runCommand(const std::string& p_label) {
  if (p_label == "Download") downloadSelected();
  else if (p_label == "Delete") deleteSelected();
  else if (p_label == "Update") updateSelected();
  else if (p_label == "Load in Scene" || p_label == "Load Scene") loadSelected();
  else if (p_label == "View Properties") showProperties();
  else if (p_label == "Open Folder") openSelectedFolder();
  else if (p_label == "Open Local Directory") openLocalDirectory();
  else if (p_label == "Pellivar Hard Reset...") hardResetLibrary();
  else if (p_label == "User Hard Reset...") hardResetUserLibrary();
  else return false;
  return true;
}

}  // namespace orvo
