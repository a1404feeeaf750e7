// PreferencesWindow: the dialog that edits the preferences object. Every control is bound to a
// field, so a change takes effect in memory at once; the file is written whenever the window
// is hidden. Drawers "App", "Content" (with "Autosave" inside), "Library", "GPU" and "Output"
// hold the rows; beyond plain binding the window keeps "Beta Updates" enabled only with update
// checks on, offers the "Template" start-up choices only while a template scene exists, keeps
// the autosave limits in range, converts the folder-size limit between MB and GB, shows the
// autosave folder's usage (measured every frame it is drawn), clears and opens that folder and
// keeps the three storage folders apart.
//
// On this platform the GPU time-out cannot be changed from here: there is no helper program,
// so its box shows the value read back (2) and "Apply" and "Revert" are disabled.
#pragma once

#include <cstdint>
#include <string>

#include "gui/autowindow.h"

namespace orvo {

class CheckBox;
class ScrollBox;
class Text;
struct Preferences;

class PreferencesWindow : public AutoWindow {
 public:
  explicit PreferencesWindow(Preferences& r_preferences);

  void setQuad(const GUIQuad& p_quad) override;
  void onShow() override;
  void onHide() override;
  void drawSelf() override;

  // Which storage folder a "..." button chooses.
  enum StorageFolder : int32_t { FOLDER_DOWNLOADS = 0, FOLDER_USER_FILES = 1, FOLDER_AUTOSAVE = 2 };
  // The folder chooser for that folder; a choice equal to one of the other two storage folders
  // (after one trailing '/' or '\\' is removed) shows the folder's error text and keeps the
  // value. False when nothing was stored.
  bool chooseDistinctFolder(StorageFolder p_folder);
  // Asks, and on yes deletes the autosave folder's scene files.
  void clearBackups();
  // The autosave folder's size in MB, as the usage box shows it (in GB, one decimal).
  void measureUsage();

  float usage = 0.0f;
  int32_t gpuTimeout = 2;

 private:
  void build();
  void rearmAutosaveTimer();
  std::string& folderValue(StorageFolder p_folder);

  Preferences& m_preferences;
  SmartReference<ScrollBox> m_scroll;
  SmartReference<AutoWindow> m_sections;
  SmartReference<CheckBox> m_betaUpdates;
  SmartReference<Text> m_reservedError[3];
};

}  // namespace orvo
