// ExporterWindow: the "Export Settings" window ("exporterwindow") through which the open
// scene is exported in one of seven formats. A row of format buttons picks the format; drawers
// below show the settings that format understands; "Export" runs the export, "Cancel" closes
// the window, and the viewer format adds its package settings, the camera list, the alert list
// and "Preview".
//
// The settings live in the scene's document, not in preferences: the window edits a working
// copy (loadSettings) and writes it back (storeSettings) when the format changes, the path is
// edited or chosen and after an export, each store being the undo step "Change Export
// Settings". Cancel discards what changed since the last store; undo and redo reload the
// copy (onHistoryRevert, called by the editor after a history step). A scene opened or made new
// in its place brings its own settings and cameras: the window reads them again, so that an
// Export never writes the new scene to the last one's file nor stores that one's settings.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/exportalert.h"
#include "gui/autowindow.h"
#include "scene/documentsceneobject.h"

namespace orvo {

class Scene;
class ScrollBox;
class SelectableText;

class ExporterWindow : public AutoWindow {
 public:
  ExporterWindow();

  void onShow() override;
  void onHide() override;
  // Rebuilds every control for the current format.
  void rebuild();
  // Reloads the settings from the document and shows the alerts.
  void refresh();
  // Shows the alert list as it stands in the alert text, leaving the settings as they are.
  void showAlerts();
  void loadSettings();
  void storeSettings();
  void selectFormat(int32_t p_format);
  void browseOutputPath();
  // Exports the scene in the current format, records the outcome as an alert, stores the
  // settings and hides the window.
  void exportScene();
  // Writes a throw-away viewer package into the preview folder and opens it.
  void preview();
  void onHistoryRevert() { refresh(); }
  // A scene change that replaced the scene's contents (another scene opened, a new scene) loads
  // the new document's settings and rebuilds the controls for its cameras.
  void handleEvent(Event* p_event) override;

  std::vector<ExportAlert> alerts;
  int32_t formatIndex = EXPORT_USD;
  uint64_t exportCameraId = 0;  // the viewer export's camera; 0: not chosen
  ExportTargetSettings current;  // the current format's working record
  int32_t usdFileReferences = 0;    // 0 "Keep Paths", 1 "Include Copy"
  int32_t usdExistingTextures = 0;  // 0 "Overwrite", 1 "Skip", 2 "Create Unique"
  ViewerExportSettings viewer;
  float gltfMetalnessThreshold = 0.8f;
  int32_t gltfTextureQuality = 2;  // 0 "Low" ... 3 "Full"
  std::string alertText;
  std::vector<uint64_t> cameraIds;

  // What the last rebuild laid out, for tests and tools: drawer titles in order, check-box
  // labels in layout order (placeholders as ""), the camera list's names, whether the USD logo
  // shows, and the controls by their names ("exporter.USD" ... "exporter.path", "exporter.browse").
  std::vector<std::string> drawerTitles;
  std::vector<std::string> checkLabels;
  std::vector<std::string> cameraNames;
  bool logoShown = false;
  std::vector<std::pair<std::string, Control*>> namedControls;

 private:
  Scene* scene() const;
  SmartReference<AutoWindow> checkColumns(const std::vector<int>& p_controls);
  void addDrawer(const char* p_title, SmartReference<AutoWindow> p_content);
  void addCameraList(AutoWindow& r_panel);
  void addAlertList();
  uint64_t fallbackCameraId() const;
  // The controls rebuilt for the current format, the viewer's alerts and the pending outcome
  // added, the settings shown (what showing the window does).
  void rebuildShown();

  // The alert list: read-only lines wrapped to the list's width, in a panel that grows with them
  // inside a scroll box that shows the newest at its bottom.
  SmartReference<SelectableText> m_alertText;
  SmartReference<AutoWindow> m_alertPanel;
  SmartReference<ScrollBox> m_alertScroll;
  std::vector<ExportAlert> m_pendingAlerts;  // the last export's outcome, for the next show
  bool m_showingOutcome = false;             // a rebuild for a show that lists that outcome
  // The scene contents (Scene::contents) the working copy was loaded from; 0 before any.
  uint64_t m_sceneContents = 0;
};

// The main menu's "Export..." (p_selectedOnly false) and "Export Selected..." and the scene
// outline's "Export Object(s)": the window "exporterwindow" refreshed, its selected-only flag
// set, shown. Nothing without the window.
void showExporterWindow(bool p_selectedOnly);

// The display name of a format ("USD", "GLTF", "Viewer", "FBX", "OBJ", "Collada",
// "Scene Bundle") back to its index; -1 for another text.
int32_t exportFormatByName(const std::string& p_name);

}  // namespace orvo
