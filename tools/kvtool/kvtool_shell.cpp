// kvtool shell: the application shell's start-up pieces and its platform layer.
//   shell split TEXT                 the command line after the program name, split
//   shell args ARG...                the switches those arguments set
//   shell keymap NAME...             key codes of SDL scancode names
//   shell cursor OP...               the cursor stack and lock (push:K, pop, lock, unlock)
//   shell gpu-callback KIND [-headless]   a GPU library report through the program's callbacks
//   shell probe [--passes N] [--seconds S]  a frame on the desktop, printing its input per pass
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/commandline.h"
#include "app/cprcallbacks.h"
#include "core/cursor.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "cpr/error.h"
#include "gui/desktop.h"
#include "kvtool.h"
#include "kvtool_shell.h"
#include "sdldesktop/sdldesktop.h"
#include "sdldesktop/sdlkeymap.h"

namespace kvtool {

namespace {

int runSplit(const Args& p_args) {
  if (p_args.size() != 2) return fail("shell: usage: kvtool shell split TEXT");
  const std::vector<std::string> entries = orvo::splitCommandLine(p_args[1]);
  for (size_t i = 0; i < entries.size(); ++i) std::printf("arg %zu=%s\n", i, entries[i].c_str());
  std::printf("argc=%zu\n", entries.size());
  return 0;
}

int runArgs(const Args& p_args) {
  std::vector<std::string> list{"kelvane"};
  list.insert(list.end(), p_args.begin() + 1, p_args.end());
  const char* cwd = orvo::getCurrentDirectory();
  const orvo::StartupOptions o = orvo::readArguments(list, cwd ? cwd : "");
  std::printf("hide=%d headless=%d traceBackend=%d scene=%s script=%s pypath=%s\n", o.hide ? 1 : 0, o.headless ? 1 : 0,
              o.traceBackend, o.sceneToOpen.c_str(), o.pendingScript.c_str(), o.pythonPath.c_str());
  std::string joined;
  for (size_t i = 0; i < o.pythonArgs.size(); ++i) joined += (i ? "|" : "") + o.pythonArgs[i];
  std::printf("pyargs=%s\n", joined.c_str());
  return 0;
}

int runKeymap(const Args& p_args) {
  if (p_args.size() < 2) return fail("shell: usage: kvtool shell keymap NAME...");
  for (size_t i = 1; i < p_args.size(); ++i)
    std::printf("%s=%d\n", p_args[i].c_str(), platform::keyFromScancodeName(p_args[i].c_str()));
  return 0;
}

int runCursor(const Args& p_args) {
  if (p_args.size() < 2) return fail("shell: usage: kvtool shell cursor OP... (push:K, pop, lock, unlock)");
  // The operations reach the window system's cursor when there is a display.
  std::unique_ptr<platform::SdlDesktop> desktop;
  if (std::getenv("DISPLAY")) {
    desktop = std::make_unique<platform::SdlDesktop>();
    if (desktop->open()) {
      orvo::setDesktop(desktop.get());
    } else {
      desktop.reset();
    }
  }
  orvo::resetCursorState();
  int status = 0;
  for (size_t i = 1; i < p_args.size() && status == 0; ++i) {
    const std::string& op = p_args[i];
    bool ok = false;
    long long kind = 0;
    if (op.rfind("push:", 0) == 0 && parseInt(op.substr(5), kind)) {
      ok = orvo::pushCursor(static_cast<int>(kind));
    } else if (op == "pop") {
      ok = orvo::popCursor();
    } else if (op == "lock" || op == "unlock") {
      ok = orvo::setCursorLocked(op == "lock");
    } else {
      status = fail("shell: cursor: unknown operation '" + op + "'");
      break;
    }
    std::printf("%s ok=%d kind=%d depth=%d hidden=%d\n", op.c_str(), ok ? 1 : 0, orvo::cursorKind(), orvo::cursorDepth(),
                orvo::isCursorHidden() ? 1 : 0);
  }
  orvo::resetCursorState();
  orvo::setDesktop(nullptr);
  return status;
}

int runGpuCallback(const Args& p_args) {
  const std::string kind = p_args.size() >= 2 ? p_args[1] : "";
  bool headless = false;
  for (size_t i = 2; i < p_args.size(); ++i) {
    if (p_args[i] != "-headless") return fail("shell: gpu-callback: unknown option '" + p_args[i] + "'");
    headless = true;
  }
  if (kind != "error" && kind != "plain" && kind != "oom" && kind != "fatal")
    return fail("shell: usage: kvtool shell gpu-callback error|plain|oom|fatal [-headless]");
  orvo::setHeadlessMode(headless);
  // The reports show as the program shows them: on its console, standard output.
  orvo::setLogConsole(stdout, false);
  // Boxes need the window system when the run is not headless.
  platform::SdlDesktop desktop;
  if (!headless && desktop.open()) orvo::setDesktop(&desktop);
  cpr::setCallback(&orvo::cprCallbacks());
  if (kind == "error" || kind == "plain") {
    // The report the texture description's check makes for a zero-sized texture.
    cpr::reportError(cpr::ERROR_TEXTURE_ZERO_AREA, "texture has zero area, dimensions must be nonzero",
                     "cpr/src/texturedesc", "cpr::TextureDesc::valid", 131, kind == "plain");
  } else if (kind == "oom") {
    cpr::currentCallback().onOutOfMemory();
  } else {
    cpr::currentCallback().onFatalError();
  }
  cpr::setCallback(nullptr);
  orvo::setDesktop(nullptr);
  return 0;
}

int runShell(const Args& p_args) {
  static const std::map<std::string, Handler> verbs = {
      {"split", &runSplit},   {"args", &runArgs},           {"keymap", &runKeymap},
      {"cursor", &runCursor}, {"gpu-callback", &runGpuCallback}, {"probe", &runShellProbe},
      {"folders", &runShellFolders}, {"prefs", &runShellPrefs},  {"recent", &runShellRecent},
      {"dialog", &runShellDialog},   {"msgbox", &runShellMsgbox}, {"progress", &runShellProgress},
      {"screenshot", &runShellScreenshot}, {"clipboard", &runShellClipboard},
      {"editor", &runShellEditor}, {"save-loop", &runShellEditor}, {"lock", &runShellEditor},
  };
  if (p_args.empty()) return fail("shell: missing verb");
  const auto it = verbs.find(p_args[0]);
  if (it == verbs.end()) return fail("shell: unknown verb '" + p_args[0] + "'");
  return it->second(p_args);
}

}  // namespace

KVTOOL_AREA("shell",
            "shell split TEXT\n"
            "shell args [ARG...]\n"
            "shell keymap NAME...\n"
            "shell cursor OP... (push:K, pop, lock, unlock)\n"
            "shell gpu-callback error|plain|oom|fatal [-headless]\n"
            "shell probe [--passes N] [--seconds S]\n"
            "shell folders\n"
            "shell prefs read IN\n"
            "shell prefs set IN KEY=V... -o OUT\n"
            "shell prefs write-loop OUT [--count N]\n"
            "shell recent FILE add PATH...\n"
            "shell editor SCRIPT [-headless] [--pref NAME=VALUE]...\n"
            "shell save-loop SCENE OUT [--count N]\n"
            "shell lock\n"
            "shell dialog open|save|folder [--types EXT,EXT...] [--multiple] [--name N] [--start DIR] [--title T] "
            "[-headless]\n"
            "shell msgbox 0|1|2|3 TEXT CAPTION [--answer N]... [-headless]\n"
            "shell progress TITLE [--cancel] [--at F] [--seconds S] [-headless]\n"
            "shell screenshot MONITOR OUT.bmp [-headless]\n"
            "shell clipboard copy-text TEXT\n"
            "shell clipboard copy-payload TYPE FILE\n"
            "shell clipboard copy-image FILE [--append] [--hold S]\n"
            "shell clipboard paste-text\n"
            "shell clipboard paste-payload TYPE OUT [-headless]\n"
            "shell clipboard types [-headless]",
            runShell);

}  // namespace kvtool
