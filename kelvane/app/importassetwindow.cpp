/*
 * Turns a list of dropped paths into editable import entries, shows them beside a form and imports
 * them together. openImportAssetWindow filters the paths and replaces a window already open; the
 * constructor then builds and sorts m_entries, and the list and the form work on pointers into
 * that vector. Selecting a row goes through onSelect to setCurrentEntry, which binds the text
 * boxes to the entry and refills the type and category lists. importAll checks all names before it
 * imports anything. Because of the shared pointers, m_entries must not grow, shrink or be
 * reordered once the constructor has sorted it.
 */
#include "app/importassetwindow.h"

#include <algorithm>
#include <cctype>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "core/cursor.h"
#include "core/path.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/listbox.h"
#include "gui/scrollbox.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The one key for this window: opening registers it under this name, and cancel and onDetach look
// it up by the same name.
constexpr const char* kImportAssetName = "importasset";

// The one blank icon every list row shows: 4 x 4 transparent texels.
TextureResource* importListIcon() {
  // Built on first use and then shared. If the image has no levels, the icon stays null and the
  // next call tries again.
  static SmartReference<TextureResource> icon;
  if (!icon) {
    ImageDesc desc;
    desc.width = 4;
    desc.height = 4;
    ImageHandle image = createImage(desc);
    cpr::TextureDesc textureDesc;
    textureDesc.width = 4;
    textureDesc.height = 4;
    if (hasLevels(image)) icon = createTextureResource(textureDesc, image, 0);
  }
  return icon.get();
}

// The cast to unsigned char matters because tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string lowerImportExtension(const std::string& p_path) {
  std::string extension = pathExtension(p_path.c_str());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char p_c) { return char(std::tolower(p_c)); });
  return extension;
}

// The kinds a file's extension can be imported as, by their category names.
std::vector<std::string> importTypesOf(const std::string& p_path) {
  // The first name is the default choice in the type list. Only textures offer two, since an image
  // can also become a sky.
  switch (assetKindFromExtension(p_path)) {
    case kAssetMaterial: return {"Materials"};
    case kAssetSky: return {"Skies"};
    case kAssetTexture: return {"Textures", "Skies"};
    case kAssetSmartMaterial: return {"Smart Materials"};
    case kAssetSmartMask: return {"Smart Masks"};
    case kAssetBrush: return {"Brushes"};
    case kAssetObject: return {"Objects"};
    default: return {};
  }
}

void endImportRow(AutoWindow& r_form) { r_form.add(SmartReference<Control>()); }

}  // namespace

// Works like comparing pairs of upper-case letter and character code, one position at a time,
// which gives the strict order that sorting needs. The first difference decides even when it is
// only one of case: "Ab" comes before "aa", because 'A' (65) is less than 'a' (97) and the second
// letters are never reached.
bool importLabelBefore(const std::string& p_a, const std::string& p_b) {
  const size_t common = std::min(p_a.size(), p_b.size());
  for (size_t i = 0; i < common; ++i) {
    if (p_a[i] == p_b[i]) continue;
    const int a = std::toupper(static_cast<unsigned char>(p_a[i]));
    const int b = std::toupper(static_cast<unsigned char>(p_b[i]));
    if (a != b) return a < b;
    return static_cast<unsigned char>(p_a[i]) < static_cast<unsigned char>(p_b[i]);
  }
  return p_a.size() < p_b.size();
}

// ---- The list ----

ImportAssetOutline::ImportAssetOutline(std::vector<ImportAssetData>* p_entries) : entries(p_entries) {
  hideRoot = true;
  renameEnabled = false;
  lockColumn = false;
  visibilityColumn = false;
  importListIcon();
}

ImportAssetOutline::~ImportAssetOutline() = default;

bool ImportAssetOutline::getRoot(Item& r_out) {
  r_out = Item();
  // The root's handle is the address of the vector itself, while a row's handle is the address of
  // its entry. The other methods tell root from row by this comparison.
  r_out.handle = entries;
  r_out.label = "";
  r_out.childCount = entries ? uint32_t(entries->size()) : 0;
  return entries != nullptr;
}

