#include "gui/windowregistry.h"

#include <vector>

#include "gui/uiframe.h"
#include "gui/window.h"

namespace orvo {

namespace {

std::map<std::string, SmartReference<Window>>& registry() {
  static std::map<std::string, SmartReference<Window>> s_windows;
  return s_windows;
}

}  // namespace

void WindowRegistry::registerWindow(const std::string& p_name, SmartReference<Window> p_window) {
  if (!p_window) return;
  registry()[p_name] = std::move(p_window);
}

Window* WindowRegistry::findWindow(const char* p_name) {
  if (!p_name) return nullptr;
  auto it = registry().find(p_name);
  return it == registry().end() ? nullptr : it->second.get();
}

const std::map<std::string, SmartReference<Window>>& WindowRegistry::windows() { return registry(); }

void WindowRegistry::unregisterWindow(const std::string& p_name) {
  auto it = registry().find(p_name);
  if (it == registry().end()) return;
  // The entry leaves the map before its window can go: a window's destructor may look names up.
  SmartReference<Window> window = std::move(it->second);
  registry().erase(it);
}

void WindowRegistry::clearWindows() {
  // The map is emptied before its windows go: a window's destructor may unregister names.
  std::vector<SmartReference<Window>> windows;
  for (auto& entry : registry()) windows.push_back(std::move(entry.second));
  registry().clear();
  windows.clear();
}

void WindowRegistry::showWindowByName(const char* p_name) {
  Window* window = findWindow(p_name);
  if (window) UIFrame::showWindow(SmartReference<Window>(window));
}

void WindowRegistry::toggleWindow(const char* p_name) {
  Window* window = findWindow(p_name);
  if (window) UIFrame::toggleWindow(SmartReference<Window>(window));
}

}  // namespace orvo
