#include "python/pythonplugin.h"
#include "python/pyuicontrols.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "app/editor.h"
#include "app/scripthost.h"
#include "core/actionnames.h"
#include "core/filestream.h"
#include "core/log.h"
#include "core/path.h"
#include "core/termination.h"
#include "gui/uiframe.h"
#include "gui/window.h"
#include "gui/windowstack.h"
#include "python/pluginmanager.h"
#include "python/pycallback.h"
#include "python/pylayer.h"
#include "python/pythonhost.h"
#include "python/wrappers.h"

extern char** environ;

namespace orvo {

namespace {

PythonPlugin* g_current = nullptr;
std::unordered_set<const PythonPlugin*>& livePlugins() {
  static std::unordered_set<const PythonPlugin*> s_plugins;
  return s_plugins;
}

// Sends the interpreter's standard output to orvo.log and its standard error to orvo.err.
constexpr const char* kRedirect =
    "import sys\nimport orvo\nclass _orvo_log:\n    def write(self, txt):\n        orvo.log(txt)\n"
    "    def flush(self):\n        pass\nclass _orvo_err:\n    def write(self, txt):\n        orvo.err(txt)\n"
    "    def flush(self):\n        pass\nsys.stdout = _orvo_log()\nsys.stderr = _orvo_err()\n";

// exit() and quit() as an interactive interpreter has them (the interpreter starts without its
// site module, which is what defines them): both raise SystemExit with the code given, so they
// leave as sys.exit does. Defined in a namespace of their own, nothing is left in __main__.
constexpr const char* kQuitters =
    "import builtins\nclass Quitter:\n    def __init__(self, name):\n        self.name = name\n"
    "    def __repr__(self):\n        return 'Use %s() to exit' % self.name\n"
    "    def __call__(self, code=None):\n        raise SystemExit(code)\n"
    "builtins.exit = Quitter('exit')\nbuiltins.quit = Quitter('quit')\n";

// The program writes and reads numbers with "." as the decimal point (scene text, exports, the
// commands of automation runs): a plugin that sets a locale for its own texts sets it for the
// whole process, and a decimal comma would end up in every file written after it. Its choice
// holds for every category but the numeric one, which goes back to "C" after each change.
constexpr const char* kNumericLocale =
    "import _locale, sys\n"
    "def _keep(original):\n"
    "    def setlocale(category, locale=None):\n"
    "        result = original(category, locale)\n"
    "        if locale is not None and category in (_locale.LC_ALL, _locale.LC_NUMERIC):\n"
    "            original(_locale.LC_NUMERIC, 'C')\n"
    "        return result\n"
    "    setlocale.keepsNumbers = True\n"
    "    setlocale.__doc__ = original.__doc__\n"
    "    return setlocale\n"
    "if not getattr(_locale.setlocale, 'keepsNumbers', False):\n"
    "    _locale.setlocale = _keep(_locale.setlocale)\n"
    "if 'locale' in sys.modules:\n"
    "    sys.modules['locale']._setlocale = _locale.setlocale\n";

// Runs source text in __main__ of the current interpreter; the error, if any, stays pending.
bool runSource(const char* p_source, const char* p_fileName) {
  PyObject* main = PyImport_AddModule("__main__");  // borrowed
  if (!main) return false;
  PyObject* globals = PyModule_GetDict(main);  // borrowed
  PyObject* code = Py_CompileString(p_source, p_fileName, Py_file_input);
  if (!code) return false;
  PyObject* result = PyEval_EvalCode(code, globals, globals);
  Py_DECREF(code);
  if (!result) return false;
  Py_DECREF(result);
  return true;
}

// Runs source text in a namespace of its own in the current interpreter; the error, if any,
// stays pending.
bool runIsolated(const char* p_source, const char* p_fileName) {
  PyObject* globals = PyDict_New();
  if (!globals) return false;
  bool ok = PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) == 0;
  PyObject* code = ok ? Py_CompileString(p_source, p_fileName, Py_file_input) : nullptr;
  PyObject* result = code ? PyEval_EvalCode(code, globals, globals) : nullptr;
  ok = result != nullptr;
  Py_XDECREF(result);
  Py_XDECREF(code);
  Py_DECREF(globals);
  return ok;
}

std::string folderOf(const std::string& p_path) { return pathFolder(p_path.c_str()); }

// Writes a text object to the log at the error level, as the log can hold it: a character UTF-8
// cannot carry as its backslash escape, NUL characters left out.
void logErrorText(PyObject* p_text) {
  PyObject* bytes = p_text ? PyUnicode_AsEncodedString(p_text, "utf-8", "backslashreplace") : nullptr;
  if (!bytes) {
    PyErr_Clear();
    return;
  }
  std::string text;
  const char* data = PyBytes_AS_STRING(bytes);
  for (Py_ssize_t i = 0; i < PyBytes_GET_SIZE(bytes); ++i)
    if (data[i] != '\0') text.push_back(data[i]);
  Py_DECREF(bytes);
  if (!text.empty()) logErrorRaw(text.c_str());
}

// The traceback text of an error, as the interpreter's top level prints it; at least the type's
// name when it cannot be formatted. A new reference.
PyObject* formatError(PyObject* p_type, PyObject* p_value, PyObject* p_trace) {
  PyObject* text = nullptr;
  if (PyObject* module = PyImport_ImportModule("traceback")) {
    PyObject* lines = PyObject_CallMethod(module, "format_exception", "OOO", p_type, p_value, p_trace);
    PyObject* empty = lines ? PyUnicode_FromString("") : nullptr;
    text = empty ? PyUnicode_Join(empty, lines) : nullptr;
    Py_XDECREF(empty);
    Py_XDECREF(lines);
    Py_DECREF(module);
  }
  if (!text) {
    PyErr_Clear();
    const char* name = PyType_Check(p_type) ? reinterpret_cast<PyTypeObject*>(p_type)->tp_name : "error";
    text = PyUnicode_FromFormat("%s\n", name);
  }
  return text;
}

// Prints the pending error with its traceback to sys.stderr, that is to the log, as the
// interpreter's top level does (a plugin's own sys.excepthook reports it its way; sys.last_type,
// sys.last_value and sys.last_traceback are set for post-mortem tools in the console). The
// interpreter's own printing is not used: when its text cannot be written (no sys.stderr, or one
// whose write fails) it falls back to a dump that asks for the main interpreter's lock while this
// interpreter holds it, and waits for ever. The text is formatted here, and when sys.stderr does
// not take it, it goes to the log directly.
void printPendingError() {
  if (!PyErr_Occurred()) return;
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  if (value && trace) PyException_SetTraceback(value, trace);
  PyObject* const pyType = type ? type : Py_None;
  PyObject* const pyValue = value ? value : Py_None;
  PyObject* const pyTrace = trace ? trace : Py_None;
  if (PySys_SetObject("last_type", pyType) != 0 || PySys_SetObject("last_value", pyValue) != 0 ||
      PySys_SetObject("last_traceback", pyTrace) != 0)
    PyErr_Clear();
  bool reported = false;
  PyObject* hook = PySys_GetObject("excepthook");  // borrowed
  if (hook && hook != PySys_GetObject("__excepthook__")) {
    PyObject* result = PyObject_CallFunctionObjArgs(hook, pyType, pyValue, pyTrace, nullptr);
    reported = result != nullptr;
    Py_XDECREF(result);
    PyErr_Clear();
  }
  PyObject* errors = PySys_GetObject("stderr");  // borrowed
  // A plugin that set sys.stderr to None asked for silence, as the interpreter gives it.
  if (!reported && errors != Py_None) {
    PyObject* text = formatError(pyType, pyValue, pyTrace);
    PyObject* written = errors && text ? PyObject_CallMethod(errors, "write", "O", text) : nullptr;
    if (written) {
      Py_DECREF(written);
      Py_XDECREF(PyObject_CallMethod(errors, "flush", nullptr));
    }
    PyErr_Clear();
    if (!written) logErrorText(text);
    Py_XDECREF(text);
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  PyErr_Clear();
}

// How long the daemon threads of an ending plugin get to leave.
constexpr auto kThreadGrace = std::chrono::seconds(1);

// The ids of the threads of p_self's interpreter other than p_self.
std::vector<unsigned long> otherThreads(PyThreadState* p_self) {
  std::vector<unsigned long> ids;
  for (PyThreadState* t = PyInterpreterState_ThreadHead(PyThreadState_GetInterpreter(p_self)); t;
       t = PyThreadState_Next(t))
    if (t != p_self) ids.push_back(t->thread_id);
  return ids;
}

// True while a thread started through threading, other than the main one and not a daemon,
// still runs: those are the threads an interpreter's end waits for.
bool nonDaemonThreadRunning(PyObject* p_threading) {
  PyObject* main = PyObject_CallMethod(p_threading, "main_thread", nullptr);
  PyObject* threads = main ? PyObject_CallMethod(p_threading, "enumerate", nullptr) : nullptr;
  PyObject* sequence = threads ? PySequence_Fast(threads, "threads") : nullptr;
  bool running = false;
  for (Py_ssize_t i = 0; sequence && !running && i < PySequence_Fast_GET_SIZE(sequence); ++i) {
    PyObject* thread = PySequence_Fast_GET_ITEM(sequence, i);  // borrowed
    if (thread == main) continue;
    PyObject* daemon = PyObject_GetAttrString(thread, "daemon");
    PyObject* alive = PyObject_CallMethod(thread, "is_alive", nullptr);
    running = daemon && alive && PyObject_IsTrue(daemon) == 0 && PyObject_IsTrue(alive) == 1;
    Py_XDECREF(daemon);
    Py_XDECREF(alive);
  }
  Py_XDECREF(sequence);
  Py_XDECREF(threads);
  Py_XDECREF(main);
  PyErr_Clear();
  return running;
}

// An interpreter may only end in its last thread: ending it while a thread it started still runs
// aborts the process. Runs in p_self, the current thread state. The threads are waited for as at
// the end of any interpreter (threading's shutdown joins the non-daemon ones); those left (daemon
// threads) get SystemExit raised in them and a moment to leave. False when one still runs.
bool endOtherThreads(PyThreadState* p_self) {
  if (otherThreads(p_self).empty()) return true;
  if (PyObject* threading = PyDict_GetItemString(PyImport_GetModuleDict(), "threading")) {  // borrowed
    // The wait is the program's own: threading's would hold the main thread for as long as a
    // thread runs, for ever for one that never ends, deaf to Ctrl+C and SIGTERM. A termination
    // signal ends the wait; the threads are then treated as daemon ones below.
    bool waited = true;
    while (nonDaemonThreadRunning(threading)) {
      if (pendingTerminationSignal() != 0) {
        waited = false;
        break;
      }
      Py_BEGIN_ALLOW_THREADS
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Py_END_ALLOW_THREADS
    }
    PyObject* result = waited ? PyObject_CallMethod(threading, "_shutdown", nullptr) : nullptr;
    if (waited && !result) printPendingError();
    Py_XDECREF(result);
  }
  const auto deadline = std::chrono::steady_clock::now() + kThreadGrace;
  for (int round = 0;; ++round) {
    const std::vector<unsigned long> ids = otherThreads(p_self);
    if (ids.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Again now and then: a thread may catch it once.
    if (round % 5 == 0)
      for (unsigned long id : ids) PyThreadState_SetAsyncExc(id, PyExc_SystemExit);
    Py_BEGIN_ALLOW_THREADS
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Py_END_ALLOW_THREADS
  }
}

// The name of an extension module of the current interpreter that keeps state of its own for
// the whole process (one loaded from outside the standard library whose initialisation is the
// single-phase kind, as numpy's core is); empty when there is none. Such a module's state holds
// objects of the interpreter that first loaded it: once that interpreter has ended, the next
// import of the module, in any plugin, works on freed objects and crashes the program.
std::string processWideExtension() {
  const std::string standard = std::string(pythonStandardExtensionFolder()) + "/";
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  PyObject *key = nullptr, *module = nullptr;
  Py_ssize_t position = 0;
  std::string found;
  while (found.empty() && modules && PyDict_Next(modules, &position, &key, &module)) {
    if (!PyModule_Check(module)) continue;
    const PyModuleDef* definition = PyModule_GetDef(module);
    if (!definition || definition->m_slots) continue;
    // Modules built into the program or the interpreter have no file.
    PyObject* file = PyModule_GetFilenameObject(module);
    const char* path = file ? PyUnicode_AsUTF8(file) : nullptr;
    if (path && std::strncmp(path, standard.c_str(), standard.size()) != 0) {
      const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
      found = name ? name : path;
    }
    Py_XDECREF(file);
    PyErr_Clear();
  }
  return found;
}

}  // namespace

// One run of a plugin: makes it current and marks it running; at the end restores the plugin
// that was current before and applies the end-of-run rule.
class PluginRun {
 public:
  explicit PluginRun(PythonPlugin& r_plugin) : m_plugin(r_plugin), m_previous(g_current) {
    m_plugin.makeCurrent();
    m_outerState = pythonRunEntered(PyThreadState_Get());
    m_plugin.beginRun();
  }
  ~PluginRun() {
    if (PythonPlugin::exists(&m_plugin)) m_plugin.endRun();
    // Back to the interpreter the outer run was in, else to the main interpreter.
    if (m_previous && PythonPlugin::exists(m_previous) && m_previous->isRunning()) {
      m_previous->makeCurrent();
    } else {
      g_current = nullptr;
      PyThreadState_Swap(pythonMainThreadState());
    }
    pythonRunLeft(m_outerState);
  }

 private:
  PythonPlugin& m_plugin;
  PythonPlugin* m_previous;
  PyThreadState* m_outerState = nullptr;
};

PythonPlugin::PythonPlugin(PluginManager* p_owner, const std::string& p_path) : m_path(p_path), m_owner(p_owner) {
  m_sceneObjectWrappers.reserve(8);
  m_materialWrappers.reserve(8);
  m_subroutineWrappers.reserve(8);
  m_windows.reserve(8);
  livePlugins().insert(this);
}

PythonPlugin::~PythonPlugin() {
  m_runDepth = 0;
  close();
  livePlugins().erase(this);
  if (g_current == this) g_current = nullptr;
}

PythonPlugin* PythonPlugin::current() { return g_current; }

bool PythonPlugin::exists(const PythonPlugin* p_plugin) { return livePlugins().count(p_plugin) != 0; }

void PythonPlugin::makeCurrent() {
  if (!m_threadState) return;
  if (g_current == this && PyThreadState_Get() == m_threadState) return;
  PyThreadState_Swap(m_threadState);
  g_current = this;
}

bool PythonPlugin::start() {
  // 1.
  if (m_threadState) {
    makeCurrent();
    return true;
  }
  // Without an interpreter the plugin stays stopped; its runs report that Python isn't running.
  if (!pythonStarted()) return m_path.empty() || runFile(m_path);
  // 2.
  PyThreadState* previous = PyThreadState_Get();
  PythonPlugin* previousPlugin = g_current;
  PyThreadState* state = Py_NewInterpreter();
  if (!state) {
    PyThreadState_Swap(previous);
    logError("Unable to create an interpreter for %s", m_path.empty() ? "the console" : m_path.c_str());
    return false;
  }
  m_threadState = state;
  g_current = this;
  m_interrupted = false;
  // 3. Output to the log.
  if (!runSource(kRedirect, "<orvo>")) PyErr_Clear();
  if (!runIsolated(kQuitters, "<orvo>")) PyErr_Clear();
  if (!runIsolated(kNumericLocale, "<orvo>")) PyErr_Clear();
  // 4. The search path: the path setting with the plugin's folder appended; the console resets
  //    the setting to the search path of start-up.
  std::vector<std::string>& setting = pythonPathSetting();
  if (!m_path.empty())
    setting.push_back(folderOf(m_path));
  else
    setting = pythonSearchPath();
  if (!setSysList("path", setting)) PyErr_Clear();
  // 5. orvo and this interpreter's callbacks object.
  m_module = PyImport_ImportModule("orvo");
  if (m_module) {
    m_callbacks = newCallbacksObject();
    if (m_callbacks && PyObject_SetAttrString(m_module, "callbacks", reinterpret_cast<PyObject*>(m_callbacks)) != 0)
      printPendingError();
  } else {
    printPendingError();
  }
  // 6.
  bool ran = true;
  if (!m_path.empty()) {
    installRequirements();
    ran = runFile(m_path);
  }
  // A start from inside another plugin's run goes back to it.
  if (PythonPlugin::exists(previousPlugin) && previousPlugin && previousPlugin->isRunning() && previousPlugin != this)
    previousPlugin->makeCurrent();
  return ran;
}

bool PythonPlugin::runFile(const std::string& p_path) {
  // 1.
  if (!m_threadState) {
    logError("Unable to run file %s, Python isn't running", p_path.c_str());
    return false;
  }
  PluginRun run(*this);
  // 2. sys.argv.
  if (!setSysList("argv", pythonArguments())) PyErr_Clear();
  // 3-4. Only a file: a folder would run as an empty program, and a pipe would hold the open
  //      (and the program) until something writes to it.
  FileStream file;
  if (!file.open(p_path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS)) {
    logError("Unable to open file %s", p_path.c_str());
    return false;
  }
  std::string source(size_t(file.size()), '\0');
  const bool whole = file.read(source.data(), file.size()) == file.size();
  file.close();
  if (!whole) {
    logError("Unable to open file %s", p_path.c_str());
    return false;
  }
  // The interpreter reads the text up to its first NUL: a file damaged by one would run its first
  // part alone and end as if it had run whole. Refused as the interpreter refuses such a file.
  const size_t nul = source.find('\0');
  if (nul != std::string::npos) {
    const int line = 1 + int(std::count(source.begin(), source.begin() + std::ptrdiff_t(nul), '\n'));
    const size_t lineStart = source.rfind('\n', nul);
    const int column = 1 + int(nul - (lineStart == std::string::npos ? 0 : lineStart + 1));
    PyErr_SetString(PyExc_SyntaxError, "source code cannot contain null bytes");
    PyErr_SyntaxLocationEx(p_path.c_str(), line, column);
    handleRunError();
    return false;
  }
  // 5.
  return runSource(source.c_str(), p_path.c_str()) || handleRunError();
}

void PythonPlugin::runCommand(const std::string& p_source) {
  if (!m_threadState) {
    logError("Unable to run command, Python isn't running");
    logError("Command was:");
    logError("%s", p_source.c_str());
    return;
  }
  PluginRun run(*this);
  if (!runSource(p_source.c_str(), "<string>")) handleRunError();
}

namespace {

// One error line for a failed callback: the type's name and the value's repr ("ValueError:
// ValueError('bad')"); the name alone when the repr itself fails.
void logCallbackFailure(PyObject* p_type, PyObject* p_value) {
  const char* name = PyType_Check(p_type) ? reinterpret_cast<PyTypeObject*>(p_type)->tp_name : "error";
  PyObject* repr = p_value ? PyObject_Repr(p_value) : nullptr;
  const char* text = repr ? PyUnicode_AsUTF8(repr) : nullptr;
  if (text)
    logError("%s: %s", name, text);
  else
    logError("%s", name);
  Py_XDECREF(repr);
  PyErr_Clear();
}

}  // namespace

void PythonPlugin::runCallback(PyObject* p_callable) {
  // 1.
  if (!m_threadState) {
    logError("Unable to run callback, Python isn't running");
    return;
  }
  if (!p_callable) return;
  // 2.
  PluginRun run(*this);
  // 3.
  PyObject *keptType = nullptr, *keptValue = nullptr, *keptTrace = nullptr;
  PyErr_Fetch(&keptType, &keptValue, &keptTrace);
  // 4.
  PyObject* arguments = PyTuple_New(0);
  PyObject* result = arguments ? PyObject_Call(p_callable, arguments, nullptr) : nullptr;
  Py_XDECREF(result);
  // 5. An error never propagates; a plain text as its value is logged as it stands, any other
  //    failure as its type and representation, so that a raising callback is never silent. A
  //    SystemExit or an interrupt is a request, not a failure, and is not logged.
  if (!result) {
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    if (value && PyUnicode_Check(value)) {
      if (const char* text = PyUnicode_AsUTF8(value)) logErrorRaw(text);
      PyErr_Clear();
    } else if (type && PyErr_GivenExceptionMatches(type, PyExc_Exception)) {
      PyErr_NormalizeException(&type, &value, &trace);
      logCallbackFailure(type, value);
    }
    if (type && PyErr_GivenExceptionMatches(type, PyExc_KeyboardInterrupt)) m_interrupted = true;
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    PyErr_Clear();
  }
  // 6.
  PyErr_Restore(keptType, keptValue, keptTrace);
  Py_XDECREF(arguments);
  // 7. The callback's changes are named so unless something else names the step: a callback
  //    that changed nothing (a periodic tick) must not name the user's next edit.
  setCallbackActionNameIfNone("Python Action");
}

namespace {

// A closed plugin window's frame goes at the end of the pass; the window leaves it now, so that
// a window opened under the same name before then (a callback that closes its window and builds
// it anew) gets a frame of its own, not the closed window's frame back.
void leaveFrameNow(Window* p_window) {
  if (auto* stack = dynamic_cast<WindowStack*>(p_window->parentControl())) stack->releaseWindow(p_window);
}

}  // namespace

void PythonPlugin::beginRun() {
  if (m_runDepth++ == 0) pythonRunStarted();
}

void PythonPlugin::endRun() {
  // 8. The outermost run decides.
  if (m_runDepth > 0 && --m_runDepth > 0) return;
  pythonRunEnded();
  if (m_closePending || m_interrupted) {
    m_closePending = false;
    close();
  } else if (m_owner && !isKeptAlive()) {
    close();
  }
}

bool PythonPlugin::handleRunError() {
  if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    // The program leaves through its quit path at the end of the pass, with the code: an int as
    // it is, None as 0, anything else logged and 1.
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    int exitCode = 1;
    PyObject* codeObject = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!codeObject) {
      // A code that cannot be read is no success: the reason goes to the log, the code is 1.
      if (PyErr_Occurred()) printPendingError();
      PyErr_Clear();
    } else if (codeObject == Py_None) {
      exitCode = 0;
    } else if (PyLong_Check(codeObject)) {
      exitCode = int(PyLong_AsLong(codeObject));
      if (exitCode == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        exitCode = 1;
      }
    } else {
      PyObject* text = PyObject_Str(codeObject);
      if (const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr) logError("%s", utf8);
      PyErr_Clear();
      Py_XDECREF(text);
    }
    Py_XDECREF(codeObject);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    requestExitAtEndOfPass(exitCode);
    return true;
  }
  if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) m_interrupted = true;
  // The traceback goes to sys.stderr, that is to the log as error lines.
  printPendingError();
  return false;
}

