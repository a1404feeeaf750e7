// kvtool gui run: the texture-project resize dialog.
//   resizedialog P   the dialog for texture-project object P's project, made, registered as
//                    "projectResize" and shown (its action resizes the project)
//   print resize     resize={"shown", "width", "height", "lock", "ratio"}
// Controls: resize.width, resize.height, resize.lock, resize.ok, resize.cancel.
#include <string>

#include "gui/button.h"
#include "gui/sizeeditor.h"
#include "gui/spinner.h"
#include "gui/textbox.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layers/layerproject.h"
#include "layers/paintersceneobject.h"
#include "layerui/projectresizedialog.h"
#include "scene/scene.h"

namespace kvtool {

namespace {

// Looks the dialog up by its registered name on each call, so no pointer is kept between commands.
// The result is null when nothing is registered under that name or the window has another type; a
// non-null result may still be closed, which callers test separately.
orvo::ProjectResizeDialog* openDialog() {
  return dynamic_cast<orvo::ProjectResizeDialog*>(orvo::WindowRegistry::findWindow("projectResize"));
}

// Called right after opening and again as a pass hook, so the names follow the dialog when it
// closes or is replaced.
void nameResizeControls(RunState& r_state) {
  static const char* const kNames[] = {"resize.width", "resize.height", "resize.lock", "resize.ok", "resize.cancel"};
  orvo::ProjectResizeDialog* dialog = openDialog();
  // Erasing the names drops the references held in the control table, so a script cannot reach the
  // controls of a closed dialog.
  if (!dialog || dialog->closed) {
    for (const char* name : kNames) r_state.controls.erase(name);
    return;
  }
  auto name = [&](const char* p_name, orvo::Control* p_control) {
    if (p_control) r_state.controls[p_name] = orvo::SmartReference<orvo::Control>(p_control);
  };
  name("resize.width", dialog->sizeEditor->widthBox.get());
  name("resize.height", dialog->sizeEditor->heightBox.get());
  name("resize.lock", dialog->sizeEditor->lockButton.get());
  name("resize.ok", dialog->resizeButton);
  name("resize.cancel", dialog->cancelButton);
}

std::string runResizeDialog(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "resizedialog OBJECT";
  orvo::SceneObject* object = runScene(r_state).findObjectByName(p_t[1]);
  // The cast of a null pointer gives null, so an unknown name and an object of another type end in
  // the same message.
  auto* painter = dynamic_cast<orvo::PainterSceneObject*>(object);
  if (!painter) return "no texture-project object " + p_t[1];
  if (!painter->project()) return "texture-project object " + p_t[1] + " has no project";
  if (!orvo::openProjectResizeDialog(painter->project())) return "cannot open the resize dialog";
  // Names the controls at once instead of leaving it to the pass hook.
  nameResizeControls(r_state);
  return "";
}

std::string printResize(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print resize";
  orvo::ProjectResizeDialog* dialog = openDialog();
  // An open dialog without a frame prints shown false but keeps its numbers; the nulls below are
  // for an absent or closed one.
  const bool shown = dialog && !dialog->closed && orvo::UIFrame::findFrameOfWindow("projectResize");
  if (!dialog || dialog->closed) {
    r_state.print("resize={\"shown\": false, \"width\": null, \"height\": null, \"lock\": null, \"ratio\": null}");
    return "";
  }
  // The sizes are the dialog's own newWidth and newHeight, not the project's.
  r_state.print("resize={\"shown\": " + runBool(shown) + ", \"width\": " + std::to_string(dialog->newWidth) +
                ", \"height\": " + std::to_string(dialog->newHeight) + ", \"lock\": " +
                runBool(dialog->sizeEditor->isLocked()) + ", \"ratio\": " + runNum(dialog->sizeEditor->getAspect()) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("resizedialog", runResizeDialog);
KVTOOL_GUI_RUN_PRINT("resize", printResize);
KVTOOL_GUI_RUN_PASS_HOOK(nameResizeControls);

}  // namespace kvtool
