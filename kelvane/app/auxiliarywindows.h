// The classes of the editor's auxiliary windows under their fixed names ("preferences",
// "performance", "console", "resourcelocator", "exporterwindow"), made as the window set makes its windows, and
// the about command over the window registry (the editor's toggleAboutWindow; tools without an
// editor call it directly).
#pragma once

#include <string>

#include "core/smartreference.h"
#include "gui/window.h"

namespace orvo {

// The window of that name, made and set up; null for a name that is no auxiliary window.
SmartReference<Window> makeAuxiliaryWindow(const char* p_name);
// Names the window and registers it when the name is free, as the editor registers windows.
void registerAuxiliaryWindow(const std::string& p_name, SmartReference<Window> p_window);
void toggleAboutWindow();

}  // namespace orvo