bool ImportAssetOutline::getChild(const Item& p_parent, unsigned p_index, Item& r_out) {
  if (!entries || p_parent.handle != entries || p_index >= entries->size()) return false;
  ImportAssetData& entry = (*entries)[p_index];
  r_out = Item();
  r_out.handle = &entry;
  // The label points into the entry's own string, so it holds only while the entry stays in place
  // and its label is unchanged.
  r_out.label = entry.label.c_str();
  r_out.icon = importListIcon();
  r_out.selected = &entry == selected;
  r_out.noDropInto = true;
  r_out.fixed = true;
  return true;
}

bool ImportAssetOutline::getParent(const Item& p_item, Item& r_out) {
  // The list is flat, so the parent of anything other than the root is the root.
  if (!entries || p_item.handle == entries || !p_item.handle) return false;
  return getRoot(r_out);
}

bool ImportAssetOutline::getSelected(Item& r_out, unsigned p_index) {
  if (!selected || p_index != 0) return false;
  r_out = Item();
  r_out.handle = selected;
  r_out.label = selected->label.c_str();
  r_out.selected = true;
  return true;
}

// The additive and toggle flags are ignored, which keeps the selection to one entry. onSelect
// fires only here; code that sets selected directly must call setCurrentEntry itself.
void ImportAssetOutline::select(const Item& p_item, bool, bool) {
  if (!entries || !p_item.handle || p_item.handle == entries) return;
  selected = static_cast<ImportAssetData*>(p_item.handle);
  if (onSelect) onSelect(selected);
}

void ImportAssetOutline::deselect(const Item& p_item) {
  if (p_item.handle == selected) selected = nullptr;
}

// ---- The window ----

ImportAssetWindow::ImportAssetWindow(const std::vector<std::string>& p_paths, const Library::Node* p_root)
    : Window("Import Assets") {
  setMinWidth(700.0f);
  setMinHeight(274.0f);
  setPreferredWidth(500.0f);
  setPreferredHeight(274.0f);
  hideOnClose = false;
  // The sub-folders are gathered first because each entry below takes the first one of its kind as
  // its default.
  for (int kind = kAssetMaterial; kind <= kAssetObject; ++kind) listSubfolders(p_root, kind, m_subfolders[kind]);
  for (const std::string& path : p_paths) {
    if (!isImportableAssetFile(path)) continue;
    ImportAssetData entry;
    entry.path = path;
    entry.label = pathFileName(path.c_str());
    const AssetKind kind = assetKindFromExtension(entry.label);
    entry.details.name = pathStripExtension(entry.label.c_str());
    entry.type = importCategoryName(kind);
    const std::vector<std::string>& folders = m_subfolders[kind];
    entry.details.subfolder = folders.empty() ? std::string() : folders.front();
    entry.copyDependencies = true;
    m_entries.push_back(std::move(entry));
  }
  // Sorting has to come before the list and the form take addresses of entries. Being stable, it
  // keeps files of the same name from different folders in the order they were dropped.
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const ImportAssetData& p_a, const ImportAssetData& p_b) { return importLabelBefore(p_a.label, p_b.label); });

  m_list = new ImportAssetOutline(&m_entries);
  m_list->onSelect = [this](ImportAssetData* p_entry) { setCurrentEntry(p_entry); };
  m_scroll = new ScrollBox();
  m_scroll->setQuad(GUIQuad::rect(3.0f, 3.0f, 220.0f, 269.0f));
  m_scroll->setContent(SmartReference<Control>(m_list.get()));
  addChild(SmartReference<Control>(m_scroll.get()));

  m_form = new AutoWindow();
  m_form->setQuad(GUIQuad::rect(223.0f, 3.0f, 497.0f, 268.0f));
  m_form->setSpacing(4.0f, 4.0f, 4.0f, 4.0f);
  AutoWindow& form = *m_form;
  form.addNew<Text>("Name: ");
  endImportRow(form);
  m_nameBox = form.addNew<TextBox>();
  endImportRow(form);
  form.addNew<Text>("Type: ");
  endImportRow(form);
  m_typeList = form.addNew<ListBox>();
  m_typeList->onChange = [this](Control*) {
    if (!m_current || m_filling) return;
    // Each type has its own sub-folders, so the category list is refilled after the type is
    // stored; refreshCategories reads the new type from the entry.
    m_current->type = m_typeList->selectedIndex() >= 0 ? m_typeList->selectedLabel() : std::string();
    refreshCategories();
  };
  endImportRow(form);
  form.addNew<Text>("Category: ");
  endImportRow(form);
  m_categoryList = form.addNew<ListBox>();
  m_categoryList->onChange = [this](Control*) {
    if (!m_current || m_filling) return;
    m_current->details.subfolder = m_categoryList->selectedIndex() >= 0 ? m_categoryList->selectedLabel() : std::string();
  };
  endImportRow(form);
  form.addNew<Text>("Author: ");
  endImportRow(form);
  m_authorBox = form.addNew<TextBox>();
  endImportRow(form);
  form.addNew<Text>("Tags (comma separated):");
  endImportRow(form);
  m_tagsBox = form.addNew<TextBox>();
  endImportRow(form);
  m_copyDependenciesBox = form.addNew<CheckBox>("Copy Dependencies");
  endImportRow(form);
  m_errorText = form.addNew<Text>("ERROR");
  // The error line stays hidden until importAll finds a bad name; errorText relies on the hidden
  // state to report an empty string.
  m_errorText->setHidden(true);
  endImportRow(form);
  form.addStretchSpace();
  endImportRow(form);
  Button* cancelButton = form.addNew<Button>("Cancel");
  cancelButton->clickCallback = [this](Button*) { cancel(); };
  Button* importButton = form.addNew<Button>("Import All");
  importButton->clickCallback = [this](Button*) { importAll(); };
  form.layout();
  addChild(SmartReference<Control>(m_form.get()));

  if (!m_entries.empty()) {
    // Setting selected does not fire onSelect, so the form is filled by a separate call.
    m_list->selected = &m_entries.front();
    setCurrentEntry(&m_entries.front());
  }
}

