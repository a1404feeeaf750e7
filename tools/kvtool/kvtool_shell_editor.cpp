// kvtool shell editor | save-loop | lock: the editor on the headless desktop.
//   shell editor SCRIPT [-headless] [--pref NAME=VALUE]...
//     Runs the editor's check commands (app/editorcommands.h) line by line on a whole editor:
//     the main frame on the headless desktop, every named window, the scene and its histories.
//     A pass is the main loop's share: the autosave timer's tick, the editor's update and the
//     event delivery. The preferences are read from the per-user folder first. Log lines go to
//     standard output. "quit" is the clean exit (preferences written, lock deleted); a script
//     that ends without it leaves like a run that did not end cleanly (the lock stays). A line
//     that cannot run ends the script; an open, import or save that fails is reported and the
//     script goes on; either way the exit code is 1.
//   shell save-loop SCENE OUT [--count N]
//     Opens SCENE, then saves it to OUT N times (forever without --count), renaming the root's
//     first child between its name and its name + "~" before each save; prints saved=I.
//   shell lock
//     The instance lock: appVers=N time=T lastAS=PATH, or lock=none.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/autosave.h"
#include "app/autosavetimer.h"
#include "app/editor.h"
#include "app/editorcommands.h"
#include "core/eventqueue.h"
#include "core/headlessmode.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "core/preferences.h"
#include "core/safefilewriter.h"
#include "gui/desktop.h"
#include "gui/guiclock.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool.h"
#include "kvtool_editordesktop.h"
#include "kvtool_gpusession.h"
#include "kvtool_shell.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace kvtool {

namespace {

// The editor of one verb: the device, the headless desktop, the GUI and the editor with its
// windows; torn down in the reverse order.
class EditorSession {
 public:
  explicit EditorSession(const Args& p_args) : m_gpu(p_args) {
    // Log lines are part of what the checks read.
    orvo::setLogConsole(stdout, false);
    orvo::setLogConsoleLevel(orvo::LOG_INFO);
    // A file-size limit fails a save instead of ending the run, as in the program.
    orvo::ignoreFileSizeSignal();
    if (m_gpu.isOpen()) m_editor = openEditorOnDesktop(m_desktop);
  }
  ~EditorSession() {
    // Without the clean exit the lock stays, as after a run that was stopped.
    if (m_editor && !m_clean) (void)m_editor->autosaveTimer.release();
    closeEditorOnDesktop(m_editor);
  }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  orvo::Editor* editor() const { return m_editor; }

  // The main loop's share of one pass.
  void pass() {
    orvo::tickGUIClock(-1.0f);
    if (m_editor->autosaveTimer) m_editor->autosaveTimer->tick(int32_t(m_editor->autosaveChangeCount()));
    orvo::UIFrame::updateFrames();
    m_editor->update();
    m_editor->dispatchEvents();
    m_editor->dispatchEvents();
    m_editor->hideResourceLocator();
    m_editor->finishUndoTiming();
  }
  void quit() {
    orvo::savePreferences(orvo::preferences());
    m_clean = true;
  }

