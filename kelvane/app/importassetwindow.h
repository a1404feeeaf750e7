// ImportAssetWindow ("importasset"): the files dropped on a library window that can become
// assets, listed by file name, each with the asset's name, kind, sub-folder, author, tags and
// (materials) whether its textures are copied; "Import All" imports every entry with the
// operation of its kind and closes the window, "Cancel" closes it without importing.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/libraryimport.h"
#include "gui/outline.h"
#include "gui/window.h"

namespace orvo {

class AutoWindow;
class CheckBox;
class ListBox;
class ScrollBox;
class Text;
class TextBox;

// The list of files: one flat row per entry, one selected at a time.
class ImportAssetOutline : public Outline {
 public:
  explicit ImportAssetOutline(std::vector<ImportAssetData>* p_entries);
  ~ImportAssetOutline() override;

  bool getRoot(Item& r_out) override;
  bool getChild(const Item& p_parent, unsigned p_index, Item& r_out) override;
  bool getParent(const Item& p_item, Item& r_out) override;
  bool moveItem(const Item&, const Item&, int) override { return false; }
  bool getSelected(Item& r_out, unsigned p_index) override;
  unsigned getSelectedCount() override { return selected ? 1 : 0; }
  void select(const Item& p_item, bool p_additive, bool p_toggle) override;
  void deselect(const Item& p_item) override;
  void clearSelection() override { selected = nullptr; }
  void setCollapsed(const Item&, bool) override {}
  void setLocked(const Item&, bool) override {}
  void setVisible(const Item&, bool) override {}
  void rename(const Item&, const char*) override {}

  std::function<void(ImportAssetData*)> onSelect;
  ImportAssetData* selected = nullptr;
  std::vector<ImportAssetData>* entries = nullptr;  // the window's, not owned
};

class ImportAssetWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("IASW");

  // The dropped paths in their order; only importable files are listed. The sub-folder choices
  // of kinds 2 to 8 are taken from the library tree.
  ImportAssetWindow(const std::vector<std::string>& p_paths, const Library::Node* p_root);
  ~ImportAssetWindow() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setCurrentEntry(ImportAssetData* p_entry);
  void refreshCategories();
  // Imports every entry by its type, then closes the window.
  void importAll();
  void cancel();
  void onDetach() override;

  const std::vector<ImportAssetData>& entries() const { return m_entries; }
  std::vector<ImportAssetData>& entries() { return m_entries; }
  ImportAssetData* current() const { return m_current; }
  ImportAssetOutline* list() const { return m_list.get(); }
  ListBox* typeList() const { return m_typeList; }
  ListBox* categoryList() const { return m_categoryList; }
  CheckBox* copyDependenciesBox() const { return m_copyDependenciesBox; }
  TextBox* nameBox() const { return m_nameBox; }
  TextBox* authorBox() const { return m_authorBox; }
  TextBox* tagsBox() const { return m_tagsBox; }
  // The error line's text, empty while hidden.
  std::string errorText() const;
  std::vector<std::string> typeItems() const { return m_typeItems; }
  std::vector<std::string> categoryItems() const { return m_categoryItems; }

 private:
  void rebindForm();

  SmartReference<ImportAssetOutline> m_list;
  SmartReference<ScrollBox> m_scroll;
  SmartReference<AutoWindow> m_form;
  ListBox* m_typeList = nullptr;
  ListBox* m_categoryList = nullptr;
  CheckBox* m_copyDependenciesBox = nullptr;
  Text* m_errorText = nullptr;
  TextBox* m_nameBox = nullptr;
  TextBox* m_authorBox = nullptr;
  TextBox* m_tagsBox = nullptr;
  std::vector<ImportAssetData> m_entries;
  ImportAssetData* m_current = nullptr;
  std::map<int, std::vector<std::string>> m_subfolders;
  std::vector<std::string> m_typeItems;
  std::vector<std::string> m_categoryItems;
  // Set while the form is refilled, so that list notifications do not write into the entry.
  bool m_filling = false;
};

// The label order of the import list: case-blind at the first differing character, the smaller
// code on a tie, a prefix first.
bool importLabelBefore(const std::string& p_a, const std::string& p_b);
// Opens the Import Assets window for the dropped paths when at least one can become an asset;
// false (nothing opened) otherwise.
bool openImportAssetWindow(const std::vector<std::string>& p_paths);

}  // namespace orvo
