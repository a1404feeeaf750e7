#include "python/pluginmanager.h"

#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/scripthost.h"
#include "core/datafolder.h"
#include "core/filesystem.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "gui/menu.h"
#include "gui/shell.h"
#include "python/pycallback.h"
#include "python/pythonplugin.h"

namespace orvo {

namespace {

std::string& lastRun() {
  static std::string label;
  return label;
}

bool endsWithPy(const std::string& p_name) {
  if (p_name.size() < 4) return false;
  const std::string tail = p_name.substr(p_name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'y' || tail[2] == 'Y');
}

enum class EntryKind { Other, File, Folder };

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

// The entry's kind as the file system reports it. A symbolic link counts as its target only
// while the target stays inside the scanned root (so a link to "/" or to a sibling tree is
// never walked); a broken link is nothing.
EntryKind kindOf(const std::string& p_path, const std::string& p_root) {
  struct stat st {};
  if (::lstat(p_path.c_str(), &st) != 0) return EntryKind::Other;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(p_path, ec);
    if (ec) return EntryKind::Other;
    const std::string t = target.string();
    if (t.compare(0, p_root.size(), p_root) != 0 || (t.size() > p_root.size() && t[p_root.size()] != '/'))
      return EntryKind::Other;
    if (::stat(p_path.c_str(), &st) != 0) return EntryKind::Other;
  }
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

// At most PluginManager::kMaxFolderEntries entries (hidden ones never), sorted by name so that
// the menu does not change order between runs; r_cut tells whether the folder held more.
std::vector<FolderEntry> listEntries(const std::string& p_folder, const std::string& p_root, bool& r_cut) {
  std::vector<FolderEntry> entries;
  r_cut = false;
  DIR* dir = ::opendir(p_folder.c_str());
  if (!dir) return entries;
  while (dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    if (entries.size() >= PluginManager::kMaxFolderEntries) {
      r_cut = true;
      break;
    }
    entries.push_back({d->d_name, EntryKind::Other});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (FolderEntry& entry : entries) entry.kind = kindOf(p_folder + "/" + entry.name, p_root);
  return entries;
}

std::string canonicalRoot(const std::string& p_folder) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(p_folder, ec);
  return ec ? p_folder : root.string();
}

}  // namespace

PluginManager::PluginManager() = default;

PluginManager::~PluginManager() {
  m_entries.clear();
  m_plugins.clear();
}

std::string PluginManager::defaultFolder() {
  const std::string& data = dataFolder();
  return (data.empty() ? std::string("data/") : data) + "plugin";
}

std::string PluginManager::userFolder() {
  std::string app;
  if (!getKnownFolderPath(KNOWN_FOLDER_LOCAL_APPDATA, app, "Pellivar Kelvane 4")) return {};
  return app + "/plugins";
}

const std::string& PluginManager::lastRunLabel() { return lastRun(); }

void PluginManager::rebuildMenu(Menu* p_menu) {
  // 1.
  if (p_menu) m_menu = SmartReference<Menu>(p_menu);
  if (!m_menu && Editor::Main)
    if (MainMenu* main = dynamic_cast<MainMenu*>(Editor::Main->findWindow("mainmenu")))
      if (main->pluginsMenu) m_menu = SmartReference<Menu>(main->pluginsMenu);
  if (m_menu) m_menu->clear();
  // 2.
  m_entries.clear();
  std::vector<std::unique_ptr<PythonPlugin>> old;
  old.swap(m_plugins);
  old.clear();
  if (!m_menu) return;
  Menu& menu = *m_menu;
  // 3.
  KeyCombo runAgainKeys;
  runAgainKeys.modifiers = 0x2;  // Ctrl
  // The main keyboard's "/", not the keypad's key of the same name further on in the table.
  for (int32_t k = 1; k < Input::kKeyCount && !runAgainKeys.key; ++k)
    if (std::strcmp(Input::keyName(k), "/") == 0) runAgainKeys.key = k;
  menu.addItem("Run Again", Function<void(Control*)>([this](Control*) { runAgain(); }), runAgainKeys);
  menu.addItem("Refresh", Function<void(Control*)>([this](Control*) { refreshPlugins(); }));
  menu.addSeparator();
  menu.addItem("Show User Plugin Folder", Function<void(Control*)>([this](Control*) { showUserPluginFolder(); }));
  menu.addItem("Show Default Plugin Folder",
               Function<void(Control*)>([this](Control*) { showDefaultPluginFolder(); }));
  menu.addSeparator();
  // 4-5.
  const std::string defaults = defaultFolder();
  createDirectories(defaults.c_str());
  scanFolder(menu, defaults);
  const std::string user = userFolder();
  if (!user.empty()) {
    createDirectories(user.c_str());
    scanFolder(menu, user);
  }
  menu.relayoutItems();
}

void PluginManager::scanFolder(Menu& r_menu, const std::string& p_folder) {
  const std::string root = canonicalRoot(p_folder);
  std::vector<std::string> walk = {root};
  scanLevel(r_menu, p_folder, root, walk);
}

void PluginManager::scanLevel(Menu& r_menu, const std::string& p_folder, const std::string& p_root,
                              std::vector<std::string>& r_walk) {
  const int depth = int(r_walk.size()) - 1;
  bool cut = false;
  const std::vector<FolderEntry> entries = listEntries(p_folder, p_root, cut);
  if (cut) logError("plugin folder %s has too many entries", p_folder.c_str());
  // Packages and submenus first.
  for (const FolderEntry& entry : entries) {
    if (entry.kind != EntryKind::Folder) continue;
    if (entry.name.find('.') != std::string::npos || entry.name == "site-packages" || entry.name == "__pycache__")
      continue;
    const std::string path = p_folder + "/" + entry.name;
    // A link back to this folder or to one that holds it would list the same plugins again at
    // every level below, as many times over as there are such links.
    const std::string real = canonicalRoot(path);
    if (std::find(r_walk.begin(), r_walk.end(), real) != r_walk.end()) continue;
    bool innerCut = false;
    const std::vector<FolderEntry> inner = listEntries(path, p_root, innerCut);
    const bool package = std::any_of(inner.begin(), inner.end(), [](const FolderEntry& e) {
      return e.kind == EntryKind::File && e.name == "__main__.py";
    });
    if (package) {
      addPlugin(r_menu, entry.name, path + "/__main__.py");
    } else if (!inner.empty()) {
      if (depth + 1 >= kMaxDepth) {
        logError("plugin folder %s has too many entries", path.c_str());
        continue;
      }
      Menu* sub = r_menu.addSubmenu(entry.name.c_str());
      r_walk.push_back(real);
      scanLevel(*sub, path, p_root, r_walk);
      r_walk.pop_back();
      sub->relayoutItems();
    }
  }
  // Then the single files.
  for (const FolderEntry& entry : entries) {
    if (entry.kind != EntryKind::File || !endsWithPy(entry.name)) continue;
    addPlugin(r_menu, entry.name.substr(0, entry.name.size() - 3), p_folder + "/" + entry.name);
  }
}

PythonPlugin* PluginManager::addPlugin(Menu& r_menu, const std::string& p_label, const std::string& p_path) {
  PythonPlugin* plugin = new PythonPlugin(this, p_path);
  addPluginItem(r_menu, p_label, plugin);
  return plugin;
}

void PluginManager::addPluginItem(Menu& r_menu, const std::string& p_label, PythonPlugin* p_plugin) {
  m_plugins.emplace_back(p_plugin);
  const size_t entry = m_entries.size();
  const int index = r_menu.addItem(p_label.c_str(),
                                   Function<void(Control*)>([this, entry](Control*) { togglePlugin(entry); }));
  m_entries.push_back({p_plugin, &r_menu, index, p_label});
}

void PluginManager::setEntryChecked(const MenuEntry& p_entry, bool p_on) {
  if (Menu::MenuItem* row = p_entry.menu ? p_entry.menu->item(p_entry.itemIndex) : nullptr) row->checked = p_on;
}

void PluginManager::togglePlugin(size_t p_entry) {
  if (p_entry >= m_entries.size()) return;
  const MenuEntry entry = m_entries[p_entry];
  if (entry.plugin->isRunning()) {
    setEntryChecked(entry, false);
    entry.plugin->close();
    return;
  }
  setEntryChecked(entry, true);
  lastRun() = entry.label;
  int code = 0;
  const bool wasLeaving = exitRequested(code);
  entry.plugin->start();
  confirmExitAskedByScript(wasLeaving);
}

void PluginManager::runAgain() {
  const std::string& label = lastRun();
  if (!label.empty())
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].label == label) {
        togglePlugin(i);
        return;
      }
  logError("no plugin to run; select one first before you can re-run it");
}

