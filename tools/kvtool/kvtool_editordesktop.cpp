#include "kvtool_editordesktop.h"

#include "app/editor.h"
#include "core/eventqueue.h"
#include "gui/desktop.h"
#include "gui/framegui.h"
#include "gui/guidraw.h"
#include "gui/uiframe.h"

namespace kvtool {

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
