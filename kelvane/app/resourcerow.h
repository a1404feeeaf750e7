// ResourceRow: one missing file in the resource locator's table: the action button (browse for
// a local file or an unknown library asset, download a known library asset), the file name,
// the path (the found path when there is one, a library asset's folder shown below "Library")
// and the status ("Found", "Duplicates Found", "Lost", "Downloadable", "Unavailable",
// "Downloading...", "Downloaded"). A resolved row is dimmed. The row points into the missing
// list, which outlives it while the locator is open.
//
// A library row whose asset the asset library knows reads "Downloadable" and its button
// downloads it (through the locator window), showing a progress bar in place of the status
// until the download ends ("Downloaded"); an asset the library does not know reads
// "Unavailable" and browses like a local row.
#pragma once

#include <string>

#include "core/function.h"
#include "core/missingfiles.h"
#include "gui/control.h"
#include "gui/librarydownloads.h"
#include "resource/textureresource.h"

namespace orvo {

class Button;
class ProgressBar;
class Text;

class ResourceRow : public Control {
 public:
  static constexpr float kHeight = 28.0f;

  ResourceRow(MissingFile& r_entry, const SmartReference<TextureResource>& p_folderIcon,
              const SmartReference<TextureResource>& p_downloadIcon);
  ~ResourceRow() override;

  void setQuad(const GUIQuad& p_quad) override;
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;

  // A local row's status from its entry: "Found" (dimmed, the found path shown), else
  // "Duplicates Found" or "Lost". Library rows keep theirs.
  void refreshStatus();
  // The browse dialog; a chosen file becomes the found path.
  void browse();
  void setDimmed(bool p_dimmed);
  // A row of a library asset the library knows.
  bool isDownloadable() const { return m_downloadable; }
  // The download started: "Downloading...", the button disabled, the bar (bound to the
  // download's record when there is one) in place of the status.
  void showDownloading(SmartReference<LibraryDownload> p_record);
  // The download ended: "Downloaded", the bar hidden, the row dimmed, the entry downloaded.
  void showDownloaded();
  // The download failed: "Downloadable" again, the button enabled, the bar hidden.
  void showDownloadFailed();
  ProgressBar* getProgressBar() const { return m_progress.get(); }

  MissingFile& entry() const { return *m_entry; }
  const std::string& storedPath() const { return m_path; }
  bool isDimmed() const { return m_dimmed; }
  Text* getNameText() const { return m_name.get(); }
  Text* getPathText() const { return m_pathText.get(); }
  Text* getStatusText() const { return m_status.get(); }
  Button* getButton() const { return m_button.get(); }

  // The path column's text before eliding: the found path, a library asset's path below
  // "Library", else the stored path; cut before the first "::".
  static std::string pathColumnText(const MissingFile& p_entry);
  // The file name shown: the stored path's file name cut before the first "::".
  static std::string nameColumnText(const MissingFile& p_entry);

  // Runs after a browse changed the row.
  Function<void()> onResolved;

 private:
  void showPath();

  SmartReference<Text> m_name;
  SmartReference<Text> m_pathText;
  SmartReference<Text> m_status;
  SmartReference<Button> m_button;
  SmartReference<ProgressBar> m_progress;
  MissingFile* m_entry;
  std::string m_path;
  SmartReference<TextureResource> m_background;
  SmartReference<TextureResource> m_divider;
  bool m_dimmed = false;
  bool m_downloadable = false;
};

}  // namespace orvo
