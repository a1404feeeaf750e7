// MainMenu: the editor's window "mainmenu", one MenuBar with the nine menus "File", "Edit",
// "View", "Scene", "Texture", "Material", "Render", "Window" and "Help", placed in the main
// frame's title bar. Every row carries its command, shortcut and the queries that check or dim
// it; the queries run when the menu draws and again when a row is chosen by a click or a
// shortcut, so nothing is refreshed when the state they read changes.
//
// Its parts that change while the program runs: the "Open Recent" submenu (the editor's recent
// files, refreshed when one is added), the "Workspace" submenu (the workspace files, refreshed
// when the editor raises mainMenuRefreshPending) and the whole bar, rebuilt before a pending
// workspace action runs. The main frame's close request runs "Quit" (animateSelf).
//
// Shortcuts reach the bar as this window's child, through the walk over the registered
// windows (Control::broadcastShortcut); the window hands nothing on itself, so one key press
// runs its row once.
//
// Rows whose subsystems have not landed are present: the export and library rows, "Material"
// and the texture-project rows stay dimmed, and their commands only log that they are not
// available yet. "Plugins" is dimmed while no Python host is installed; the host fills it.
//
// Main thread only.
#pragma once

#include <string>

#include "gui/menubar.h"
#include "gui/window.h"

namespace orvo {

class Editor;

class MainMenu : public Window {
 public:
  explicit MainMenu(Editor& r_editor);
  ~MainMenu() override;

  // The window's own geometry; the bar takes its preferred size at the window's top-left.
  void setQuad(const GUIQuad& p_quad) override;
  // Runs "Quit" when the main frame was asked to close, then clears the request.
  void animateSelf() override;

  // A new bar with every menu and row, sized and laid out, then both refreshable submenus.
  void build();
  // The bar built again on the window's kept geometry.
  void rebuild();
  // One row per recent file, in list order (the row index is the list index).
  void refreshRecentMenu();
  // The workspace files sorted by name, the active one checked, then the fixed rows.
  void refreshWorkspaceMenu();
  // The editor's recent files with the path at the head, the submenu refreshed.
  void addRecentFile(const std::string& p_path);

  // The unsaved-changes prompt: true when the caller may go on. Asked only when the scene
  // changed or its timeline plays and the prompts are on. Yes saves ("Save Scene") and goes on
  // only when the save succeeded; No goes on; Cancel stops. A headless run without a queued
  // answer answers No: nothing is written over the user's file.
  bool confirmUnsavedChanges(const char* p_caption, const char* p_verb);

  Editor& getEditor() const { return m_editor; }
  MenuBar* getMenuBar() const { return menuBar.get(); }

  Menu* openRecentMenu = nullptr;
  Menu* pluginsMenu = nullptr;
  Menu* workspaceMenu = nullptr;
  SmartReference<MenuBar> menuBar;

 private:
  Editor& m_editor;
};

// The editor's "mainmenu" when it is the main menu, else null.
MainMenu* mainMenu();

// Called after a script the user started by hand (a Console line, a plugin from the plugin menu,
// a dropped script file) has run, with whether the program was already leaving before it ran:
// when the script asked to leave (sys.exit, exit(), quit()), the unsaved changes are asked
// about first, as Quit does, and a cancelled answer keeps the program open. A plugin's
// "sys.exit()" is too easily meant as the end of the plugin alone.
void confirmExitAskedByScript(bool p_wasLeaving);

}  // namespace orvo