 private:
  GpuSession m_gpu;
  platform::HeadlessDesktop m_desktop;
  orvo::Editor* m_editor = nullptr;
  bool m_clean = false;
};

// The per-user preferences, then the --pref overrides; false with the message on a bad one.
bool readPreferences(const Args& p_args, size_t p_first, bool& r_headless, std::string& r_error) {
  orvo::loadPreferences(orvo::preferences());
  for (size_t i = p_first; i < p_args.size(); ++i) {
    if (p_args[i] == "-headless") {
      r_headless = true;
    } else if (p_args[i] == "--pref" && i + 1 < p_args.size()) {
      const std::string& pair = p_args[++i];
      const size_t equals = pair.find('=');
      if (equals == std::string::npos ||
          !orvo::preferences().setValue(pair.substr(0, equals), pair.substr(equals + 1))) {
        r_error = "bad preference '" + pair + "'";
        return false;
      }
    } else if (p_args[i] != "--validate") {
      r_error = "unknown option '" + p_args[i] + "'";
      return false;
    }
  }
  return true;
}

int runEditor(const Args& p_args) {
  if (p_args.size() < 2) return fail("shell: usage: kvtool shell editor SCRIPT [-headless] [--pref NAME=VALUE]...");
  const std::string script = p_args[1];
  std::ifstream file(script);
  if (!file) return fail("shell: editor: cannot read '" + script + "'");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  bool headless = false;
  std::string error;
  if (!readPreferences(p_args, 2, headless, error)) return fail("shell: editor: " + error);
  orvo::setHeadlessMode(headless);
  EditorSession session(p_args);
  if (!session.editor()) return fail("shell: editor: no usable Vulkan device or GUI");
  const char* cwd = orvo::getCurrentDirectory();
  orvo::EditorCommands commands(*session.editor(), cwd ? cwd : "");
  // Lines that ran but failed; the script goes on and the run fails at its end.
  bool failed = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> tokens;
    if (!orvo::EditorCommands::tokenize(lines[i], tokens, error))
      return fail(script + ": line " + std::to_string(i + 1) + ": " + error);
    if (tokens.empty()) continue;
    const orvo::EditorCommands::Outcome out = commands.run(tokens);
    if (!out.ok) return fail(script + ": line " + std::to_string(i + 1) + ": " + out.error);
    if (out.failed) {
      fail(script + ": line " + std::to_string(i + 1) + ": " + tokens[0] + " failed");
      failed = true;
    }
    if (out.quit) {
      session.quit();
      break;
    }
    for (int64_t p = 0; p < out.passes; ++p) session.pass();
    if (out.seconds > 0.0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(int64_t(out.seconds * 1e6));
      while (std::chrono::steady_clock::now() < end) {
        if (!out.file.empty() && orvo::isFileReadable(out.file.c_str())) break;
        session.pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
      if (!out.file.empty() && !orvo::isFileReadable(out.file.c_str())) {
        fail(script + ": line " + std::to_string(i + 1) + ": " + out.file + " did not appear in time");
        failed = true;
      }
    }
  }
  return failed ? 1 : 0;
}

int runSaveLoop(const Args& p_args) {
  if (p_args.size() != 3 && p_args.size() != 5)
    return fail("shell: usage: kvtool shell save-loop SCENE OUT [--count N]");
  long long count = -1;
  if (p_args.size() == 5 && (p_args[3] != "--count" || !parseInt(p_args[4], count) || count < 0))
    return fail("shell: save-loop: --count takes a count");
  EditorSession session(p_args);
  orvo::Editor* editor = session.editor();
  if (!editor) return fail("shell: save-loop: no usable Vulkan device or GUI");
  // Log lines would mix with the results: only errors, on standard error.
  kvtool::logToStandardError();
  orvo::setLogConsoleLevel(orvo::LOG_ERROR);
  if (!editor->loadScene(p_args[1], orvo::SCENE_OPEN_NORMAL, false, true))
    return fail("shell: save-loop: cannot open '" + p_args[1] + "'");
  orvo::Scene* scene = editor->getScene();
  orvo::SceneObject* root = scene->getRoot();
  if (!root || root->getChildren().empty()) return fail("shell: save-loop: the scene has no object below its root");
  orvo::SceneObject* first = root->getChildren().front().get();
  const std::string name = first->name;
  for (long long i = 0; count < 0 || i < count; ++i) {
    first->name = i % 2 == 0 ? name : name + "~";
    if (!editor->saveScene(p_args[2], orvo::SCENE_SAVE_NORMAL, true)) return fail("shell: save-loop: save " + std::to_string(i) + " failed");
    std::printf("saved=%lld\n", i);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int runShellEditor(const Args& p_args) {
  if (p_args.empty()) return fail("shell: missing verb");
  if (p_args[0] == "editor") return runEditor(p_args);
  if (p_args[0] == "save-loop") return runSaveLoop(p_args);
  if (p_args.size() != 1) return fail("shell: usage: kvtool shell lock");
  orvo::InstanceLock lock;
  if (!orvo::readInstanceLockFields(lock)) {
    std::printf("lock=none\n");
    return 0;
  }
  std::printf("appVers=%u time=%lld lastAS=%s\n", lock.appVersion, static_cast<long long>(lock.time),
              lock.lastAutosave.c_str());
  return 0;
}

}  // namespace kvtool
