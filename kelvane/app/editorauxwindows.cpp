// The editor's auxiliary windows: the classes behind the fixed names "preferences",
// "performance", "console" and "resourcelocator", and the about command.
#include <cstring>

#include "app/aboutwindow.h"
#include "app/auxiliarywindows.h"
#include "app/consolewindow.h"
#include "app/editor.h"
#include "app/perfwindow.h"
#include "app/preferenceswindow.h"
#include "app/resourcelocatorwindow.h"
#include "core/preferences.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "gui/windowstack.h"

namespace orvo {

SmartReference<Window> makeAuxiliaryWindow(const char* p_name) {
  if (std::strcmp(p_name, "performance") == 0) return SmartReference<Window>(new PerfWindow());
  if (std::strcmp(p_name, "preferences") == 0) return SmartReference<Window>(new PreferencesWindow(preferences()));
  if (std::strcmp(p_name, "console") == 0) return SmartReference<Window>(new ConsoleWindow());
  if (std::strcmp(p_name, "resourcelocator") == 0) return SmartReference<Window>(new ResourceLocatorWindow());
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

}  // namespace orvo
