#include "python/pythonhost.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "app/scripthost.h"
#include "gui/menu.h"
#include "core/filesystem.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "python/mainthreadguard.h"
#include "python/orvomodule.h"
#include "python/pluginmanager.h"
#include "python/pythonplugin.h"
#include "python/storeitems.h"

namespace orvo {

namespace {

constexpr const char* kStandardLibrary = "/usr/lib/python3.11";
constexpr const char* kStandardExtensions = "/usr/lib/python3.11/lib-dynload";
// How long a Ctrl+C waits for the interrupted run before the program leaves without it.
constexpr auto kInterruptGrace = std::chrono::seconds(8);

struct HostState {
  std::vector<std::string> args;
  std::vector<std::string> searchPath;
  std::vector<std::string> pathSetting;
  std::string userSite;
  std::string versionText = "Python (not started)";
  PyThreadState* mainState = nullptr;
  bool started = false;
};

HostState& host() {
  static HostState s_host;
  return s_host;
}

// ---- Termination signals (Ctrl+C, SIGTERM, SIGHUP) ----
//
// The signal handler of the application only notes the signal; the main thread acts on it
// between passes. A run that never returns would keep it from doing so, so this watcher, on a
// thread of its own, interrupts the main thread with SIGUSR2, whose handler (on the main thread,
// where the interpreter looks for it) schedules a pending call that raises KeyboardInterrupt in
// the running code at the interpreter's next check. Should the run still not return (a blocking
// call), the program leaves with 128 + the signal.

std::atomic<int> g_runDepth{0};
pthread_t g_mainThread{};

int raiseKeyboardInterrupt(void*) {
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return -1;
}

void onInterruptRequest(int) {
  if (g_runDepth.load() > 0) Py_AddPendingCall(&raiseKeyboardInterrupt, nullptr);
}

void watchInterrupts() {
  bool sent = false;
  std::chrono::steady_clock::time_point sentAt{};
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Every termination signal, not only Ctrl+C: a run that never returns would otherwise keep
    // the program from the pass end where SIGTERM and SIGHUP are acted on.
    const int pending = pendingTerminationSignal();
    if (pending == 0 || g_runDepth.load() == 0) {
      sent = false;
      continue;
    }
    if (!sent) {
      sent = true;
      sentAt = std::chrono::steady_clock::now();
      pthread_kill(g_mainThread, SIGUSR2);
    } else if (std::chrono::steady_clock::now() - sentAt > kInterruptGrace) {
      std::fprintf(stderr, "WARNING: the Python run did not end after the interrupt; leaving\n");
      std::fflush(nullptr);
      std::quick_exit(128 + pending);
    }
  }
}

void startInterruptWatcher() {
  g_mainThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = &onInterruptRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR2, &action, nullptr);
  // The watcher itself never takes the signals meant for the main thread.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::thread(&watchInterrupts).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool appendPath(PyConfig& r_config, const std::string& p_entry) {
  wchar_t* wide = Py_DecodeLocale(p_entry.c_str(), nullptr);
  if (!wide) return false;
  const PyStatus status = PyWideStringList_Append(&r_config.module_search_paths, wide);
  PyMem_RawFree(wide);
  return !PyStatus_Exception(status);
}

// ---- The seam to the application ----

class ConsoleContext : public ScriptConsole {
 public:
  ConsoleContext() : m_plugin(nullptr, "") {
    m_plugin.start();
    // Without an interpreter the console says so when a line is entered, not at once.
    if (m_plugin.isRunning()) m_plugin.runCommand("import orvo\n");
  }
  void runLine(const std::string& p_source) override { m_plugin.runCommand(p_source); }

 private:
  PythonPlugin m_plugin;
};

class PythonScriptHost : public ScriptHost {
 public:
  void start(const std::vector<std::string>& p_args, const std::string& p_extraPath) override {
    startPython(p_args, p_extraPath);
  }
  bool runScript(const std::string& p_path) override {
    bool ran = false;
    plugins().runScript(p_path, &ran);
    return ran;
  }
  void fillPluginMenu(Menu& r_menu) override { plugins().rebuildMenu(&r_menu); }
  void sceneReplaced() override { plugins().sceneReplaced(); }
  void sceneChanged() override { plugins().sceneChanged(); }
  void focusRegained() override { plugins().focusRegained(); }
  void frameUpdate(double p_now) override { plugins().frameUpdate(p_now); }
  bool wantsFrameUpdates() const override { return plugins().wantsPeriodicUpdates(); }
  std::unique_ptr<ScriptConsole> openConsole() override { return std::make_unique<ConsoleContext>(); }
  std::string versionText() const override { return pythonVersionText(); }
};

}  // namespace