bool PythonPlugin::isKeptAlive() const {
  if (!m_windows.empty()) return true;
  if (!m_callbacks) return false;
  for (const PyCallback* slot : m_callbacks->slots)
    if (slot && slot->isSet()) return true;
  return false;
}

void PythonPlugin::close() {
  // 1-2.
  if (!m_threadState || m_closing) return;
  if (m_runDepth > 0) {
    m_closePending = true;
    return;
  }
  m_closing = true;
  PythonPlugin* previous = g_current != this ? g_current : nullptr;
  // 3. onShutdownPlugin (a close it asks for is ignored: this one is under way).
  makeCurrent();
  if (m_callbacks && m_callbacks->slots[CALLBACK_SHUTDOWN_PLUGIN]) {
    PyObject* callable = m_callbacks->slots[CALLBACK_SHUTDOWN_PLUGIN]->getCallable();
    if (callable != Py_None) runCallback(callable);
    Py_DECREF(callable);
    makeCurrent();
  }
  m_closePending = false;
  // 4. The plugin's windows.
  const std::vector<Window*> windows(m_windows.begin(), m_windows.end());
  m_windows.clear();
  for (Window* window : windows) {
    if (!window) continue;
    SmartReference<Window> keep(window);
    releasePluginWindow(window);
    if (Editor::Main) {
      const std::string name = window->getName();
      Editor::Main->destroyWindow(name);
      Editor::Main->unregisterWindow(name);
    }
    leaveFrameNow(window);
  }
  // Threads the plugin started end first; one that will not leaves the interpreter as it is
  // (it cannot end under a running thread) until the program ends.
  PyThreadState_Swap(m_threadState);
  const bool threadsEnded = endOtherThreads(m_threadState);
  if (!threadsEnded)
    logError("%s: a thread it started is still running; its interpreter stays until the program ends",
             m_path.empty() ? "the console" : m_path.c_str());
  // 5. The wrappers of this interpreter that outlive it see a plugin without sets.
  for (PySceneObjectWrapper* wrapper : m_sceneObjectWrappers) wrapper->plugin = nullptr;
  for (PyMaterialWrapper* wrapper : m_materialWrappers) wrapper->plugin = nullptr;
  for (PyObject* wrapper : m_subroutineWrappers) reinterpret_cast<PySubroutineWrapper*>(wrapper)->plugin = nullptr;
  m_sceneObjectWrappers.clear();
  m_materialWrappers.clear();
  m_subroutineWrappers.clear();
  Py_CLEAR(m_callbacks);
  Py_CLEAR(m_module);
  PyThreadState_Swap(m_threadState);
  releaseLayerTypes(this);
  const std::string extension = threadsEnded ? processWideExtension() : std::string();
  if (!extension.empty())
    logWarning("%s: its interpreter stays until the program ends: the extension module %s cannot be loaded "
               "again once it has ended",
               m_path.empty() ? "the console" : m_path.c_str(), extension.c_str());
  if (threadsEnded && extension.empty()) Py_EndInterpreter(m_threadState);
  // 6. Its folder leaves the path setting.
  if (!m_path.empty()) {
    std::vector<std::string>& setting = pythonPathSetting();
    const auto found = std::find(setting.begin(), setting.end(), folderOf(m_path));
    if (found != setting.end()) setting.erase(found);
  }
  // 7.
  m_threadState = nullptr;
  g_current = nullptr;
  m_closing = false;
  if (previous && PythonPlugin::exists(previous) && previous->isRunning())
    previous->makeCurrent();
  else
    PyThreadState_Swap(pythonMainThreadState());
  // 8.
  if (m_owner) m_owner->pluginEnded(this);
}

