/*
 * Runs the dialog between reading a scene with missing files and either going on with it or
 * dropping it. Showing the window fills the table from the shared missing list; browsing, folder
 * search and downloads then change those entries, and the button label is recounted from them. The
 * active flag marks the time between showing and the user's decision, and whichever of
 * continueScene and cancel comes first clears it. Downloads are counted outside the window,
 * because they can end after it has closed.
 */
#include "app/resourcelocatorwindow.h"

#include <algorithm>
#include <vector>

#include "app/editor.h"
#include "app/locatorsearch.h"
#include "app/resourcerow.h"
#include "app/resourcetable.h"
#include "core/cursor.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "gui/button.h"
#include "gui/desktop.h"
#include "gui/shell.h"
#include "gui/text.h"
#include "gui/windowregistry.h"
#include "library/library.h"

namespace orvo {

// Raised in startDownload before the request is queued, and lowered either by the completion
// callback or at once when the library refuses the request.
int32_t pendingLocatorDownloads = 0;

namespace {

constexpr int kWaitCursor = 9;

}  // namespace

ResourceLocatorWindow* getResourceLocator() {
  return dynamic_cast<ResourceLocatorWindow*>(WindowRegistry::findWindow("resourcelocator"));
}

ResourceLocatorWindow::ResourceLocatorWindow() : AutoWindow("Resource Locator") {
  setPreferredWidth(800.0f);
  setPreferredHeight(420.0f);
  // The table is created before anything else is added, since setQuad sizes it and the resolved
  // callback belongs to it.
  m_table = new ResourceTable();
  m_table->onRowResolved = [this] { updateContinueLabel(); };
  add(SmartReference<Control>(m_table.get()));
  add(nullptr);
  add(SmartReference<Control>(new Text("File reference(s) could not be found.")));
  addStretchSpace();
  SmartReference<Button> download(new Button("Download All"));
  download->setTooltip("locator_download_all", false);
  download->clickCallback = [this](Button*) { downloadAll(); };
  SmartReference<Button> search(new Button("Search in Folder"));
  search->setTooltip("locator_search_folder", false);
  search->clickCallback = [this](Button*) { searchInFolder(); };
  m_continue = new Button("Continue");
  m_continue->setTooltip("locator_continue", false);
  m_continue->clickCallback = [this](Button*) { continueScene(); };
  SmartReference<Button> cancelButton(new Button("Cancel"));
  cancelButton->setTooltip("locator_cancel", false);
  cancelButton->clickCallback = [this](Button*) { cancel(); };
  for (const SmartReference<Button>& b : {download, search, m_continue, cancelButton})
    add(SmartReference<Control>(b.get()));
  setQuad(GUIQuad::rect(0.0f, 0.0f, 800.0f, 420.0f));
}

ResourceLocatorWindow::~ResourceLocatorWindow() = default;

void ResourceLocatorWindow::setQuad(const GUIQuad& p_quad) {
  // The table gets its size before the base class handles the quad, because its getLayoutSize
  // reports the quad it already has. A quad of 800 by 420 leaves it 794 by 384, less the margins
  // on both sides; m_table is null until the constructor has made it.
  if (m_table)
    m_table->setQuad(GUIQuad::rect(0.0f, 0.0f, std::max(0.0f, p_quad.width() - 6.0f - 2.0f * marginX),
                                   std::max(0.0f, p_quad.height() - 36.0f - 2.0f * marginY)));
  AutoWindow::setQuad(p_quad);
}

void ResourceLocatorWindow::animateSelf() {
  if (!active) return;
  if (Editor::Main && Editor::Main->library) Editor::Main->library->poll();
  updateContinueLabel();
  // This pass only enables the button; disabling is left to startDownload and onShow.
  if (pendingLocatorDownloads <= 0) m_continue->setEnabled(true);
}

void ResourceLocatorWindow::onShow() {
  // Rows are built anew on each showing, as continueScene and cancel empty the table.
  m_table->rebuild(missingFiles());
  active = true;
  updateContinueLabel();
  // Downloads from an earlier showing may still be running, so the count decides here too.
  m_continue->setEnabled(pendingLocatorDownloads <= 0);
  layout();
}

void ResourceLocatorWindow::onHide() {
  // After continueScene or cancel the flag is already false, so hiding the window then does not
  // abandon the scene.
  if (active) cancel();
}

void ResourceLocatorWindow::updateContinueLabel() {
  int32_t unresolved = 0;
  for (const MissingFile& entry : missingFiles()) {
    const bool resolved = entry.library ? entry.downloaded : !entry.replacement.empty();
    if (!resolved) ++unresolved;
  }
  const std::string label = unresolved > 0 ? "Continue (Skip " + std::to_string(unresolved) + " Files)" : "Continue";
  // animateSelf calls this repeatedly, so the text is set and the layout redone only on a change,
  // for example from "Continue (Skip 3 Files)" to "Continue (Skip 2 Files)".
  if (label != m_continue->getText()) {
    m_continue->setText(label.c_str());
    layout();
  }
}

void ResourceLocatorWindow::searchInFolder() {
  std::string folder;
  if (!showFolderDialog(folder, "Search in Folder", nullptr)) return;
  searchFolder(folder);
}

void ResourceLocatorWindow::searchFolder(const std::string& p_folder) {
  CursorScope wait(kWaitCursor);
  searchFolderForMissingFiles(p_folder, missingFiles(), getResourceFolder());
  // The search changes the entries, not the rows, and refreshing the rows does not fire
  // onRowResolved, so both the statuses and the label are brought up to date here.
  m_table->refreshStatuses();
  updateContinueLabel();
}

void ResourceLocatorWindow::startDownload(const std::string& p_path) {
  Library* library = Editor::Main ? Editor::Main->library.get() : nullptr;
  Library::Node* asset = library ? library->findAsset(p_path) : nullptr;
  if (!asset) return;
  // Counted before the request, so that a completion always finds its own count to take off.
  ++pendingLocatorDownloads;
  m_continue->setEnabled(false);
  // The callback holds its own copy of the path and no pointer to this window; it looks the window
  // up by name when it runs, as the window may be gone by then.
  const std::string path = p_path;
  const bool queued = library->download(path, [path](Library::Node*, bool p_ok) {
    // Only the rows that still exist when the download ends are touched; a failed download
    // leaves them downloadable again.
    if (ResourceLocatorWindow* locator = getResourceLocator())
      if (locator->active && locator->m_table)
        for (const SmartReference<ResourceRow>& row : locator->m_table->rows())
          if (row->entry().storedPath == path) {
            if (p_ok)
              row->showDownloaded();
            else
              row->showDownloadFailed();
          }
    // The count drops even when no window or row is left. With two downloads running, the first to
    // end leaves 1 and the button disabled; the second reaches 0 and enables it.
    if (--pendingLocatorDownloads <= 0)
      if (ResourceLocatorWindow* locator = getResourceLocator()) locator->m_continue->setEnabled(true);
  });
  if (!queued) {
    // Already queued elsewhere: nothing will call back for this count.
    if (--pendingLocatorDownloads <= 0) m_continue->setEnabled(true);
  }
  SmartReference<LibraryDownload> record = library->downloadRecord(asset);
  // Several entries can share one stored path, so each matching row is switched to the progress
  // bar.
  for (const SmartReference<ResourceRow>& row : m_table->rows())
    if (row->entry().storedPath == p_path) row->showDownloading(record);
}

void ResourceLocatorWindow::downloadOne(const std::string& p_path) { startDownload(p_path); }

void ResourceLocatorWindow::downloadAll() {
  Library* library = Editor::Main ? Editor::Main->library.get() : nullptr;
  if (!library) return;
  std::vector<std::string> started;
  for (const MissingFile& entry : missingFiles()) {
    if (!entry.library || !entry.replacement.empty()) continue;
    // A path listed twice is started once, as startDownload already marks all rows with that path.
    if (std::find(started.begin(), started.end(), entry.storedPath) != started.end()) continue;
    Library::Node* asset = library->findAsset(entry.storedPath);
    // A readable info.json in the asset's folder counts as installed.
    if (!asset || isFileReadable((entry.storedPath + "/info.json").c_str()) || library->isQueued(asset, kLibraryPayload))
      continue;
    started.push_back(entry.storedPath);
    startDownload(entry.storedPath);
  }
}

void ResourceLocatorWindow::continueScene() {
  // Cleared before the action runs, so that hiding the window from inside it does not end in
  // cancel.
  active = false;
  m_table->clear();
  if (continueAction) continueAction(scenePath, loadFlag);
}

void ResourceLocatorWindow::cancel() {
  if (!active) return;
  // The rows go first, as they point into the missing list, which the action may change.
  m_table->clear();
  // Must precede cancelAction: if that hides the window, onHide finds the flag false and the
  // action is not run a second time.
  active = false;
  if (cancelAction) cancelAction();
}

}  // namespace orvo
