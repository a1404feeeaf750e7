#include "layerui/projectresizedialog.h"

#include <algorithm>

#include "core/actionnames.h"
#include "core/cursor.h"
#include "core/log.h"
#include "cpr/render.h"
#include "gui/button.h"
#include "gui/editorservices.h"
#include "gui/input.h"
#include "gui/sizeeditor.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "layers/layerproject.h"

namespace orvo {

namespace {
constexpr const char* kWindowName = "projectResize";
constexpr const char* kClosedName = "projectResize.closed";
// The busy cursor shown while the project's buffers are rebuilt.
constexpr int kBusyCursor = 9;
}  // namespace

ProjectResizeDialog::ProjectResizeDialog(LayerProject* p_project)
    : AutoWindow("Resize Texture Project"), project(p_project) {
  setMinWidth(150);
  setMinHeight(80);
  setPreferredWidth(150);
  setPreferredHeight(80);
  clearDockingFlags();
  if (project) {
    newWidth = uint32_t(std::max(1, project->mapOptions.projectWidth));
    newHeight = uint32_t(std::max(1, project->mapOptions.projectHeight));
  }
  lastWidth = newWidth;
  lastHeight = newHeight;
  addNew<Text>("Enter New Project Size");
  addRowBreaks(1);
  SmartReference<SizeEditor> editor(new SizeEditor());
  add(SmartReference<Control>(editor.get()));
  sizeEditor = editor.get();
  sizeEditor->bind(&newWidth, &newHeight);
  sizeEditor->setMaxSize(int32_t(kLargestSide), int32_t(kLargestSide));
  sizeEditor->setLocked(true);
  sizeEditor->sizeChangedCallback = Function<void()>([this]() { clampTypedSide(); });
  // Enter in a size box commits the number and resizes, Escape there closes, as they do
  // anywhere in the dialog.
  sizeEditor->commitCallback = Function<void()>([this]() { resize(); });
  for (TextBox* box : {sizeEditor->widthBox.get(), sizeEditor->heightBox.get()})
    box->onCancel = [this](Control*) { requestClose(); };
  addRowBreaks(1);
  cancelButton = addNew<Button>("Cancel");
  cancelButton->clickCallback = [this](Button*) { requestClose(); };
  addStretchSpace();
  resizeButton = addNew<Button>("Resize");
  resizeButton->setUndoLabel("Adjust Project Resolution");
  resizeButton->clickCallback = [this](Button*) { resize(); };
  layout();
}

ProjectResizeDialog::~ProjectResizeDialog() {
  if (sizeEditor) sizeEditor->sizeChangedCallback = nullptr;
  if (sizeEditor) {
    sizeEditor->commitCallback = nullptr;
    sizeEditor->widthBox->onCancel = nullptr;
    sizeEditor->heightBox->onCancel = nullptr;
  }
  if (cancelButton) cancelButton->clickCallback = nullptr;
  if (resizeButton) resizeButton->clickCallback = nullptr;
}

void ProjectResizeDialog::clampTypedSide() {
  // A side typed as 0 (the box takes any number) would leave the project without pixels: the
  // last size stays.
  if (newWidth < 1 || newHeight < 1) {
    newWidth = lastWidth;
    newHeight = lastHeight;
    sizeEditor->widthBox->refreshFromValue();
    sizeEditor->heightBox->refreshFromValue();
    return;
  }
  if (float(newWidth) > sizeEditor->getMaxWidth())
    sizeEditor->setWidth(sizeEditor->getMaxWidth(), true);
  else if (float(newHeight) > sizeEditor->getMaxHeight())
    sizeEditor->setHeight(sizeEditor->getMaxHeight(), true);
  lastWidth = newWidth;
  lastHeight = newHeight;
}

bool ProjectResizeDialog::projectGone() const { return !project || project->refCount() <= 1; }

void ProjectResizeDialog::resize() {
  if (closed) return;
  if (projectGone()) {
    logWarning("Resize Texture Project: the project was deleted while the dialog was open; nothing resized");
    requestClose();
    return;
  }
  {
    CursorScope busy(kBusyCursor);
    if (resizeCallback) resizeCallback();
    processLayerProjectUpdates();
    commitHistory(false, false);
    cpr::Render::flush();
  }
  requestClose();
}

void ProjectResizeDialog::requestClose() {
  if (closed) return;
  closed = true;
  // Keep the dialog alive until this call returns: the registry may hold the last reference.
  SmartReference<Control> self(this);
  if (UIFrame* frame = UIFrame::findFrameOfWindow(kWindowName)) UIFrame::scheduleDestroy(frame);
  if (WindowRegistry::findWindow(kWindowName) == this) WindowRegistry::unregisterWindow(kWindowName);
  // The frame goes at the next update; a dialog opened again before that (Resize... clicked
  // while this one is open) gets a frame of its own instead of this closed one's, whose
  // buttons no longer act.
  setName(kClosedName);
}

bool ProjectResizeDialog::onKeyDown(const Input& p_input) {
  if (p_input.key(Input::KEY_ESCAPE).pressed) {
    requestClose();
    return true;
  }
  if (p_input.key(Input::KEY_RETURN).pressed) {
    resize();
    return true;
  }
  return false;
}

ProjectResizeDialog* openProjectResizeDialog(LayerProject* p_project) {
  if (!p_project) return nullptr;
  if (auto* open = dynamic_cast<ProjectResizeDialog*>(WindowRegistry::findWindow(kWindowName))) open->requestClose();
  SmartReference<ProjectResizeDialog> dialog(new ProjectResizeDialog(p_project));
  ProjectResizeDialog* made = dialog.get();
  made->resizeCallback = Function<void()>([made]() {
    if (made->projectGone()) return;
    setPendingActionNameIfNone("Adjust Texture Project Resolution");
    ProjectMapOptions options;
    options.copy(made->project->mapOptions);
    options.projectWidth = int32_t(made->newWidth);
    options.projectHeight = int32_t(made->newHeight);
    made->project->setMapOptions(options);
  });
  made->setName(kWindowName);
  WindowRegistry::registerWindow(kWindowName, SmartReference<Window>(made));
  UIFrame::showWindow(SmartReference<Window>(made));
  return made;
}

}  // namespace orvo
