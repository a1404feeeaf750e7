// kvtool gui run: the plugin menu.
//   print pluginmenu   pluginmenu=[{"label", "checked", "submenu": [...] or null}...]: the plugin
//                      menu's entries after the fixed ones, in order
//   pluginmenu PATH    chooses the entry reached by PATH ("Kit/a"; the first of equal labels) as
//                      a click does
//   runagain, refreshplugins   the fixed entries "Run Again" and "Refresh"
//   print pywindows    pywindows=[{"title", "registered", "plugin", "w", "h", "visible"}...]:
//                      the windows of the listed plugins
//   py:TITLE, py:TITLE:N   (a control name) the plugin window of that title, or its element N
//                      (from 0, in child order, depth first into drawers and scroll boxes)
// The run has no main menu: the plugin list fills a menu of the run's own the first time one of
// these (or "plugin") needs it, as the program fills its "Plugins" submenu at start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "gui/drawer.h"
#include "gui/menu.h"
#include "gui/scrollbox.h"
#include "gui/window.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_pluginmenu.h"
#include "kvtool_gui_run_scene.h"
#include "python/pluginmanager.h"
#include "python/pythonhost.h"
#include "python/pythonplugin.h"
#include "python/pyuicontrols.h"

namespace kvtool {

namespace {

std::string jsonText(const std::string& p_text) {
  std::string out = "\"";
  for (unsigned char c : p_text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string menuJson(const orvo::Menu& p_menu, size_t p_first) {
  std::string out = "[";
  bool first = true;
  for (size_t i = p_first; i < p_menu.itemCount(); ++i) {
    const orvo::Menu::MenuItem* row = p_menu.item(static_cast<int>(i));
    if (!row || row->label.empty()) continue;
    if (!first) out += ",";
    first = false;
    out += "{\"label\":" + jsonText(row->label) + ",\"checked\":" + runBool(p_menu.isRowChecked(static_cast<int>(i))) +
           ",\"submenu\":" + (row->submenu ? menuJson(*row->submenu, 0) : std::string("null")) + "}";
  }
  return out + "]";
}

std::string printPluginMenu(RunState& r_state, const Tokens&) {
  orvo::Menu& menu = runPluginMenu(r_state);
  r_state.print("pluginmenu=" + menuJson(menu, orvo::PluginManager::kFixedEntries));
  return "";
}

std::string choose(orvo::Menu& r_menu, int p_index) {
  if (!r_menu.activate(p_index, true)) return "the entry cannot be chosen";
  return "";
}

std::string runPluginMenuEntry(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "pluginmenu PATH";
  orvo::Menu* menu = &runPluginMenu(r_state);
  size_t first = orvo::PluginManager::kFixedEntries;
  const std::string& path = p_t[1];
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    int found = -1;
    for (size_t i = first; i < menu->itemCount(); ++i)
      if (menu->item(static_cast<int>(i))->label == part) {
        found = static_cast<int>(i);
        break;
      }
    if (found < 0) return "no plugin menu entry " + path;
    orvo::Menu::MenuItem* row = menu->item(found);
    if (slash == std::string::npos) {
      if (row->submenu) return "plugin menu entry " + path + " is a submenu";
      return choose(*menu, found);
    }
    if (!row->submenu) return "no plugin menu entry " + path;
    menu = row->submenu.get();
    first = 0;
    start = slash + 1;
  }
}

std::string runRunAgain(RunState& r_state, const Tokens&) { return choose(runPluginMenu(r_state), 0); }

std::string runRefresh(RunState& r_state, const Tokens&) { return choose(runPluginMenu(r_state), 1); }

std::vector<std::pair<orvo::Window*, orvo::PythonPlugin*>> pluginWindows() {
  std::vector<std::pair<orvo::Window*, orvo::PythonPlugin*>> out;
  for (const std::unique_ptr<orvo::PythonPlugin>& plugin : orvo::plugins().plugins())
    for (orvo::Window* window : plugin->windows()) out.emplace_back(window, plugin.get());
  return out;
}

std::string printPyWindows(RunState& r_state, const Tokens&) {
  std::string out = "[";
  bool first = true;
  for (const auto& [window, plugin] : pluginWindows()) {
    if (!first) out += ",";
    first = false;
    const std::string& path = plugin->path();
    out += "{\"title\":" + jsonText(window->getText()) + ",\"registered\":" + jsonText(window->getName()) +
           ",\"plugin\":" + jsonText(path.substr(path.find_last_of('/') + 1)) +
           ",\"w\":" + runNum(window->getQuad().width()) + ",\"h\":" + runNum(window->getQuad().height()) +
           ",\"visible\":" + runBool(!window->isHidden()) + "}";
  }
  r_state.print("pywindows=" + out + "]");
  return "";
}

void flatten(orvo::Control* p_control, std::vector<orvo::Control*>& r_out) {
  for (const orvo::SmartReference<orvo::Control>& child : p_control->getChildren()) {
    r_out.push_back(child.get());
    if (auto* drawer = dynamic_cast<orvo::Drawer*>(child.get())) {
      if (drawer->getContent()) flatten(drawer->getContent().get(), r_out);
    } else if (auto* box = dynamic_cast<orvo::ScrollBox*>(child.get())) {
      if (box->getContent()) flatten(box->getContent().get(), r_out);
    }
  }
}

orvo::Control* pluginControl(const std::string& p_rest) {
  const size_t colon = p_rest.find_last_of(':');
  std::string title = p_rest;
  int index = -1;
  if (colon != std::string::npos && runInt(p_rest.substr(colon + 1), index)) title = p_rest.substr(0, colon);
  for (const auto& [window, plugin] : pluginWindows()) {
    if (title != window->getText()) continue;
    if (index < 0) return window;
    std::vector<orvo::Control*> elements;
    flatten(window, elements);
    return static_cast<size_t>(index) < elements.size() ? elements[static_cast<size_t>(index)] : nullptr;
  }
  return nullptr;
}

struct PluginMenuRun {
  orvo::SmartReference<orvo::Menu> menu;
};

}  // namespace

orvo::Menu& runPluginMenu(RunState& r_state) {
  PluginMenuRun& run = r_state.ext<PluginMenuRun>();
  if (!run.menu) {
    if (!runEditorIfAny()) runEditor(r_state);
    run.menu = orvo::SmartReference<orvo::Menu>(new orvo::Menu(false));
    orvo::plugins().rebuildMenu(run.menu.get());
  }
  return *run.menu;
}

KVTOOL_GUI_RUN_PRINT("pluginmenu", printPluginMenu);
KVTOOL_GUI_RUN_PRINT("pywindows", printPyWindows);
static const bool kPluginControlNames = registerGuiRunControlResolver("py", pluginControl);
KVTOOL_GUI_RUN_COMMAND("pluginmenu", runPluginMenuEntry);
KVTOOL_GUI_RUN_COMMAND("runagain", runRunAgain);
KVTOOL_GUI_RUN_COMMAND("refreshplugins", runRefresh);

}  // namespace kvtool