void PythonPlugin::addWindow(Window* p_window) {
  if (!p_window) return;
  m_windows.insert(p_window);
  const std::string name = pluginWindowName(p_window->getText());
  p_window->setName(name);
  if (!Editor::Main) return;
  Editor::Main->registerWindow(name, SmartReference<Window>(p_window));
  if (Window* found = Editor::Main->findWindow(name)) UIFrame::showWindow(SmartReference<Window>(found));
}

void PythonPlugin::removeWindow(Window* p_window) { leaveWindow(p_window, true); }

void PythonPlugin::detachWindow(Window* p_window) { leaveWindow(p_window, false); }

void PythonPlugin::leaveWindow(Window* p_window, bool p_release) {
  if (!p_window || !m_windows.count(p_window)) return;
  SmartReference<Window> keep(p_window);
  m_windows.erase(p_window);
  if (p_release) releasePluginWindow(p_window);
  if (Editor::Main) {
    const std::string name = p_window->getName();
    Editor::Main->destroyWindow(name);
    Editor::Main->unregisterWindow(name);
  }
  leaveFrameNow(p_window);
  // Inside a run the end of the outermost run decides: a callback that closes its window and
  // opens a new one in its place keeps its plugin.
  if (m_windows.empty() && m_owner && !isKeptAlive() && m_runDepth == 0) close();
}

