// kvtool gui run: workspaces on the run's editor.
//   workspaces                     the editor (over the run's main frame) with its workspace bar,
//                                  registered "workspacebar", as a top bar of the main frame, and
//                                  its material window "material" (unless one is registered)
//   workspace start                the start-up choice
//   workspace apply|reset|delete NAME, workspace resetall
//                                  the requests, run by the next pass
//   workspace save NAME, workspace add, workspace rename OLD NEW
//   workspace barclick NAME, workspace barrename OLD NEW, workspace barplus,
//   workspace barmenu NAME|X:Y [Delete|Duplicate]
//                                  the bar's own handlers (X:Y bar-local GUI units, y up); the
//                                  menu prints menu=[labels], or menu=none at a point with no tab
//   print workspace                workspace={"active", "order", "files", "tabs", "selected",
//                                  "pending", "menuRefresh"}
#include <memory>
#include <string>
#include <vector>

#include "app/editor.h"
#include "core/preferences.h"
#include "editor/materialwindow.h"
#include "gui/contextmenu.h"
#include "gui/editorservices.h"
#include "core/framelayout.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/workspacebar.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "viewport/viewportlink.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// The workspace bar joins the run's editor (kvtool_gui_run_scenewindow.cpp), which the run ends.
struct WorkspaceState {
  orvo::Editor* editor = nullptr;
};

orvo::Editor* workspaceEditor(RunState& r_state) { return r_state.ext<WorkspaceState>().editor; }

std::string runWorkspaces(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "workspaces takes no arguments";
  if (r_state.ext<WorkspaceState>().editor) return "workspaces: the workspace bar exists already";
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  orvo::Editor* editor = main && main->getRoot() ? runEditor(r_state) : nullptr;
  if (!editor) return "workspaces needs the main frame (main W H)";
  r_state.ext<WorkspaceState>().editor = editor;
  // The material window, as the editor's window set makes it, keeps the item size workspaces
  // save.
  if (!editor->findWindow("material"))
    editor->registerWindow("material", SmartReference<orvo::Window>(new orvo::MaterialWindow));
  SmartReference<orvo::WorkspaceBar> bar(new orvo::WorkspaceBar);
  editor->registerWindow("workspacebar", SmartReference<orvo::Window>(bar.get()));
  editor->bindWorkspaceBar(*bar);
  main->getRoot()->addTopBar(SmartReference<orvo::Window>(bar.get()));
  return "";
}

orvo::Tab* findTab(orvo::WorkspaceBar& r_bar, const std::string& p_name) {
  for (const SmartReference<orvo::Tab>& tab : r_bar.tabs->shelf->tabs)
    if (tab->getName() == p_name && !tab->isHidden()) return tab.get();
  return nullptr;
}

std::string barMenu(RunState& r_state, orvo::WorkspaceBar& r_bar, const Tokens& p_t) {
  if (p_t.size() != 3 && p_t.size() != 4) return "workspace barmenu NAME|X:Y [Delete|Duplicate]";
  float x = 0.0f, y = 0.0f;
  const std::string& where = p_t[2];
  const size_t colon = where.find(':');
  if (orvo::Tab* tab = findTab(r_bar, where)) {
    x = 0.5f * tab->getQuad().width();
    y = 0.5f * tab->getQuad().height();
    orvo::Control::toRoot(tab, x, y);
  } else if (colon != std::string::npos && runFloat(where.substr(0, colon), x) && runFloat(where.substr(colon + 1), y)) {
    orvo::Control::toRoot(&r_bar, x, y);
  } else {
    return "workspace barmenu: no tab '" + where + "'";
  }
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  SmartReference<orvo::ContextMenu> menu(r_bar.getContextMenu(x, y, main->getInput()));
  if (!menu) {
    r_state.print("menu=none");
    return p_t.size() == 4 ? "workspace barmenu: no menu at '" + where + "'" : "";
  }
  std::string labels = "[";
  for (size_t i = 0; i < menu->items.size(); ++i) labels += (i ? ", " : "") + guiJsonString(menu->items[i]->label);
  r_state.print("menu=" + labels + "]");
  if (p_t.size() == 3) return "";
  for (const SmartReference<orvo::Menu::MenuItem>& item : menu->items) {
    if (item->label != p_t[3]) continue;
    item->callback(nullptr);
    return "";
  }
  return "workspace barmenu: no row '" + p_t[3] + "'";
}

