// AssetPropertiesWindow ("assetproperties"): one library asset in a floating window: its large
// preview, name, type, category, author and tags, and the buttons its state allows: "Download"
// (or the download's progress) for a library asset not on disk, "Load in Scene" for one that is,
// and "Save Changes" for the user's own assets, whose name, category, author and tags are
// editable here. Saving writes the description first and then moves the asset's folder when
// the name or the category changed, so author and tags are kept when the move is refused.
//
// The library window's "View Properties" makes it once and hands it the asset; closing its frame
// destroys it. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "gui/window.h"
#include "library/library.h"

namespace orvo {

class AutoWindow;
class Button;
class ImageBox;
class ListBox;
class ProgressBar;
class Text;
class TextBox;
class TextureLoadJob;
class TextureResource;

class AssetPropertiesWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("ASPW");
  static constexpr const char* kName = "assetproperties";

  AssetPropertiesWindow();
  ~AssetPropertiesWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setAsset(Library::Node* p_node);
  void updateButtons();
  // True when a large preview is shown or being loaded.
  bool loadPreview();
  void pollPreview();
  void clearPreview();
  void setEditable(bool p_editable);
  void refreshCategories();
  void refreshTagsText();
  void saveChanges();
  void download();
  void loadInScene();
  // The comma-separated text as tags: trimmed of spaces, lower-cased, empty and repeated ones
  // dropped, first occurrence order kept.
  static void parseTags(const std::string& p_text, std::vector<std::string>& r_tags);

  void animateSelf() override;
  void onDetach() override;

  Library::Node* asset() const { return node.get(); }
  std::string errorMessage() const;
  std::string tagsCaptionText() const;
  bool editable() const { return m_editable; }
  // The labels of the buttons shown, in row order, and whether the progress bar is shown.
  std::vector<std::string> shownButtons() const;
  bool progressShown() const;
  std::vector<std::string> categoryItems() const { return m_categories; }

  SmartReference<Library::Node> node;
  SmartReference<TextureResource> previewTexture;
  SmartReference<TextureResource> blankImage;
  SmartReference<TextureLoadJob> previewJob;
  ImageBox* preview = nullptr;
  AutoWindow* form = nullptr;
  TextBox* nameBox = nullptr;
  TextBox* typeBox = nullptr;
  TextBox* authorBox = nullptr;
  TextBox* tagsBox = nullptr;
  ListBox* categoryList = nullptr;
  Button* saveButton = nullptr;
  Button* downloadButton = nullptr;
  Button* loadButton = nullptr;
  ProgressBar* progressBar = nullptr;
  Text* errorText = nullptr;
  Text* tagsCaption = nullptr;
  std::string nameText, typeText, categoryText, authorText, tagsText;

 private:
  void showError(const char* p_text);
  void bindProgress();
  // Takes the shown asset from the current tree when the library was read again since it was
  // shown; false when it is no longer there.
  bool followRereadLibrary(Library& r_library);

  std::vector<std::string> m_categories;
  bool m_editable = false;
  // The asset shown is no longer in the library (see updateButtons).
  bool m_gone = false;
  // The shown asset's folder (macro form), to find it again in a tree rebuilt since it was shown.
  std::string m_assetFolder;
};

// The open properties window, or null.
AssetPropertiesWindow* findAssetPropertiesWindow();
// The open properties window, made, registered and shown in a floating frame when there is none,
// now showing the asset.
AssetPropertiesWindow* showAssetProperties(Library::Node* p_node);

}  // namespace orvo
