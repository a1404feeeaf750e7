// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// WindowRegistry: the program's windows by name (created once, living for the run, visited in
// name order to deliver shortcuts), and showing and toggling a window by name. Main thread only.
#pragma once

#include <map>
#include <string>

#include "core/smartreference.h"

namespace orvo {

class Window;

class WindowRegistry {
 public:
  // Registers (or replaces) the window under the name; the registry keeps a reference.
  static void registerWindow(const std::string& p_name, SmartReference<Window> p_window);
  // The window registered under that name, or null; no reference is taken.
  static Window* findWindow(const char* p_name);
  // Name order (names compared as strings).
  static const std::map<std::string, SmartReference<Window>>& windows();
  // Forgets the window of that name, when one is registered.
  static void unregisterWindow(const std::string& p_name);
  // Forgets every window (end of a run).
  static void clearWindows();

  // Looks the window up and shows it (UIFrame::showWindow); nothing for an unknown name.
  static void showWindowByName(const char* p_name);
  // Hides the window when an open frame that is not hidden shows it, else shows it.
  static void toggleWindow(const char* p_name);
};

}  // namespace orvo
