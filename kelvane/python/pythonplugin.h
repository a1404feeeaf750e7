// PythonPlugin: one plugin (a file run from the command line, the plugin menu or an opened file),
// or the console's interpreter context. A running plugin owns a sub-interpreter of its own; every
// entry into Python first makes the target plugin current (a swap of the interpreter's current
// thread state). A run is a whole file, one piece of source text, or one stored callable; runs
// may nest (a callback raised by a module function of another run), and each run restores the
// plugin that was current before it when it ends.
//
// After the outermost run a plugin with an owner ends unless it is kept alive: one of its five
// callbacks holds a callable, or it has a window. The console (no owner) never ends that way.
//
// Deliberately not here: the plugin menu's entries (the plugin list fills them).
//
// Main thread only; the interpreter lock is taken once at start-up and never released.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "python/pythonapi.h"

namespace orvo {

class PluginManager;
class Window;
struct PyCallbacksObject;
struct PySceneObjectWrapper;
struct PyMaterialWrapper;

class PythonPlugin {
 public:
  PythonPlugin(PluginManager* p_owner, const std::string& p_path);
  ~PythonPlugin();
  PythonPlugin(const PythonPlugin&) = delete;
  PythonPlugin& operator=(const PythonPlugin&) = delete;

  // Creates the sub-interpreter, sends its output to the log, imports orvo, makes the callbacks
  // object; with a path also installs the requirements beside it and runs the file. On a running
  // plugin only makes it current. False when the plugin's file did not run to its end (as
  // runFile), or no interpreter could be made for it.
  bool start();
  // False when the file could not be run (Python not running, the file unreadable) or its run
  // ended with an uncaught error other than SystemExit (whose code the program leaves with).
  bool runFile(const std::string& p_path);
  void runCommand(const std::string& p_source);
  // Calls a stored callable without arguments; errors never propagate. Null does nothing.
  void runCallback(PyObject* p_callable);
  // Ends the plugin (onShutdownPlugin first); inside a run only marks the close as pending.
  void close();

  bool isRunning() const { return m_threadState != nullptr; }
  bool isKeptAlive() const;
  bool isInRun() const { return m_runDepth > 0; }
  void makeCurrent();
  static PythonPlugin* current();
  // True while the record exists (wrappers of ended plugins check before touching it).
  static bool exists(const PythonPlugin* p_plugin);

  // A plugin window joins the plugin: registered under its title ("py_" + the title, with "/"
  // and control characters replaced by "_") and shown in a floating frame of its own.
  void addWindow(Window* p_window);
  // The window leaves the plugin: its frame closes, its name is unregistered and its wrappers
  // let it go. A plugin left without windows and callbacks ends.
  void removeWindow(Window* p_window);
  // As removeWindow, but the window lives on (it was placed in a drawer or a scroll box).
  void detachWindow(Window* p_window);
  bool ownsWindow(const Window* p_window) const;
  const std::unordered_set<Window*>& windows() const { return m_windows; }
  bool hasWindow(const std::string& p_title) const;

  void addSceneObjectWrapper(PySceneObjectWrapper* p_wrapper);
  void removeSceneObjectWrapper(PySceneObjectWrapper* p_wrapper);
  void addMaterialWrapper(PyMaterialWrapper* p_wrapper);
  void removeMaterialWrapper(PyMaterialWrapper* p_wrapper);
  void addSubroutineWrapper(PyObject* p_wrapper);
  void removeSubroutineWrapper(PyObject* p_wrapper);
  // The scene was replaced: every registered wrapper dies (it never comes back to life).
  void markWrappersDead();

  // Installs the requirements file beside the plugin into the user site folder.
  void installRequirements();

  PyCallbacksObject* callbacks() const { return m_callbacks; }
  PluginManager* owner() const { return m_owner; }
  const std::string& path() const { return m_path; }

 private:
  friend class PluginRun;
  void beginRun();
  void endRun();
  // A file's or a command's uncaught error: SystemExit asks the program to leave with its code,
  // KeyboardInterrupt ends the plugin, anything else prints its traceback to the log. True for
  // SystemExit.
  bool handleRunError();
  void leaveWindow(Window* p_window, bool p_release);

  PyThreadState* m_threadState = nullptr;  // null while not running
  PyObject* m_module = nullptr;            // owned reference
  PyCallbacksObject* m_callbacks = nullptr;  // owned reference
  std::string m_path;  // "/" separators; empty for the console
  int m_runDepth = 0;
  bool m_closePending = false;
  bool m_closing = false;
  bool m_interrupted = false;  // the run ended with KeyboardInterrupt
  PluginManager* m_owner = nullptr;  // null for the console
  std::unordered_set<PySceneObjectWrapper*> m_sceneObjectWrappers;
  std::unordered_set<PyMaterialWrapper*> m_materialWrappers;
  std::unordered_set<PyObject*> m_subroutineWrappers;
  std::unordered_set<Window*> m_windows;
};

}  // namespace orvo
