// The plugin GUI types: orvo.UIWindow and the controls a plugin places in its windows (buttons,
// check boxes, colour swatches, drawers, list boxes, scroll boxes, labels, text fields and
// sliders). Each Python object holds one counted reference to a toolkit control; the control
// classes below carry the plugin's callables in PyCallback slots and forward the toolkit's
// events to them.
//
// Lifetime: when a plugin window leaves its plugin (closed from Python, its frame closed, or
// the plugin ended), every wrapper of the window or of a control inside it lets its control go
// and the controls drop their callables while the plugin's interpreter still runs. A wrapper
// kept after that raises TypeError "The Control doesn't exist anymore" and never reaches a
// freed control.
#pragma once

#include <string>

#include "python/pythonapi.h"

namespace orvo {

class Control;
class Window;

// Fills the members and constructors of the plugin GUI type objects (before they are readied).
void fillControlTypes();
// A wrapper of a plugin GUI type was made for a control.
void registerControlWrapper(PyObject* p_wrapper);
// The window has left its plugin: its wrappers and those of the controls in it are emptied, the
// controls' callables released and the window's own wrapper dropped.
void releasePluginWindow(Window* p_window);
// The registered name of a plugin window of that title: "py_" + the title with "/" and control
// characters replaced by "_".
std::string pluginWindowName(const std::string& p_title);
// The plugin window types' code, for the tools that list plugin windows.
bool isPluginWindow(const Control* p_control);

}  // namespace orvo
