#include "python/pythonhost.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/scripthost.h"
#include "gui/menu.h"
#include "core/filesystem.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/termination.h"
#include "python/mainthreadguard.h"
#include "python/orvomodule.h"
#include "python/pluginmanager.h"
#include "python/pythonplugin.h"
#include "python/storeitems.h"

// The interpreter's own way to schedule a call in a given interpreter (exported, declared in its
// internal headers only): Py_AddPendingCall picks the main interpreter while the lock is let go.
extern "C" PyAPI_FUNC(int) _PyEval_AddPendingCall(PyInterpreterState* p_interpreter, int (*p_call)(void*), void* p_arg);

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
// thread of its own, interrupts the main thread with SIGUSR2, whose handler (on the main thread)
// schedules a pending call that raises KeyboardInterrupt in the innermost run's interpreter at
// its next check: the next instruction, or the end of a wait for a lock or an event.
//
// A call that waits in the system (reading a pipe, sleeping, select, recv, waiting for a
// child) never makes that check: the interpreter hands signals to Python code in the main
// interpreter only, and plugins run in interpreters of their own. Such a run has let go of the
// interpreter lock, so the host takes it: from then on the main thread can neither run Python
// nor return into the program, and the host leaves in its place through the program's way out
// (the same lines and exit code as a leave between passes), after logging where the run
// waited. Should the interpreter lock not come free either (a long call into the program or an
// extension holding it), the program leaves with 128 + the signal after the grace.
//
//   signal ─▶ watcher ─SIGUSR2─▶ main thread: pending call queued
//                │                  ├─ runs Python: KeyboardInterrupt, the run ends, the pass leaves
//                │ 50 ms, not raised └─ waits in the system ─▶ lock free
//                └─▶ taker: takes the interpreter lock ─▶ logs the waiting run ─▶ program's leave
//                 8 s: exit 128 + signal

std::atomic<int> g_runDepth{0};
// The thread state of the innermost run (the interpreter the main thread runs), else null.
std::atomic<PyThreadState*> g_runState{nullptr};
// Set when the pending call raised KeyboardInterrupt: the run is in Python and will end itself.
std::atomic<bool> g_interruptRaised{false};
// Set while a thread waits for the interpreter lock to leave in the main thread's place.
std::atomic<bool> g_taking{false};
// Set once the host leaves in the main thread's place: the grace no longer applies.
std::atomic<bool> g_hostLeaving{false};
pthread_t g_mainThread{};

// How long the watcher lets the interrupt work before it looks for a run waiting in the system
// (a polling loop's short sleeps end well within it, and its next instruction raises).
constexpr auto kInterruptCheck = std::chrono::milliseconds(200);
// How long the children still running get to end on SIGTERM when the program leaves without
// its own way out.
constexpr int kChildEndGraceMs = 2000;

int raiseKeyboardInterrupt(void*) {
  if (g_runDepth.load() == 0) return 0;
  g_interruptRaised = true;
  PyErr_SetNone(PyExc_KeyboardInterrupt);
  return -1;
}

void onInterruptRequest(int) {
  // The interpreter of the run, named: during a wait the interpreter lock is let go, and the
  // plain pending call would then go to the main interpreter, where nothing runs.
  PyThreadState* state = g_runState.load();
  if (state && g_runDepth.load() > 0)
    _PyEval_AddPendingCall(PyThreadState_GetInterpreter(state), &raiseKeyboardInterrupt, nullptr);
}