PluginManager& plugins() {
  // Lives for the whole run; the process ends without tearing it down.
  static PluginManager* s_plugins = new PluginManager();
  return *s_plugins;
}

ScriptHost& pythonScriptHost() {
  static PythonScriptHost s_host;
  return s_host;
}

void startPython(const std::vector<std::string>& p_args, const std::string& p_extraPath) {
  HostState& h = host();
  recordPythonMainThread();
  // 1.
  h.args = p_args;
  StoreItems::instance().reset();
  // "Python " and the first word of the interpreter's version (readable before it starts).
  const std::string version = Py_GetVersion();
  h.versionText = "Python " + version.substr(0, version.find(' '));
  // 2.
  if (Py_IsInitialized()) return;
  // 3. The user site folder.
  std::string appFolder;
  if (getKnownFolderPath(KNOWN_FOLDER_LOCAL_APPDATA, appFolder, "Pellivar Kelvane 4"))
    h.userSite = appFolder + "/site-packages";
  // 4-5. The search path: the standard library first, so nothing installed or beside a plugin
  //      shadows a standard module.
  h.searchPath = {kStandardLibrary, kStandardExtensions};
  if (!h.userSite.empty()) h.searchPath.push_back(h.userSite);
  if (!p_extraPath.empty()) h.searchPath.push_back(p_extraPath);
  h.pathSetting = h.searchPath;
  // 7.
  if (!h.userSite.empty()) createDirectories(h.userSite.c_str());
  // 8.
  if (PyImport_AppendInittab("orvo", &createModule) != 0) logError("Can't init orvo module!");
  // 9. An isolated configuration: no environment variables, no user site, no signal handlers,
  //    the search path exactly ours, Debian's interpreter as the home.
  // Texts, file names and the files plugins open are UTF-8 whatever the process's locale.
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.utf8_mode = 1;
  const PyStatus preinit = Py_PreInitialize(&preconfig);
  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  bool ok = !PyStatus_Exception(PyConfig_SetString(&config, &config.program_name, L"kelvane"));
  ok = ok && !PyStatus_Exception(PyConfig_SetString(&config, &config.home, L"/usr"));
  // What plugins start as "the interpreter" (subprocesses, multiprocessing) is Debian's, not us.
  ok = ok && !PyStatus_Exception(PyConfig_SetString(&config, &config.executable, L"/usr/bin/python3.11"));
  ok = ok && !PyStatus_Exception(preinit);
  config.site_import = 0;
  config.install_signal_handlers = 0;
  config.configure_c_stdio = 0;
  config.parse_argv = 0;
  config.module_search_paths_set = 1;
  for (const std::string& entry : h.searchPath) ok = ok && appendPath(config, entry);
  PyStatus status = PyStatus_Ok();
  if (ok) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (!ok || PyStatus_Exception(status) || !Py_IsInitialized()) {
    logError("Unable to initialize Python");
    if (ok && status.err_msg) logError("%s", status.err_msg);
    return;
  }
  h.started = true;
  h.mainState = PyThreadState_Get();
  // 10. sys.path of the main interpreter, and orvo imported once there.
  if (!setSysList("path", h.searchPath)) PyErr_Clear();
  if (PyObject* module = PyImport_ImportModule("orvo")) {
    Py_DECREF(module);
  } else {
    logError("Can't init orvo module!");
    PyErr_Clear();
  }
  startInterruptWatcher();
}

bool pythonStarted() { return host().started; }
const std::string& pythonVersionText() { return host().versionText; }
const std::vector<std::string>& pythonArguments() { return host().args; }
void setPythonArguments(const std::vector<std::string>& p_args) { host().args = p_args; }
const std::vector<std::string>& pythonSearchPath() { return host().searchPath; }
std::vector<std::string>& pythonPathSetting() { return host().pathSetting; }
const std::string& pythonUserSiteFolder() { return host().userSite; }
const char* pythonStandardExtensionFolder() { return kStandardExtensions; }
PyThreadState* pythonMainThreadState() { return host().mainState; }

void pythonRunStarted() { ++g_runDepth; }
void pythonRunEnded() {
  if (g_runDepth > 0) --g_runDepth;
}

bool setSysList(const char* p_name, const std::vector<std::string>& p_items) {
  PyObject* list = PyList_New(Py_ssize_t(p_items.size()));
  if (!list) return false;
  for (size_t i = 0; i < p_items.size(); ++i) {
    PyObject* item = PyUnicode_DecodeUTF8(p_items[i].data(), Py_ssize_t(p_items[i].size()), "surrogateescape");
    if (!item) {
      Py_DECREF(list);
      return false;
    }
    PyList_SET_ITEM(list, Py_ssize_t(i), item);
  }
  const bool ok = PySys_SetObject(p_name, list) == 0;
  Py_DECREF(list);
  return ok;
}

}  // namespace orvo
