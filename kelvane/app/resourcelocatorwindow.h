// ResourceLocatorWindow: the "Resource Locator" the scene-open command shows when a scene was
// read with files missing. It lists every missing file with its name, stored path and status
// and lets the user browse for each, search a folder for all of them, or download missing
// library assets; "Continue" hands the scene path and load flag back to the scene-open
// command, "Cancel" (or hiding the window while it is active) abandons the scene. The missing
// list belongs to the file locator; the window edits its entries in place.
//
// Library rows download through the editor's asset library: each download started here counts
// in pendingLocatorDownloads and keeps "Continue" disabled until it ends; its completion marks
// the rows of its path that still exist "Downloaded".
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "gui/autowindow.h"

namespace orvo {

class Button;
class ResourceTable;

// Downloads started from the locator and not finished yet (process-wide).
extern int32_t pendingLocatorDownloads;

class ResourceLocatorWindow : public AutoWindow {
 public:
  ResourceLocatorWindow();
  ~ResourceLocatorWindow() override;

  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void onShow() override;
  void onHide() override;

  void setScene(const std::string& p_path, bool p_loadFlag) {
    scenePath = p_path;
    loadFlag = p_loadFlag;
  }
  // The folder chooser, then the folder search over the missing list under the wait cursor.
  void searchInFolder();
  // The folder search without asking (the chooser's answer).
  void searchFolder(const std::string& p_folder);
  // Every missing library asset the library knows, not installed and not queued yet.
  void downloadAll();
  // One asset's download (a row's button).
  void downloadOne(const std::string& p_path);
  void continueScene();
  void cancel();
  // "Continue (Skip N Files)" with N unresolved entries, else "Continue".
  void updateContinueLabel();

  ResourceTable* getTable() const { return m_table.get(); }
  Button* getContinueButton() const { return m_continue.get(); }
  bool isActive() const { return active; }

  Function<void(std::string, bool)> continueAction;
  Function<void()> cancelAction;
  std::string scenePath;
  bool loadFlag = false;
  bool active = false;

 private:
  void startDownload(const std::string& p_path);
  SmartReference<Button> m_continue;
  SmartReference<ResourceTable> m_table;
};

// The window named "resourcelocator" when it is a ResourceLocatorWindow, else null.
ResourceLocatorWindow* getResourceLocator();

}  // namespace orvo