void PluginManager::refreshPlugins() { rebuildMenu(); }

void PluginManager::showUserPluginFolder() {
  const std::string user = userFolder();
  if (user.empty()) return;
  createDirectories(user.c_str());
  openWithShell(user.c_str());
}

void PluginManager::showDefaultPluginFolder() {
  const std::string defaults = defaultFolder();
  createDirectories(defaults.c_str());
  openWithShell(defaults.c_str());
}

PythonPlugin* PluginManager::runScript(const std::string& p_path, bool* r_ran) {
  // 1.
  const std::string name = p_path.substr(p_path.find_last_of('/') + 1);
  std::string label = name;
  if (name != "__main__.py") {
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) label = name.substr(0, dot);
  }
  // 2.
  m_plugins.push_back(std::make_unique<PythonPlugin>(this, p_path));
  PythonPlugin* plugin = m_plugins.back().get();
  const bool ran = plugin->start();
  if (r_ran) *r_ran = ran;
  // 3. The record may have gone with a rescan the script asked for.
  if (m_menu && std::any_of(m_plugins.begin(), m_plugins.end(),
                            [plugin](const std::unique_ptr<PythonPlugin>& p) { return p.get() == plugin; })) {
    const size_t entry = m_entries.size();
    const int index = m_menu->addItem(label.c_str(),
                                      Function<void(Control*)>([this, entry](Control*) { togglePlugin(entry); }));
    m_entries.push_back({plugin, m_menu.get(), index, label});
    m_menu->relayoutItems();
    if (m_menu->isOpen()) m_menu->requestClose();
  }
  return plugin;
}