ImportAssetWindow::~ImportAssetWindow() {
  // The list is reference-counted and may outlive the window. Its callback captures the window and
  // its pointers lead into m_entries, so all three are cleared; getRoot and getChild then return
  // false.
  if (m_list) {
    m_list->onSelect = nullptr;
    m_list->entries = nullptr;
    m_list->selected = nullptr;
  }
}

// The controls are bound to the entry's own fields, so there is no step that copies edits back
// before importAll reads them.
void ImportAssetWindow::rebindForm() {
  if (!m_current) return;
  m_nameBox->bindString(&m_current->details.name);
  m_authorBox->bindString(&m_current->details.author);
  m_tagsBox->bindString(&m_current->details.tags);
  m_copyDependenciesBox->bindBool(&m_current->copyDependencies);
}

void ImportAssetWindow::setCurrentEntry(ImportAssetData* p_entry) {
  m_current = p_entry;
  m_typeList->clear();
  m_typeItems.clear();
  if (!m_current) return;
  rebindForm();
  m_typeItems = importTypesOf(m_current->path);
  for (const std::string& item : m_typeItems) m_typeList->addLabel(item.c_str());
  // An image keeps the type picked earlier: set "a.png" to Skies, visit another row, and Skies is
  // selected again on return. Other kinds have a single type, so index 0 is enough.
  const bool image = assetKindFromExtension(m_current->path) == kAssetTexture;
  if (image && (m_current->type == "Textures" || m_current->type == "Skies"))
    m_typeList->selectName(m_current->type.c_str(), true);
  else
    m_typeList->selectIndex(0, true);
  m_current->type = m_typeList->selectedIndex() >= 0 ? m_typeList->selectedLabel() : std::string();
  refreshCategories();
  // Only material files show the copy option. The layout below runs after this because hiding or
  // showing the box changes the form.
  m_copyDependenciesBox->setHidden(lowerImportExtension(m_current->path) != ".qxmat");
  if (m_form) m_form->layout();
}

