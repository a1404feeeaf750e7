// The editor's auxiliary windows: the classes behind the fixed names "preferences",
// "performance", "console" and "resourcelocator", and the about command.
#include <cstring>

#include "app/aboutwindow.h"
#include "app/auxiliarywindows.h"
#include "app/consolewindow.h"
#include "app/editor.h"
#include "app/exporterwindow.h"
#include "app/perfwindow.h"
#include "app/preferenceswindow.h"
#include "app/resourcelocatorwindow.h"
#include "core/preferences.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/missingfiles.h"
#include "core/path.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "gui/windowstack.h"
#include "scene/history.h"

namespace orvo {

SmartReference<Window> makeAuxiliaryWindow(const char* p_name) {
  if (std::strcmp(p_name, "performance") == 0) return SmartReference<Window>(new PerfWindow());
  if (std::strcmp(p_name, "preferences") == 0) return SmartReference<Window>(new PreferencesWindow(preferences()));
  if (std::strcmp(p_name, "console") == 0) return SmartReference<Window>(new ConsoleWindow());
  if (std::strcmp(p_name, "resourcelocator") == 0) return SmartReference<Window>(new ResourceLocatorWindow());
  if (std::strcmp(p_name, "exporterwindow") == 0) return SmartReference<Window>(new ExporterWindow());
  return SmartReference<Window>();
}

void registerAuxiliaryWindow(const std::string& p_name, SmartReference<Window> p_window) {
  if (!p_window) return;
  p_window->setName(p_name);
  if (!WindowRegistry::findWindow(p_name.c_str())) WindowRegistry::registerWindow(p_name, p_window);
}

void toggleAboutWindow() {
  Window* existing = WindowRegistry::findWindow("about");
  if (!existing || !dynamic_cast<AboutWindow*>(existing)) {
    // A window of another class under the name gives way to the about window.
    if (existing) WindowRegistry::unregisterWindow("about");
    registerAuxiliaryWindow("about", SmartReference<Window>(new AboutWindow()));
  }
  if (UIFrame::isWindowVisible("about")) {
    if (UIFrame* frame = UIFrame::findFrameOfWindow("about")) {
      UIFrame::scheduleDestroy(frame);
      WindowRegistry::unregisterWindow("about");
    }
    return;
  }
  SmartReference<Window> about(WindowRegistry::findWindow("about"));
  SmartReference<WindowStack> stack(new WindowStack);
  stack->addWindow(about);
  stack->setQuad(GUIQuad::rect(0.0f, 0.0f, about->getPreferredWidth(), about->getPreferredHeight()));
  UIFrame::openStackFrame(stack.get(), true, false, true, false, false);
}

void Editor::toggleAboutWindow() { orvo::toggleAboutWindow(); }

namespace {

// Every open frame's GUI root but the locator's takes input again.
void enableFramesOutsideLocator() {
  UIFrame* locatorFrame = UIFrame::findFrameOfWindow("resourcelocator");
  for (UIFrame* frame : UIFrame::getOpenFrames())
    if (frame != locatorFrame && frame->getRoot()) frame->getRoot()->setEnabled(true);
}

}  // namespace

void Editor::keepResourceLocatorShown() {
  ResourceLocatorWindow* locator = getResourceLocator();
  if (!locator || !locator->isActive() || closeResourceLocatorPending || UIFrame::isWindowVisible("resourcelocator"))
    return;
  // Shown again, its rows are built anew from the missing list, with what was found so far.
  UIFrame::showWindowModal(SmartReference<Window>(locator));
}

bool Editor::showResourceLocatorFor(const std::string& p_path, int32_t p_mode, bool p_noRecentFile,
                                    const std::string& p_keptResourceFolder) {
  ResourceLocatorWindow* locator = getResourceLocator();
  if (!locator || !m_mainFrame || isHeadlessMode()) return false;
  // The scene as read is the first undo step while the user looks for its files.
  if (history) history->clear();
  setPendingHistoryLabel("Initial State");
  recordScene();
  locator->setScene(p_path, p_mode == SCENE_OPEN_TEMPLATE);
  locator->continueAction = [this, p_path, p_mode, p_noRecentFile](std::string, bool p_loadFlag) {
    // The first read's errors were the locator's to answer; what the read with the user's
    // replacements cannot load (a file that is no image) is news and stays on show.
    clearLastLogError();
    bool resolved = false;
    for (const MissingFile& entry : missingFiles())
      if (!entry.replacement.empty() || (entry.library && entry.downloaded)) resolved = true;
    if (resolved) {
      // Read again: the file locator substitutes the resolved paths.
      loadScene(p_path, p_mode, false, false);
    } else {
      finishSceneLoad(p_path, p_loadFlag, p_noRecentFile);
    }
    clearMissingFiles();
    closeResourceLocatorPending = true;
    enableFramesOutsideLocator();
  };
  locator->cancelAction = [this, p_keptResourceFolder] {
    setResourceFolder(p_keptResourceFolder.c_str());
    newScene(false);
    clearMissingFiles();
    closeResourceLocatorPending = true;
    enableFramesOutsideLocator();
    clearLastLogError();
  };
  UIFrame::showWindowModal(SmartReference<Window>(locator));
  return true;
}

}  // namespace orvo
