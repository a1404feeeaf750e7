// The Python host: the embedded interpreter (Debian's CPython 3.11), configured once at start-up
// with a search path of our own, and the process-wide state that every plugin shares.
//
// Search path, in order: Debian's standard library ("/usr/lib/python3.11" and its
// "lib-dynload"), the user site folder "$XDG_DATA_HOME/Pellivar Kelvane 4/site-packages", the
// "-pypath" entry, then the folders of running plugins. Plugins and installed packages therefore
// never shadow a standard module. No user-level Python on PATH and no environment variable
// (PYTHONPATH, PYTHONHOME) takes part.
//
// `orvo` is imported once in the main interpreter at start-up; the main interpreter itself runs
// no plugin code.
#pragma once

#include <string>
#include <vector>

#include "python/pythonapi.h"

namespace orvo {

class PluginManager;
class ScriptHost;

// Configures and starts the interpreter. A failure is logged ("Unable to initialize Python")
// and start-up goes on: every later run reports that Python isn't running.
void startPython(const std::vector<std::string>& p_args, const std::string& p_extraPath);
bool pythonStarted();
// "Python " and the first word of the interpreter's version.
const std::string& pythonVersionText();
// The argument list every plugin file gets as sys.argv; tools replace it between scripts.
const std::vector<std::string>& pythonArguments();
void setPythonArguments(const std::vector<std::string>& p_args);
// The search path of start-up (without plugin folders) and the current path setting (with the
// folders of running plugins).
const std::vector<std::string>& pythonSearchPath();
std::vector<std::string>& pythonPathSetting();
// The user site folder (the requirements' target).
const std::string& pythonUserSiteFolder();
// The folder of the standard library's extension modules.
const char* pythonStandardExtensionFolder();
// The main interpreter's thread state.
PyThreadState* pythonMainThreadState();

// Ctrl+C while a Python run is in progress raises KeyboardInterrupt in it; the watcher that does
// this starts with the interpreter. Runs tell it when they begin and end, and which thread state
// runs (each run, nested ones too: entered returns the outer one, which left gets back).
void pythonRunStarted();
void pythonRunEnded();
PyThreadState* pythonRunEntered(PyThreadState* p_state);
void pythonRunLeft(PyThreadState* p_outer);

// Writes a list of texts into sys.<p_name> of the current interpreter.
bool setSysList(const char* p_name, const std::vector<std::string>& p_items);

// The plugin list of the run (created on first use).
PluginManager& plugins();
// The host as the application sees it; the program's start-up registration installs it.
ScriptHost& pythonScriptHost();

}  // namespace orvo
