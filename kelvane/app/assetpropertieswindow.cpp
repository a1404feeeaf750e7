/*
 * Builds a form bound to five strings of the window and keeps it in step with one library asset.
 * setAsset fills those strings from the asset, then has the boxes read them again, and saveChanges
 * carries them back to the asset. Between those calls animateSelf picks up the finished preview
 * and derives the visible buttons anew from the asset's flags. The library can be read again while
 * the window is open, so the button state and the save, download and load actions go through
 * followRereadLibrary, which may swap the held node for its counterpart in the current tree.
 */
#include "app/assetpropertieswindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/editor.h"
#include "app/libraryassetkinds.h"
#include "app/libraryload.h"
#include "core/jobqueue.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/progressbar.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "library/librarynode.h"
#include "resource/resource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// updateButtons also compares the shown text with this one, so that it removes this message and
// leaves others standing.
constexpr const char* kAssetGone = "ERROR: The asset is no longer in the library!";

void endRow(AutoWindow& r_form) { r_form.add(SmartReference<Control>()); }

// The box keeps the pointer and reads and writes through it, so the string must live as long as
// the box; the callers pass members of the window. After code changes such a string,
// refreshFromValue brings the box up to date.
TextBox* addBoundBox(AutoWindow& r_form, std::string* p_text) {
  TextBox* box = r_form.addNew<TextBox>();
  box->setStretch(true, false);
  box->bindStringLambda([p_text]() { return *p_text; }, [p_text](std::string p_value) { *p_text = std::move(p_value); });
  return box;
}

// Kinds 1 to 8 index the table directly, with slot 0 unused: 4 gives "Texture", while 0 or 9 gives
// null, which the caller has to test for.
const char* typeName(int32_t p_kind) {
  static const char* const kNames[9] = {nullptr,   "Scene",      "Material", "Sky",   "Texture",
                                        "Smart Material", "Smart Mask", "Brush",    "Object"};
  return p_kind >= 1 && p_kind <= 8 ? kNames[p_kind] : nullptr;
}

// Textures, smart materials and smart masks are not loaded from here.
bool loadableHere(int32_t p_kind) { return p_kind != kAssetTexture && p_kind != kAssetSmartMaterial && p_kind != kAssetSmartMask; }

