/*
 * Brings up the GUI with an editor on a given desktop and takes it down again. The two functions
 * bracket one session and share process-wide GUI state, so calls must be paired.
 */
#include "kvtool_editordesktop.h"

#include <string>

#include "app/editor.h"
#include "core/eventqueue.h"
#include "core/knownfolders.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"

namespace kvtool {

orvo::Editor* openEditorOnDesktop(orvo::Desktop& r_desktop) {
  const std::string user = orvo::userDataFolder();
  if (!user.empty()) orvo::makeDataFolder(user, 0700);
  orvo::setDesktop(&r_desktop);
  // A false initGUI is accepted if the drawer is already initialised.
  if (!orvo::initGUI(1.0f) && !orvo::GUIDraw::isInitialized()) return nullptr;
  auto* editor = new orvo::Editor();
  editor->createWindows(2);
  return editor;
}

void closeEditorOnDesktop(orvo::Editor* p_editor) {
  if (p_editor) {
    orvo::discardEvents();
    delete p_editor;
  }
  orvo::resetGUIRouting();
  orvo::UIFrame::destroyAllFrames();
  orvo::setDesktop(nullptr);
  orvo::GUIDraw::shutdown();
}

}  // namespace kvtool