// Line p_number of a source file without its indentation and line break; empty when unreadable.
std::string sourceLine(const char* p_file, int p_number) {
  std::string text;
  std::FILE* file = p_file && p_number > 0 ? std::fopen(p_file, "r") : nullptr;
  if (!file) return text;
  char buffer[4096];
  for (int number = 1; std::fgets(buffer, sizeof(buffer), file); ) {
    const size_t length = std::strlen(buffer);
    if (number == p_number) text += buffer;
    // A line longer than the buffer comes in pieces.
    if (length > 0 && buffer[length - 1] == '\n' && number++ == p_number) break;
  }
  std::fclose(file);
  const size_t start = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t\r\n");
  return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// Error lines as the interpreter's own traceback of a KeyboardInterrupt, from the frames of the
// run the main thread is waiting in (held still, with the interpreter lock taken here).
void logWaitingRun(PyThreadState* p_state) {
  std::vector<std::string> lines;
  PyFrameObject* frame = p_state ? PyThreadState_GetFrame(p_state) : nullptr;
  while (frame) {
    PyCodeObject* code = PyFrame_GetCode(frame);
    const char* file = code ? PyUnicode_AsUTF8(code->co_filename) : nullptr;
    const char* name = code ? PyUnicode_AsUTF8(code->co_name) : nullptr;
    const int number = PyFrame_GetLineNumber(frame);
    const std::string source = sourceLine(file, number);
    char line[1200];
    std::snprintf(line, sizeof(line), "  File \"%s\", line %d, in %s", file ? file : "?", number, name ? name : "?");
    // Most recent first here; the lines are logged the other way round.
    if (!source.empty()) lines.push_back("    " + source);
    lines.emplace_back(line);
    Py_XDECREF(code);
    PyFrameObject* back = PyFrame_GetBack(frame);
    Py_DECREF(frame);
    frame = back;
  }
  PyErr_Clear();
  logError("Traceback (most recent call last):");
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) logError("%s", it->c_str());
  logError("KeyboardInterrupt");
}

[[noreturn]] void leaveWithoutTheProgram(int p_signal) {
  endChildProcesses(kChildEndGraceMs);
  std::fflush(nullptr);
  std::quick_exit(128 + p_signal);
}

// Waits for the interpreter lock. Got while the interrupt was not raised, the main thread waits
// in the system inside the run: the program leaves from here. Otherwise the lock goes back.
void takeWaitingRun() {
  const PyGILState_STATE held = PyGILState_Ensure();
  if (!g_interruptRaised.load() && g_runDepth.load() > 0) {
    if (void (*leave)() = terminationLeave()) {
      g_hostLeaving = true;
      logWaitingRun(g_runState.load());
      leave();
    }
  }
  PyGILState_Release(held);
  g_taking = false;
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
    const auto now = std::chrono::steady_clock::now();
    if (!sent) {
      sent = true;
      sentAt = now;
      g_interruptRaised = false;
      pthread_kill(g_mainThread, SIGUSR2);
    } else if (!g_interruptRaised.load() && now - sentAt > kInterruptCheck && !g_taking.exchange(true)) {
      // One at a time: the lock may come free only once the run has raised, and then goes back.
      std::thread(&takeWaitingRun).detach();
    } else if (now - sentAt > kInterruptGrace && !g_hostLeaving.load()) {
      std::fprintf(stderr, "WARNING: the Python run did not end after the interrupt; leaving\n");
      leaveWithoutTheProgram(pending);
    }
  }
}

void startInterruptWatcher() {
  g_mainThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = &onInterruptRequest;
  sigemptyset(&action.sa_mask);
  // Not restarted: a wait for a lock or an event then ends and runs the pending call. Every other
  // wait of the interpreter resumes by itself, and the program's own waits take the termination
  // signals' interruptions already.
  action.sa_flags = 0;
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
  bool focusRegained() override { return plugins().focusRegained(); }
  bool frameUpdate(double p_now) override { return plugins().frameUpdate(p_now); }
  bool wantsFrameUpdates() const override { return plugins().wantsPeriodicUpdates(); }
  bool anyPluginRunning() const override { return plugins().anyRunning(); }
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
PyThreadState* pythonRunEntered(PyThreadState* p_state) { return g_runState.exchange(p_state); }
void pythonRunLeft(PyThreadState* p_outer) { g_runState = p_outer; }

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
