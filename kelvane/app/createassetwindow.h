// CreateAssetWindow ("createasset"): the small modal form in which the user names a new user
// asset before it is written: name, category (a sub-folder of the kind's category folder),
// author, tags, an optional settings panel of the caller's, and "Cancel" / "Save". The window
// writes nothing itself: Save hands the details to the save callback (which stores the asset
// and closes the window when that worked); the window only shows what went wrong.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui/autowindow.h"
#include "library/library.h"

namespace orvo {

class ListBox;
class Text;
class TextBox;

class CreateAssetWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CASW");
  using SaveCallback = std::function<Library::Result(const Library::UserAssetDetails&)>;

  // The sub-folder choices (no "Category: " row when empty) and the caller's panel (or null).
  CreateAssetWindow(const std::vector<std::string>& p_choices, SmartReference<AutoWindow> p_panel);
  ~CreateAssetWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setName(const std::string& p_name);
  // Selects the category of that label with notification; nothing without such an item.
  void selectCategory(const std::string& p_subfolder);
  void setSaveCallback(SaveCallback p_callback) { m_saveCallback = std::move(p_callback); }
  // "Save": an empty name shows "ERROR: Enter an asset name!"; a name that is not a file name
  // "ERROR: Asset name is not a file name!"; a failed store "INTERNAL ERROR: Invalid arguments".
  void save();
  // "Cancel": closes the window (its frame) and gives up the name "createasset".
  void cancel();
  // Return without modifiers saves, as the Save button does.
  void handleShortcut(const Input& p_input) override;
  // The frame closed: the registered name goes too.
  void onDetach() override;

  const Library::UserAssetDetails& details() const { return m_details; }
  // The error line's text, empty while it is hidden.
  std::string errorText() const;
  std::vector<std::string> categories() const { return m_categories; }
  ListBox* categoryList() const { return m_categoryList; }
  TextBox* nameBox() const { return m_nameBox; }
  TextBox* authorBox() const { return m_authorBox; }
  TextBox* tagsBox() const { return m_tagsBox; }

 private:
  void showError(const char* p_text);

  SaveCallback m_saveCallback;
  Text* m_errorText = nullptr;
  ListBox* m_categoryList = nullptr;
  TextBox* m_nameBox = nullptr;
  TextBox* m_authorBox = nullptr;
  TextBox* m_tagsBox = nullptr;
  std::vector<std::string> m_categories;
  Library::UserAssetDetails m_details;
};

// The open Create Asset window, or null.
CreateAssetWindow* findCreateAssetWindow();

}  // namespace orvo
