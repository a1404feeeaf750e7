// ScriptHost: the seam through which the application reaches the Python host. The host lives
// in a library above the application (it drives the editor), so the application only knows this
// interface; the host installs itself before the program's entry point runs (a start-up
// registration linked into the program and the tools). Without a host, scripts are reported as
// not run and the console says Python is not available.
//
// Everything here runs on the main thread, unless said otherwise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/termination.h"

namespace orvo {

class Menu;

// The console's own interpreter context: one per console window.
class ScriptConsole {
 public:
  virtual ~ScriptConsole() = default;
  // Runs one line (or several) of source text in the console's interpreter.
  virtual void runLine(const std::string& p_source) = 0;
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Start-up, before the GUI and the editor exist: the interpreter's argument list and the extra
  // module folder of "-pypath" (empty when absent).
  virtual void start(const std::vector<std::string>& p_args, const std::string& p_extraPath) = 0;
  // A script given on the command line or opened as a file: run as a plugin. False when its file
  // could not be run or its run ended with an uncaught error (its traceback is in the log); a
  // SystemExit is no failure here, the program leaves with its code.
  virtual bool runScript(const std::string& p_path) = 0;
  // The editor's events for plugins: the scene was replaced (loaded, new, read back from the
  // history), a change was committed to the history, the main window got the focus back, and
  // the per-frame update with the frame clock (seconds). The last two answer whether a plugin's
  // callable ran: no interaction of the user's ends with them, so the editor records what the
  // callables changed itself.
  virtual void sceneReplaced() = 0;
  virtual void sceneChanged() = 0;
  virtual bool focusRegained() = 0;
  virtual bool frameUpdate(double p_now) = 0;
  // True while a running plugin waits for the periodic update: the main loop then runs its
  // per-frame update even when no frame is active (a headless script's callbacks).
  virtual bool wantsFrameUpdates() const = 0;
  // True while any plugin is still running (a callback or a window keeps it after its file ran).
  virtual bool anyPluginRunning() const = 0;
  // The console's interpreter context, started; null when Python is not running.
  virtual std::unique_ptr<ScriptConsole> openConsole() = 0;
  // The main menu's "Plugins" submenu, new or rebuilt: the host fills it with its fixed entries
  // and the plugins of the plugin folders (closing every running listed plugin).
  virtual void fillPluginMenu(Menu& r_menu) { (void)r_menu; }
  // "Python 3.11.2": the text the console's banner shows.
  virtual std::string versionText() const = 0;
};

// The installed host, or null. Installing replaces the previous one (not owned).
void installScriptHost(ScriptHost* p_host);
ScriptHost* scriptHost();

// Asks the program to leave through its quit path at the end of the current main-loop pass,
// with this exit code (a script's SystemExit). The first request wins.
void requestExitAtEndOfPass(int p_code);
// The pending request's code; false when none.
bool exitRequested(int& r_code);
// Drops the pending request (the user kept the program open when asked about unsaved changes).
void cancelExitRequest();

// The program's way out on a termination signal (the unsaved change autosaved, the instance
// lock, the preferences, exit code 128 + the signal), for the host to take itself when a run
// holds the main thread where nothing can interrupt it. It is then called on another thread,
// with the main thread held still (it can no longer run Python, nor return into the program).
// Null until the program installs it (the tools never do).
void setTerminationLeave(void (*p_leave)());
void (*terminationLeave())();

// True once this run has failed: the command-line script ended with an uncaught error, or a line
// of -commands failed. Every way out of the program but an explicit exit code then leaves with 1.
bool automationHasFailed();

}  // namespace orvo