std::string runWorkspace(RunState& r_state, const Tokens& p_t) {
  orvo::Editor* editor = workspaceEditor(r_state);
  if (!editor) return "workspace needs the workspaces line first";
  orvo::WorkspaceBar* bar = editor->workspaceBar();
  const std::string verb = p_t.size() > 1 ? p_t[1] : "";
  const size_t n = p_t.size();
  if (verb == "start" && n == 2) {
    editor->chooseStartWorkspace();
  } else if (verb == "apply" && n == 3) {
    editor->requestApplyWorkspace(p_t[2]);
  } else if (verb == "reset" && n == 3) {
    editor->requestResetWorkspace(p_t[2]);
  } else if (verb == "delete" && n == 3) {
    editor->requestDeleteWorkspace(p_t[2]);
  } else if (verb == "resetall" && n == 2) {
    editor->requestResetDefaultWorkspaces();
  } else if (verb == "save" && n == 3) {
    editor->saveWorkspace(p_t[2]);
  } else if (verb == "add" && n == 2) {
    editor->addWorkspace();
  } else if (verb == "rename" && n == 4) {
    editor->renameWorkspace(p_t[2], p_t[3]);
  } else if (verb == "barclick" && n == 3 && bar) {
    orvo::Tab* tab = findTab(*bar, p_t[2]);
    if (!tab) return "workspace barclick: no tab '" + p_t[2] + "'";
    bar->onTabSelected(tab);
  } else if (verb == "barrename" && n == 4 && bar) {
    bar->onTabRenamed(p_t[2], p_t[3]);
  } else if (verb == "barplus" && n == 2 && bar) {
    bar->addTabs->selectTabByName("+");
    bar->onAddClicked();
  } else if (verb == "barmenu" && bar) {
    return barMenu(r_state, *bar, p_t);
  } else {
    return "workspace start|apply NAME|reset NAME|delete NAME|resetall|save NAME|add|rename OLD NEW|barclick NAME|"
           "barrename OLD NEW|barplus|barmenu NAME|X:Y [Delete|Duplicate]";
  }
  return "";
}

std::string jsonList(const std::vector<std::string>& p_items) {
  std::string out = "[";
  for (size_t i = 0; i < p_items.size(); ++i) out += (i ? ", " : "") + guiJsonString(p_items[i]);
  return out + "]";
}

std::string printWorkspace(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print workspace takes no arguments";
  orvo::Editor* editor = workspaceEditor(r_state);
  if (!editor) return "print workspace needs the workspaces line first";
  const orvo::Preferences& prefs = orvo::preferences();
  std::vector<std::string> tabs;
  std::string selected = "null";
  if (orvo::WorkspaceBar* bar = editor->workspaceBar()) {
    const std::string order = bar->tabs->tabOrderString();
    size_t start = 0;
    while (start < order.size()) {
      const size_t end = order.find(';', start);
      tabs.push_back(order.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (const orvo::Tab* tab = bar->tabs->getSelectedTab()) selected = guiJsonString(tab->getName());
  }
  r_state.print("workspace={\"active\": " + guiJsonString(prefs.activeWorkspace) + ", \"order\": " +
                guiJsonString(prefs.workspaceOrder) + ", \"files\": " + jsonList(orvo::listWorkspaceNames()) +
                ", \"tabs\": " + jsonList(tabs) + ", \"selected\": " + selected +
                ", \"pending\": " + std::to_string(editor->pendingWorkspaceAction) +
                ", \"menuRefresh\": " + runBool(editor->mainMenuRefreshPending) + "}");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("workspaces", runWorkspaces);
KVTOOL_GUI_RUN_COMMAND("workspace", runWorkspace);
KVTOOL_GUI_RUN_PRINT("workspace", printWorkspace);

}  // namespace kvtool