bool PythonPlugin::ownsWindow(const Window* p_window) const {
  return p_window && m_windows.count(const_cast<Window*>(p_window)) > 0;
}

bool PythonPlugin::hasWindow(const std::string& p_title) const {
  const std::string name = pluginWindowName(p_title);
  for (const Window* window : m_windows)
    if (window && window->getName() == name) return true;
  return false;
}

void PythonPlugin::addSceneObjectWrapper(PySceneObjectWrapper* p_wrapper) { m_sceneObjectWrappers.insert(p_wrapper); }
void PythonPlugin::removeSceneObjectWrapper(PySceneObjectWrapper* p_wrapper) {
  if (p_wrapper) m_sceneObjectWrappers.erase(p_wrapper);
}
void PythonPlugin::addMaterialWrapper(PyMaterialWrapper* p_wrapper) { m_materialWrappers.insert(p_wrapper); }
void PythonPlugin::removeMaterialWrapper(PyMaterialWrapper* p_wrapper) {
  if (p_wrapper) m_materialWrappers.erase(p_wrapper);
}
void PythonPlugin::addSubroutineWrapper(PyObject* p_wrapper) { m_subroutineWrappers.insert(p_wrapper); }
void PythonPlugin::removeSubroutineWrapper(PyObject* p_wrapper) {
  if (p_wrapper) m_subroutineWrappers.erase(p_wrapper);
}

