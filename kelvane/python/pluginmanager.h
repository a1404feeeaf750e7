// PluginManager: the plugin list and the plugin menu. It owns one PythonPlugin per plugin found
// in the plugin folders (the default folder "plugin" of the data folder, then the user folder
// "plugins" of the per-user application folder) and per script given on the command line or
// opened as a file, and one menu entry per record. Choosing an entry starts its plugin, or
// closes it while it runs; the fixed entries run the last-started plugin again, rescan the
// folders and open them in the desktop's file browser.
//
// The list is also where the editor's events find the running plugins: the scene replaced
// (their wrappers die, then onSceneLoaded), a change committed (onSceneChanged), the focus
// regained (onRegainFocus) and every quarter second of the frame clock (onPeriodicUpdate). The
// console's plugin is not in the list and hears none of these.
//
// The folder scan asks the file system what each entry is (a folder named "v1.2" is never a
// file, a file named "README" never a folder), follows no symbolic link that leads out of the
// folder being scanned or back to a folder that holds it, and reads at most kMaxFolderEntries entries per folder and kMaxDepth
// levels of folders, logging a cut folder once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Menu;
class PythonPlugin;

class PluginManager {
 public:
  static constexpr double kPeriodicInterval = 0.25;
  static constexpr size_t kMaxFolderEntries = 1000;
  static constexpr int kMaxDepth = 8;

  struct MenuEntry {
    PythonPlugin* plugin = nullptr;
    Menu* menu = nullptr;  // the plugin menu or one of its submenus
    int itemIndex = 0;
    std::string label;
  };

  PluginManager();
  ~PluginManager();

  // Clears and refills the plugin menu: the plugin list is destroyed (running plugins close),
  // the fixed entries are added, then both folders are scanned (each created first). Without an
  // argument the menu of the last call is used, else the main menu's "Plugins" submenu.
  void rebuildMenu(Menu* p_menu = nullptr);
  // Adds the entries and submenus of one folder to a menu.
  void scanFolder(Menu& r_menu, const std::string& p_folder);
  PythonPlugin* addPlugin(Menu& r_menu, const std::string& p_label, const std::string& p_path);
  void addPluginItem(Menu& r_menu, const std::string& p_label, PythonPlugin* p_plugin);

  // The menu actions.
  void togglePlugin(size_t p_entry);
  void runAgain();
  void refreshPlugins();
  void showUserPluginFolder();
  void showDefaultPluginFolder();

  // A script given on the command line or opened as a file: a new plugin, started at once (its
  // requirements installed, its file run), then given an entry in the plugin menu. r_ran, when
  // given, tells whether its file ran to its end (PythonPlugin::start).
  PythonPlugin* runScript(const std::string& p_path, bool* r_ran = nullptr);
  // A plugin of the list has closed: its first entry loses its check mark.
  void pluginEnded(PythonPlugin* p_plugin);
  // The user closed a window of p_owner: closes p_owner when it is listed and holds a window
  // registered under that title (the window's title now). Another plugin holding a window of
  // that title is not this window's owner and keeps running.
  void closePluginWithWindow(const std::string& p_title, PythonPlugin* p_owner);

  void sceneReplaced();
  void sceneChanged();
  // These two answer whether a plugin's callable ran.
  bool focusRegained();
  // Runs onPeriodicUpdate when the clock has reached the next due time (no catching up).
  bool frameUpdate(double p_now);
  // Whether a running plugin holds an onPeriodicUpdate callable.
  bool wantsPeriodicUpdates() const;
  // Whether any listed plugin is running.
  bool anyRunning() const;

  const std::vector<std::unique_ptr<PythonPlugin>>& plugins() const { return m_plugins; }
  const std::vector<MenuEntry>& entries() const { return m_entries; }
  Menu* menu() const { return m_menu.get(); }
  // The number of fixed entries at the head of the plugin menu.
  static constexpr size_t kFixedEntries = 6;

  static std::string defaultFolder();
  // Empty when the per-user folder cannot be determined.
  static std::string userFolder();
  // The label of the entry started most recently from the menu (kept over a rescan).
  static const std::string& lastRunLabel();

 private:
  template <typename F>
  void forEachRunning(F p_visit);
  // r_walk: the real paths of p_folder and the folders that hold it in this scan.
  void scanLevel(Menu& r_menu, const std::string& p_folder, const std::string& p_root,
                 std::vector<std::string>& r_walk);
  void setEntryChecked(const MenuEntry& p_entry, bool p_on);

  std::vector<std::unique_ptr<PythonPlugin>> m_plugins;
  std::vector<MenuEntry> m_entries;
  SmartReference<Menu> m_menu;
  double m_nextPeriodicUpdate = 0.0;
};

}  // namespace orvo