void PluginManager::pluginEnded(PythonPlugin* p_plugin) {
  if (!p_plugin) return;
  p_plugin->close();
  for (const MenuEntry& entry : m_entries)
    if (entry.plugin == p_plugin) {
      setEntryChecked(entry, false);
      break;
    }
}

void PluginManager::closePluginWithWindow(const std::string& p_title, PythonPlugin* p_owner) {
  for (size_t i = 0; i < m_plugins.size(); ++i) {
    PythonPlugin* plugin = m_plugins[i].get();
    if (plugin != p_owner || !plugin->hasWindow(p_title)) continue;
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

// True when the slot held a callable, which then ran.
bool invoke(PythonPlugin& r_plugin, CallbackSlot p_slot) {
  if (PyCallbacksObject* callbacks = r_plugin.callbacks())
    if (PyCallback* slot = callbacks->slots[p_slot]; slot && slot->isSet()) {
      slot->invoke();
      return true;
    }
  return false;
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

bool PluginManager::focusRegained() {
  bool ran = false;
  forEachRunning([&ran](PythonPlugin& r_plugin) { ran = invoke(r_plugin, CALLBACK_REGAIN_FOCUS) || ran; });
  return ran;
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

bool PluginManager::anyRunning() const {
  return std::any_of(m_plugins.begin(), m_plugins.end(),
                     [](const std::unique_ptr<PythonPlugin>& p_plugin) { return p_plugin->isRunning(); });
}

bool PluginManager::frameUpdate(double p_now) {
  if (p_now < m_nextPeriodicUpdate) return false;
  m_nextPeriodicUpdate = p_now + kPeriodicInterval;
  bool ran = false;
  forEachRunning([&ran](PythonPlugin& r_plugin) { ran = invoke(r_plugin, CALLBACK_PERIODIC_UPDATE) || ran; });
  return ran;
}

}  // namespace orvo
