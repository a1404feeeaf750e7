// PluginManager: the plugin list. It owns one PythonPlugin per plugin it was given (scripts from
// the command line or opened as files) and is where the editor's events find the running
// plugins: the scene replaced (their wrappers die, then onSceneLoaded), a change committed
// (onSceneChanged), the focus regained (onRegainFocus) and every quarter second of the frame
// clock (onPeriodicUpdate). The console's plugin is not in the list and hears none of these.
//
// STAND-IN for the plugin menu: scanning the plugin folders and the "Plugins" menu entries join
// here with the menu; until then the submenu stays empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvo {

class PythonPlugin;

class PluginManager {
 public:
  static constexpr double kPeriodicInterval = 0.25;

  PluginManager();
  ~PluginManager();

  // A script given on the command line or opened as a file: a new plugin, started at once (its
  // requirements installed, its file run).
  PythonPlugin* runScript(const std::string& p_path);
  // Called when a plugin of the list has closed.
  void pluginEnded(PythonPlugin* p_plugin);
  // Closes every listed plugin with a window of that title.
  void closePluginWithWindow(const std::string& p_title);

  void sceneReplaced();
  void sceneChanged();
  void focusRegained();
  // Runs onPeriodicUpdate when the clock has reached the next due time (no catching up).
  void frameUpdate(double p_now);
  // Whether a running plugin holds an onPeriodicUpdate callable.
  bool wantsPeriodicUpdates() const;

  const std::vector<std::unique_ptr<PythonPlugin>>& plugins() const { return m_plugins; }

 private:
  template <typename F>
  void forEachRunning(F p_visit);

  std::vector<std::unique_ptr<PythonPlugin>> m_plugins;
  double m_nextPeriodicUpdate = 0.0;
};

}  // namespace orvo