void PythonPlugin::markWrappersDead() {
  for (PySceneObjectWrapper* wrapper : m_sceneObjectWrappers) wrapper->alive = false;
  for (PyMaterialWrapper* wrapper : m_materialWrappers) wrapper->alive = false;
  for (PyObject* wrapper : m_subroutineWrappers) reinterpret_cast<PySubroutineWrapper*>(wrapper)->alive = false;
}

void PythonPlugin::installRequirements() {
  // 1-2.
  const std::string requirements = folderOf(m_path) + "requirements.txt";
  if (!isFileReadable(requirements.c_str())) return;
  // 3. Debian's pip, binary packages only, every one pinned by its hash, one attempt; an
  //    argument list and no shell.
  std::vector<std::string> args = {"/usr/bin/python3.11", "-m", "pip", "install", "--no-user", "--only-binary=:all:",
                                   "--require-hashes", "--target", pythonUserSiteFolder(), "--requirement",
                                   requirements};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  // The installer's interpreter is Debian's as it stands: the caller's PYTHONHOME, PYTHONPATH
  // and the like would point it elsewhere.
  std::vector<char*> environment;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "PYTHON", 6) != 0) environment.push_back(*e);
  environment.push_back(nullptr);
  const int spawned = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environment.data());
  int exitCode = 127;
  if (spawned == 0) {
    // A termination signal stops the installer: the program is ending.
    if (!waitChildUnlessTerminating(child, status))
      exitCode = 128 + pendingTerminationSignal();
    else
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  if (exitCode != 0)
    logError("requirements of %s were not installed (pip exit %d)", m_path.c_str(), exitCode);
}

}  // namespace orvo
