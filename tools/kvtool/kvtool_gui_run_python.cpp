// kvtool gui run: Python plugins.
//   plugin FILE [ARG...]    FILE (relative to the script's folder) runs as a script given on the
//                           command line does, with sys.argv ["kvtool", ARG...]; its prints reach
//                           the log (print logged). The run's editor is made first, so that the
//                           plugin finds a scene.
#include <string>
#include <vector>

#include "core/path.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_pluginmenu.h"
#include "kvtool_gui_run_scene.h"
#include "python/pluginmanager.h"
#include "python/pythonhost.h"

namespace kvtool {

namespace {

std::string runPlugin(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "plugin FILE [ARG...]";
  std::string path = p_t[1];
  if (path.empty() || path[0] != '/') {
    const std::string folder = orvo::pathFolder(r_state.script.c_str());
    path = orvo::pathMakeAbsolute((folder + path).c_str(), nullptr);
  }
  if (!runEditorIfAny()) runEditor(r_state);
  runPluginMenu(r_state);
  std::vector<std::string> args = {"kvtool"};
  args.insert(args.end(), p_t.begin() + 2, p_t.end());
  orvo::setPythonArguments(args);
  orvo::plugins().runScript(path);
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("plugin", runPlugin);

}  // namespace kvtool