bool readable(const std::string& p_path) {
  FILE* file = std::fopen(p_path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

}  // namespace

AssetPropertiesWindow::AssetPropertiesWindow() : Window("Asset Properties") {
  setMinWidth(740.0f);
  setMinHeight(374.0f);
  setPreferredWidth(740.0f);
  setPreferredHeight(374.0f);
  movable = false;
  dockable = false;
  hideOnClose = false;
  blankImage = loadControlImageSRGB("assetpropertiesblank.tga");

  SmartReference<ImageBox> image(new ImageBox());
  image->setQuad(GUIQuad::rect(2.0f, 2.0f, 370.0f, 370.0f));
  if (blankImage) image->setTexture(SmartReference<TextureResource>(blankImage));
  preview = image.get();
  addChild(SmartReference<Control>(image.get()));

  SmartReference<AutoWindow> column(new AutoWindow());
  // The picture spans 2 to 370 and the column 374 to 738, which leaves a gap of 4 between them and
  // a margin of 2 inside the 740 by 374 window.
  column->setQuad(GUIQuad::rect(374.0f, 2.0f, 738.0f, 370.0f));
  column->setSpacing(0.0f, column->marginY, 4.0f, 4.0f);
  column->setDrawFrame(false);
  form = column.get();
  addChild(SmartReference<Control>(column.get()));

  form->addNew<Text>("Name: ");
  endRow(*form);
  nameBox = addBoundBox(*form, &nameText);
  // Typing a name takes away the message of a refused save. errorText is made further down in this
  // constructor, hence the null test.
  nameBox->onEdit = [this](Control*) {
    if (errorText) errorText->setText("");
  };
  endRow(*form);
  form->addNew<Text>("Type: ");
  endRow(*form);
  typeBox = addBoundBox(*form, &typeText);
  typeBox->setEnabled(false);
  endRow(*form);
  form->addNew<Text>("Category: ");
  endRow(*form);
  categoryList = form->addNew<ListBox>();
  categoryList->setStretch(true, false);
  // The index can be used on m_categories because refreshCategories fills the list from that
  // vector in the same order. No selection gives an empty text, which saveChanges takes as no
  // change of folder.
  categoryList->onChange = [this](Control*) {
    const int index = categoryList->selectedIndex();
    categoryText = index >= 0 && size_t(index) < m_categories.size() ? m_categories[size_t(index)] : std::string();
  };
  endRow(*form);
  form->addNew<Text>("Author: ");
  endRow(*form);
  authorBox = addBoundBox(*form, &authorText);
  endRow(*form);
  tagsCaption = form->addNew<Text>("Tags (comma separated):");
  endRow(*form);
  tagsBox = addBoundBox(*form, &tagsText);
  endRow(*form);
  endRow(*form);
  errorText = form->addNew<Text>("");
  errorText->getTextStyle().setColor(0.9f, 0.2f, 0.2f, 1.0f);
  form->addRowBreaks(26);
  form->layout();

  downloadButton = form->addNew<Button>("Download");
  downloadButton->setTooltip("library_properties_download", false);
  downloadButton->clickCallback = [this](Button*) { download(); };
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  // The progress bar gets the measured size of the Download button, since the two take turns:
  // updateButtons hides the button when it shows the bar.
  downloadButton->getLayoutSize(w, h, sx, sy);
  SmartReference<ProgressBar> bar(new ProgressBar());
  form->add(SmartReference<Control>(bar.get()));
  progressBar = bar.get();
  progressBar->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  progressBar->setHidden(true);
  saveButton = form->addNew<Button>("Save Changes");
  saveButton->setTooltip("library_properties_save", false);
  saveButton->clickCallback = [this](Button*) { saveChanges(); };
  loadButton = form->addNew<Button>("Load in Scene");
  loadButton->setTooltip("library_properties_load", false);
  loadButton->clickCallback = [this](Button*) { loadInScene(); };
  form->layout();
}

AssetPropertiesWindow::~AssetPropertiesWindow() {
  // Blocks until a preview still loading is finished, so that a job held by the window is not left
  // running when the window goes.
  if (previewJob) previewJob->wait();
}

// The order matters. m_gone is reset first, so that an asset already missing counts as a change in
// updateButtons and gets its message; m_assetFolder must be set before that call because
// followRereadLibrary searches by it; the strings must all be filled before the boxes are
// refreshed at the end.
void AssetPropertiesWindow::setAsset(Library::Node* p_node) {
  node = SmartReference<Library::Node>(p_node);
  m_gone = false;
  clearPreview();
  m_assetFolder.clear();
  if (!node) return;
  m_assetFolder = Library::nodeFolder(node.get());
  setEditable(node->isUser != 0);
  updateButtons();
  nameText = node->name;
  if (const char* type = typeName(node->kind)) typeText = type;
  authorText = node->author;
  tagsCaption->setText(node->isUser ? "Tags (comma separated):" : "Tags:");
  refreshCategories();
  refreshTagsText();
  if (!loadPreview()) {
    if (Library* library = editorLibrary()) {
      // The callback holds a counted reference, so the window object stays alive until the job
      // reports back, even if it was closed meanwhile. It works on the asset shown at that time,
      // not on the one the job was queued for.
      SmartReference<AssetPropertiesWindow> self(this);
      library->queueAssetJob(node.get(), kLibraryLargePreview, [self](Library::Node*, bool) {
        if (self->node) self->loadPreview();
      });
    }
  }
  bindProgress();
  for (TextBox* box : {nameBox, typeBox, authorBox, tagsBox}) box->refreshFromValue();
  form->layout();
}

// Without a library or an asset the bar gets an empty transfer. animateSelf calls this again as
// long as the bar has none and an asset is set.
void AssetPropertiesWindow::bindProgress() {
  Library* library = editorLibrary();
  progressBar->setTransfer(library && node ? library->downloadRecord(node.get()) : SmartReference<LibraryDownload>());
}

// Hides all four controls, then reveals what the state allows. A user's material gets Save Changes
// and Load in Scene, a user's texture just Save Changes. A library asset not installed gets
// Download, or the bar alone once it is queued.
void AssetPropertiesWindow::updateButtons() {
  for (Control* c : {static_cast<Control*>(saveButton), static_cast<Control*>(loadButton),
                     static_cast<Control*>(downloadButton), static_cast<Control*>(progressBar)})
    c->setHidden(true);
  downloadButton->setEnabled(true);
  if (!node) {
    form->layout();
    return;
  }
  // Deleted (here, in another library window, or by a reset) while shown: nothing can be saved,
  // loaded or downloaded any more, and the window says so instead of offering buttons that do
  // nothing.
  Library* library = editorLibrary();
  // This call may replace node, so the flags tested below belong to the asset in the current tree.
  const bool gone = !library || !followRereadLibrary(*library);
  // Acts on a change only, because animateSelf comes here repeatedly: setting the text on each
  // pass would wipe the message of a failed save before it could be read.
  if (gone != m_gone) {
    m_gone = gone;
    setEditable(!gone && node->isUser);
    if (gone)
      showError(kAssetGone);
    else if (errorMessage() == kAssetGone)
      showError("");
  }
  if (gone) {
    form->layout();
    return;
  }
  if (node->isUser) {
    saveButton->setHidden(false);
    if (loadableHere(node->kind)) loadButton->setHidden(false);
  } else {
    if (!node->installed) downloadButton->setHidden(false);
    else if (loadableHere(node->kind)) loadButton->setHidden(false);
    if (node->queued) {
      downloadButton->setHidden(true);
      downloadButton->setEnabled(false);
      progressBar->setHidden(false);
    }
  }
  form->layout();
}

// Shows the best picture at hand: the large one if loaded, otherwise the small one from the
// asset's folder until pollPreview puts the large one in. The small one does not count for the
// result, so false tells setAsset that the large preview has to be fetched.
bool AssetPropertiesWindow::loadPreview() {
  if (!node) return false;
  if (!node->previewLarge.empty()) {
    SmartReference<TextureLoadJob> job = Library::loadLargePreview(node.get());
    // A different job still held is waited for before its reference is replaced.
    if (previewJob && previewJob.get() != job.get()) previewJob->wait();
    previewJob = job;
  }
  if (previewTexture) {
    preview->setTexture(SmartReference<TextureResource>(previewTexture));
  } else {
    const std::string small = Library::nodeFolder(node.get()) + "/" + node->previewSmall;
    if (!node->previewSmall.empty() && readable(small)) {
      SmartReference<TextureResource> image = loadControlImageSRGB(small.c_str());
      if (image) preview->setTexture(std::move(image));
    }
  }
  return bool(previewTexture) || bool(previewJob);
}

void AssetPropertiesWindow::pollPreview() {
  if (!previewJob || !previewJob->isDone()) return;
  previewTexture = resolvePendingTexture(previewJob);
  if (previewTexture) preview->setTexture(SmartReference<TextureResource>(previewTexture));
  // The job is dropped even when it gave no texture, so a failed load keeps the present picture
  // and is not resolved again on the next pass.
  previewJob = SmartReference<TextureLoadJob>();
}

void AssetPropertiesWindow::clearPreview() {
  // The blank goes in first so that the image box lets go of the old preview. With that reference
  // still counted, the total would be 3 and the test below would not release the texture.
  if (blankImage) preview->setTexture(SmartReference<TextureResource>(blankImage));
  if (previewJob) {
    previewJob->wait();
    previewJob = SmartReference<TextureLoadJob>();
  }
  // The window's reference and the cache's: nobody else shows it.
  if (previewTexture && previewTexture->refCount() <= 2) releaseResource(previewTexture.get());
  previewTexture = SmartReference<TextureResource>();
}

// The type box is left out on purpose of this list: it is disabled at construction and stays so
// for user assets too.
void AssetPropertiesWindow::setEditable(bool p_editable) {
  m_editable = p_editable;
  for (Control* c : {static_cast<Control*>(nameBox), static_cast<Control*>(categoryList),
                     static_cast<Control*>(authorBox), static_cast<Control*>(tagsBox)})
    c->setEnabled(p_editable);
}

void AssetPropertiesWindow::refreshCategories() {
  categoryList->clear();
  m_categories.clear();
  if (!node) return;
  listSubfolders(node->kind, m_categories);
  for (const std::string& label : m_categories) categoryList->addLabel(label.c_str());
  // An asset directly in its category folder selects no sub-folder: choosing the first one
  // would move the asset there on the next save of its tags.
  const std::string current = subfolderPathOf(node.get());
  // Clears the choice left from the previous asset; otherwise the next save could move this one
  // into that folder.
  categoryText.clear();
  if (!current.empty()) categoryList->selectName(current.c_str(), true);
  else categoryList->clearSelection();
}

void AssetPropertiesWindow::refreshTagsText() {
  tagsText.clear();
  if (!node) return;
  // Tags "wood" and "old" give "wood, old". parseTags trims the space after the comma, so the text
  // reads back as the same two tags.
  for (const std::string& tag : node->tags) tagsText += (tagsText.empty() ? "" : ", ") + tag;
}

void AssetPropertiesWindow::showError(const char* p_text) {
  errorText->setText(p_text);
  form->layout();
}

void AssetPropertiesWindow::saveChanges() {
  if (!node || !node->isUser) return;
  if (nameText.empty()) {
    showError("ERROR: Enter an asset name!");
    return;
  }
  Library* library = editorLibrary();
  if (!library || !followRereadLibrary(*library)) {
    showError(kAssetGone);
    return;
  }
  // writeNodeInfo takes the node itself, so the new values have to be in it before the call. These
  // copies undo that when the write fails.
  const std::string author = node->author;
  const std::vector<std::string> tags = node->tags;
  node->author = authorText;
  parseTags(tagsText, node->tags);
  if (!library->writeNodeInfo(node.get())) {
    // Nothing was saved (the asset's folder went or cannot be written): the asset keeps what
    // its description holds, and the name and folder are not changed either.
    node->author = author;
    node->tags = tags;
    showError("ERROR: Asset could not be saved!");
    return;
  }
  const std::string current = subfolderPathOf(node.get());
  // An empty category means no move on its account: with the name unchanged and nothing selected,
  // the asset stays where it is.
  if (nameText != node->name || (!categoryText.empty() && categoryText != current)) {
    // Holds the window while the move and the refresh of the library windows run.
    SmartReference<AssetPropertiesWindow> keep(this);
    if (Library::Node* moved = library->moveUserAsset(node.get(), nameText, categoryText)) {
      setAsset(moved);
      refreshLibraryWindows();
    } else {
      showError("ERROR: Asset name already exists in selected category!");
    }
  }
  // Shows the tags as they were stored, so "Old, old ,Wood" turns into "old, wood" in the box.
  refreshTagsText();
  tagsBox->refreshFromValue();
}

void AssetPropertiesWindow::parseTags(const std::string& p_text, std::vector<std::string>& r_tags) {
  r_tags.clear();
  size_t start = 0;
  // The bound includes the size itself, so empty text or a trailing comma yields one last empty
  // token, which is dropped below. For " Oak,,oak , Red" the tokens are "oak", an empty one, a
  // repeated "oak" and "red", leaving "oak" and "red".
  while (start <= p_text.size()) {
    const size_t comma = p_text.find(',', start);
    const size_t end = comma == std::string::npos ? p_text.size() : comma;
    size_t first = start, last = end;
    while (first < last && p_text[first] == ' ') ++first;
    while (last > first && p_text[last - 1] == ' ') --last;
    std::string token = p_text.substr(first, last - first);
    // Just A to Z are lowered, so the bytes of accented letters in UTF-8 pass through unchanged.
    for (char& c : token)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (!token.empty() && std::find(r_tags.begin(), r_tags.end(), token) == r_tags.end()) r_tags.push_back(token);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

bool AssetPropertiesWindow::followRereadLibrary(Library& r_library) {
  if (!node) return false;
  // A node that still has a parent is taken as part of the current tree, which spares the search.
  if (node->parent) return true;
  // The library was read again since the asset was shown (its folders were applied anew): the
  // window acts on the same asset in the tree as it is now.
  Library::Node* current = m_assetFolder.empty() ? nullptr : r_library.findAsset(m_assetFolder);
  // The folder alone is not enough: another asset may have taken its place there, so ownership and
  // kind must match too. On failure node is left as it was.
  if (!current || current->isFolder() || current->isUser != node->isUser || current->kind != node->kind ||
      Library::nodeFolder(current) != m_assetFolder)
    return false;
  // The text boxes are not refilled, so edits the user has not saved yet survive the swap.
  node = SmartReference<Library::Node>(current);
  return true;
}
void AssetPropertiesWindow::download() {
  Library* library = editorLibrary();
  if (!library || !followRereadLibrary(*library)) return;
  if (node->installed || node->queued) return;
  library->queueAssetJob(node.get(), kLibraryPayload);
  // Switches from button to bar at once; from the next pass on, animateSelf decides whether the
  // bar stays.
  downloadButton->setHidden(true);
  progressBar->setHidden(false);
  bindProgress();
  form->layout();
}

void AssetPropertiesWindow::loadInScene() {
  Library* library = editorLibrary();
  if (library && !followRereadLibrary(*library)) return;
  // The installed flag is read after the call above, since node may have been replaced there.
  if (node && node->installed) loadLibraryEntry(node.get());
}

void AssetPropertiesWindow::animateSelf() {
  pollPreview();
  if (node) {
    if (!progressBar->transfer) bindProgress();
    // A download started here shows its bar while the library runs a job for this asset (one
    // queued for the same folder in an earlier tree counts); once none runs and the asset is not
    // installed, the download failed and the Download button comes back.
    Library* library = editorLibrary();
    // While the library runs the job but the node's own queued flag is not set, updateButtons
    // would hide the bar and offer Download again, so it is skipped. Once the flag is set,
    // updateButtons shows the bar itself.
    const bool started = !progressBar->isHidden() && !node->queued && !node->installed && library &&
                         library->isQueued(node.get(), kLibraryPayload);
    if (!started) updateButtons();
  }
}

void AssetPropertiesWindow::onDetach() {
  clearPreview();
  // Unregisters the name only if it still stands for this window, so that another window
  // registered under it keeps its entry.
  if (WindowRegistry::findWindow(kName) == this) WindowRegistry::unregisterWindow(kName);
}

std::string AssetPropertiesWindow::errorMessage() const { return errorText ? errorText->getText() : ""; }

std::string AssetPropertiesWindow::tagsCaptionText() const { return tagsCaption ? tagsCaption->getText() : ""; }

std::vector<std::string> AssetPropertiesWindow::shownButtons() const {
  std::vector<std::string> labels;
  for (Button* b : {downloadButton, saveButton, loadButton})
    if (b && !b->isHidden()) labels.push_back(b->getText());
  return labels;
}

bool AssetPropertiesWindow::progressShown() const { return progressBar && !progressBar->isHidden(); }

AssetPropertiesWindow* findAssetPropertiesWindow() {
  Window* window = WindowRegistry::findWindow(AssetPropertiesWindow::kName);
  // The type code is checked before the cast, so a window of another type under this name counts
  // as none.
  return window && window->typeCode() == AssetPropertiesWindow::kTypeCode ? static_cast<AssetPropertiesWindow*>(window)
                                                                          : nullptr;
}

// Returns null when there is no window yet and no editor to register one with. The asset is set
// last, after the window has been shown, and the same path serves a new, a hidden and a visible
// window. The returned pointer carries no ownership.
AssetPropertiesWindow* showAssetProperties(Library::Node* p_node) {
  AssetPropertiesWindow* window = findAssetPropertiesWindow();
  if (!window) {
    Editor* editor = Editor::Main;
    if (!editor) return nullptr;
    SmartReference<AssetPropertiesWindow> made(new AssetPropertiesWindow());
    editor->registerWindow(AssetPropertiesWindow::kName, SmartReference<Window>(made.get()));
    UIFrame::showWindow(SmartReference<Window>(made.get()));
    window = made.get();
  } else if (!UIFrame::isWindowVisible(AssetPropertiesWindow::kName)) {
    UIFrame::showWindow(SmartReference<Window>(window));
  }
  window->setAsset(p_node);
  return window;
}

}  // namespace orvo
