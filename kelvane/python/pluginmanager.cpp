#include "python/pluginmanager.h"

#include "python/pycallback.h"
#include "python/pythonplugin.h"

namespace orvo {

PluginManager::PluginManager() = default;

PluginManager::~PluginManager() = default;

PythonPlugin* PluginManager::runScript(const std::string& p_path) {
  m_plugins.push_back(std::make_unique<PythonPlugin>(this, p_path));
  PythonPlugin* plugin = m_plugins.back().get();
  plugin->start();
  return plugin;
}

void PluginManager::pluginEnded(PythonPlugin* p_plugin) {
  if (p_plugin) p_plugin->close();
}

void PluginManager::closePluginWithWindow(const std::string& p_title) {
  for (const std::unique_ptr<PythonPlugin>& plugin : m_plugins) {
    if (!plugin->hasWindow(p_title)) continue;
    plugin->makeCurrent();
    plugin->close();
  }
}

template <typename F>
void PluginManager::forEachRunning(F p_visit) {
  // By index: a callback may start a further plugin, which appends to the list.
  for (size_t i = 0; i < m_plugins.size(); ++i) {
    PythonPlugin* plugin = m_plugins[i].get();
    if (plugin->isRunning()) p_visit(*plugin);
  }
}

namespace {

void invoke(PythonPlugin& r_plugin, CallbackSlot p_slot) {
  if (PyCallbacksObject* callbacks = r_plugin.callbacks())
    if (PyCallback* slot = callbacks->slots[p_slot]) slot->invoke();
}

}  // namespace

void PluginManager::sceneReplaced() {
  forEachRunning([](PythonPlugin& r_plugin) {
    r_plugin.markWrappersDead();
    invoke(r_plugin, CALLBACK_SCENE_LOADED);
  });
}

void PluginManager::sceneChanged() {
  forEachRunning([](PythonPlugin& r_plugin) { invoke(r_plugin, CALLBACK_SCENE_CHANGED); });
}

void PluginManager::focusRegained() {
  forEachRunning([](PythonPlugin& r_plugin) { invoke(r_plugin, CALLBACK_REGAIN_FOCUS); });
}

bool PluginManager::wantsPeriodicUpdates() const {
  for (const std::unique_ptr<PythonPlugin>& plugin : m_plugins) {
    if (!plugin->isRunning()) continue;
    PyCallbacksObject* callbacks = plugin->callbacks();
    if (callbacks && callbacks->slots[CALLBACK_PERIODIC_UPDATE] && callbacks->slots[CALLBACK_PERIODIC_UPDATE]->isSet())
      return true;
  }
  return false;
}

void PluginManager::frameUpdate(double p_now) {
  if (p_now < m_nextPeriodicUpdate) return;
  m_nextPeriodicUpdate = p_now + kPeriodicInterval;
  forEachRunning([](PythonPlugin& r_plugin) { invoke(r_plugin, CALLBACK_PERIODIC_UPDATE); });
}

}  // namespace orvo