// Refills the categories for the entry's type and keeps its sub-folder if the new list has it,
// else takes the first. With "Metal" stored and a switch to a type that has "Day" and "Night", the
// entry ends up with "Day"; with no folders at all it gets an empty string.
void ImportAssetWindow::refreshCategories() {
  if (!m_current) return;
  m_categoryList->clear();
  m_categoryItems = m_subfolders[assetKindFromCategoryName(m_current->type)];
  for (const std::string& item : m_categoryItems) m_categoryList->addLabel(item.c_str());
  // This is a copy because selecting a label can reach onChange, which overwrites the entry's
  // sub-folder.
  const std::string wanted = m_current->details.subfolder;
  if (std::find(m_categoryItems.begin(), m_categoryItems.end(), wanted) != m_categoryItems.end())
    m_categoryList->selectName(wanted.c_str(), true);
  else if (!m_categoryItems.empty())
    m_categoryList->selectIndex(0, true);
  m_current->details.subfolder = m_categoryList->selectedIndex() >= 0 ? m_categoryList->selectedLabel() : std::string();
}

void ImportAssetWindow::importAll() {
  // destroyWindow below can drop the last outside reference while this method is still running;
  // this one keeps the object alive until it returns.
  SmartReference<Control> keep(this);
  // Every name becomes a folder of the user library: one that is not a file name stops the
  // whole import before anything is written.
  for (ImportAssetData& entry : m_entries) {
    if (isSafeLibraryName(entry.details.name)) continue;
    m_errorText->setText("ERROR: Asset name is not a file name!");
    m_errorText->setHidden(false);
    // The offending entry becomes the current one, so the name box already shows the name to
    // correct.
    if (m_list) m_list->selected = &entry;
    setCurrentEntry(&entry);
    return;
  }
  {
    // The inner scope ends the wait cursor before the window is destroyed.
    CursorScope wait(CURSOR_WAIT);
    for (const ImportAssetData& entry : m_entries) {
      // An unsafe name or a failing file is logged by its operation; the others still import.
      if (assetKindFromCategoryName(entry.type) != kAssetUnknown) importAsset(entry);
    }
  }
  if (Editor::Main) Editor::Main->destroyWindow(getName().empty() ? kImportAssetName : getName());
}

std::string ImportAssetWindow::errorText() const {
  return m_errorText && !m_errorText->isHidden() ? std::string(m_errorText->getText()) : std::string();
}

void ImportAssetWindow::cancel() {
  UIFrame* frame = UIFrame::findFrameOfWindow(kImportAssetName);
  if (!frame) return;
  // This runs inside the click callback of a button the frame holds, so the frame's destruction is
  // scheduled instead of done here.
  UIFrame::scheduleDestroy(frame);
  WindowRegistry::unregisterWindow(kImportAssetName);
}

void ImportAssetWindow::onDetach() {
  // The name may already belong to a newer window, which must keep its registration.
  if (WindowRegistry::findWindow(kImportAssetName) == this) WindowRegistry::unregisterWindow(kImportAssetName);
}

bool openImportAssetWindow(const std::vector<std::string>& p_paths) {
  Editor* editor = Editor::Main;
  if (!editor) return false;
  if (std::none_of(p_paths.begin(), p_paths.end(), [](const std::string& p_path) { return isImportableAssetFile(p_path); }))
    return false;
  // A second drop replaces the open window, and edits made there are dropped with it. Nothing is
  // closed when no path is importable, since that test comes first.
  if (editor->findWindow(kImportAssetName)) editor->destroyWindow(kImportAssetName);
  Library* library = editorLibrary();
  SmartReference<ImportAssetWindow> window(new ImportAssetWindow(p_paths, library ? library->root() : nullptr));
  editor->registerWindow(kImportAssetName, SmartReference<Window>(window.get()));
  editor->showWindow(kImportAssetName);
  return true;
}

}  // namespace orvo
