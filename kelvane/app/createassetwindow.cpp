#include "app/createassetwindow.h"

#include "app/editor.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"

namespace orvo {

namespace {

constexpr const char* kCreateAssetName = "createasset";

void endCreateAssetRow(AutoWindow& r_window) { r_window.add(SmartReference<Control>()); }

}  // namespace

CreateAssetWindow::CreateAssetWindow(const std::vector<std::string>& p_choices, SmartReference<AutoWindow> p_panel)
    : AutoWindow("Asset Properties") {
  setMinWidth(300.0f);
  setMinHeight(220.0f);
  setPreferredWidth(300.0f);
  setPreferredHeight(220.0f);
  clearDockingFlags();
  hideOnClose = false;

  addNew<Text>("Name: ");
  endCreateAssetRow(*this);
  m_nameBox = addNew<TextBox>();
  m_nameBox->setFixedWidth(280.0f);
  m_nameBox->bindString(&m_details.name);
  endCreateAssetRow(*this);
  m_errorText = addNew<Text>("ERROR");
  m_errorText->setHidden(true);
  endCreateAssetRow(*this);
  if (!p_choices.empty()) {
    m_categories = p_choices;
    addNew<Text>("Category: ");
    endCreateAssetRow(*this);
    m_categoryList = addNew<ListBox>();
    m_categoryList->setStretch(true, false);
    for (const std::string& choice : p_choices) m_categoryList->addLabel(choice.c_str());
    m_categoryList->onChange = [this](Control*) {
      const int index = m_categoryList->selectedIndex();
      m_details.subfolder = index >= 0 && size_t(index) < m_categories.size() ? m_categories[size_t(index)] : "";
    };
    m_categoryList->selectIndex(0, true);
    m_details.subfolder = m_categories.front();
    endCreateAssetRow(*this);
  }
  addNew<Text>("Author: ");
  endCreateAssetRow(*this);
  m_authorBox = addNew<TextBox>();
  m_authorBox->setStretch(true, false);
  m_authorBox->bindString(&m_details.author);
  endCreateAssetRow(*this);
  addNew<Text>("Tags (comma separated):");
  endCreateAssetRow(*this);
  m_tagsBox = addNew<TextBox>();
  m_tagsBox->setStretch(true, false);
  m_tagsBox->bindString(&m_details.tags);
  endCreateAssetRow(*this);
  if (p_panel) {
    p_panel->setQuad(GUIQuad::rect(0.0f, 0.0f, 280.0f, 0.0f));
    p_panel->setSpacing(0.0f, 0.0f, 4.0f, 4.0f);
    p_panel->setDrawFrame(false);
    p_panel->layout();
    add(SmartReference<Control>(p_panel.get()));
    endCreateAssetRow(*this);
  }
  endCreateAssetRow(*this);
  addStretchSpace();
  Button* cancelButton = addNew<Button>("Cancel");
  cancelButton->clickCallback = [this](Button*) { cancel(); };
  Button* saveButton = addNew<Button>("Save");
  saveButton->clickCallback = [this](Button*) { save(); };
  // Return in any of the fields saves, as the Save button's shortcut does.
  for (TextBox* box : {m_nameBox, m_authorBox, m_tagsBox}) box->onEnter = [this](Control*) { save(); };
  layout();
  // A settings panel makes the form taller than its default: that height is the one the frame
  // opens at, or the panel and the buttons would lie below its edge.
  sizeToContent(true, bool(p_panel));
}

CreateAssetWindow::~CreateAssetWindow() = default;

void CreateAssetWindow::setName(const std::string& p_name) {
  m_details.name = p_name;
  if (m_nameBox) m_nameBox->refreshFromValue();
}

void CreateAssetWindow::selectCategory(const std::string& p_subfolder) {
  if (m_categoryList) m_categoryList->selectName(p_subfolder.c_str(), true);
}

std::string CreateAssetWindow::errorText() const {
  return m_errorText && !m_errorText->isHidden() ? std::string(m_errorText->getText()) : std::string();
}

void CreateAssetWindow::showError(const char* p_text) {
  m_errorText->setText(p_text);
  m_errorText->setHidden(false);
  layout();
  sizeToContent(false, false);
}

void CreateAssetWindow::save() {
  if (m_details.name.empty()) {
    showError("ERROR: Enter an asset name!");
    return;
  }
  // The name becomes a folder of the user library: it must be one file name.
  if (!isSafeLibraryName(m_details.name)) {
    showError("ERROR: Asset name is not a file name!");
    return;
  }
  if (!m_saveCallback) return;
  SmartReference<Control> keep(this);
  const Library::Result result = m_saveCallback(m_details);
  if (result == Library::kResultFailed) showError("INTERNAL ERROR: Invalid arguments");
}

void CreateAssetWindow::cancel() {
  UIFrame* frame = UIFrame::findFrameOfWindow(kCreateAssetName);
  if (!frame) return;
  UIFrame::scheduleDestroy(frame);
  WindowRegistry::unregisterWindow(kCreateAssetName);
}

void CreateAssetWindow::handleShortcut(const Input& p_input) {
  if (p_input.isKeyComboPressed(Input::KEY_RETURN, 0)) save();
}

void CreateAssetWindow::onDetach() {
  if (WindowRegistry::findWindow(kCreateAssetName) == this) WindowRegistry::unregisterWindow(kCreateAssetName);
}

CreateAssetWindow* findCreateAssetWindow() {
  Window* window = WindowRegistry::findWindow(kCreateAssetName);
  return window && window->typeCode() == CreateAssetWindow::kTypeCode ? static_cast<CreateAssetWindow*>(window) : nullptr;
}

}  // namespace orvo
