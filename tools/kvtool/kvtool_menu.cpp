// kvtool menu: the editor's main menu on the headless desktop (folders from HOME and XDG).
//   menu list [--scene FILE] [--pref NAME=VALUE]...
//     One line per row in bar order (submenu rows too, separators not):
//     item enabled=0|1 checked=0|1 shortcut=TEXT path=PATH, then items=N.
//   menu run [--scene FILE] [--pref NAME=VALUE]... [--select NAME]... [--answer yes|no|cancel|ok]...
//            [--dialog PATH|cancel]... [--save OUT] [STEP...]
//     STEP is a PATH (a click on that row) or key:COMBO (the bar's shortcut walk); each is followed
//     by one editor update and the history commit. Prints ran enabled=0|1 path=PATH, or key COMBO
//     and matched enabled=0|1 path=PATH per matching row in firing order, then cursor waits=N
//     depth=D (wait-cursor pushes during the step, cursor stack depth after it); box CAPTION -> ANSWER per
//     message box (unanswered: no for the unsaved-changes question, else ok or yes), dialog
//     open|save|folder -> PATH|cancel, shell TARGET, clipboard BYTES. At the end saved=OUT with
//     --save, selection=NAME;..., steps=LABEL;... (undo steps, oldest first) and menu steps=N
//     changes=C. Quit ends the process with exit code 0 as the program does.
//   menu map next|prev CHANNELS ACTIVE
//     channel=N: the map cycling from the active channel over the channel set (a comma list,
//     "-" for none).
// PATH is the labels from the bar's menu down, joined by " > ".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/mainmenu.h"
#include "app/mainmenucommands.h"
#include "core/cursor.h"
#include "core/filetype.h"
#include "core/log.h"
#include "core/logconsole.h"
#include "core/preferences.h"
#include "gui/clipboard.h"
#include "gui/guiclock.h"
#include "gui/input.h"
#include "gui/shell.h"
#include "gui/uiframe.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool.h"
#include "kvtool_editordesktop.h"
#include "kvtool_gpusession.h"
#include "scene/history.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/sceneoutline.h"

namespace kvtool {

namespace {

using orvo::Menu;

// The headless desktop with scripted answers: every box, dialog and shell open is printed.
class MenuDesktop : public platform::HeadlessDesktop {
 public:
  std::deque<std::string> answers;
  std::deque<std::string> dialogs;

  int messageBox(int p_buttons, const char*, const char* p_caption) override {
    std::string word;
    if (!answers.empty()) {
      word = answers.front();
      answers.pop_front();
    } else {
      // Nobody answers: the unsaved-changes question keeps the file, other boxes go ahead.
      word = p_buttons == orvo::MESSAGE_BOX_YES_NO_CANCEL ? "no" : p_buttons >= orvo::MESSAGE_BOX_YES_NO ? "yes" : "ok";
    }
    std::printf("box %s -> %s\n", p_caption ? p_caption : "", word.c_str());
    std::fflush(stdout);
    if (word == "yes" || word == "ok") return 1;
    if (word == "no") return 0;
    return -1;
  }
  void openWithShell(const std::string& p_path) override {
    std::printf("shell %s\n", p_path.c_str());
    std::fflush(stdout);
  }
  bool showOpenFileDialog(const orvo::FileTypeSet&, bool, std::vector<std::string>& r_paths) override {
    std::string path;
    if (!take("open", path)) return false;
    r_paths.push_back(path);
    return true;
  }
  bool showSaveFileDialog(const orvo::FileTypeSet&, const char*, const char*, std::string& r_path) override {
    return take("save", r_path);
  }
  bool showFolderDialog(const char*, const char*, std::string& r_folder) override {
    if (!take("folder", r_folder)) return false;
    if (r_folder.empty() || r_folder.back() != '/') r_folder += "/";
    return true;
  }

 private:
  bool take(const char* p_kind, std::string& r_path) {
    std::string answer = "cancel";
    if (!dialogs.empty()) {
      answer = dialogs.front();
      dialogs.pop_front();
    }
    std::printf("dialog %s -> %s\n", p_kind, answer.c_str());
    std::fflush(stdout);
    if (answer == "cancel") return false;
    r_path = answer;
    return true;
  }
};

struct Options {
  std::string scene, save;
  std::vector<std::string> select, steps;
};

bool readOptions(const Args& p_args, bool p_run, MenuDesktop& r_desktop, Options& r_options, std::string& r_error) {
  orvo::loadPreferences(orvo::preferences());
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    const bool valued = i + 1 < p_args.size();
    if (a == "--scene" && valued) {
      r_options.scene = p_args[++i];
    } else if (a == "--pref" && valued) {
      const std::string& pair = p_args[++i];
      const size_t equals = pair.find('=');
      if (equals == std::string::npos ||
          !orvo::preferences().setValue(pair.substr(0, equals), pair.substr(equals + 1))) {
        r_error = "bad preference '" + pair + "'";
        return false;
      }
    } else if (p_run && a == "--select" && valued) {
      r_options.select.push_back(p_args[++i]);
    } else if (p_run && a == "--answer" && valued) {
      const std::string& word = p_args[++i];
      if (word != "yes" && word != "no" && word != "cancel" && word != "ok") {
        r_error = "--answer takes yes, no, cancel or ok";
        return false;
      }
      r_desktop.answers.push_back(word);
    } else if (p_run && a == "--dialog" && valued) {
      r_desktop.dialogs.push_back(p_args[++i]);
    } else if (p_run && a == "--save" && valued) {
      r_options.save = p_args[++i];
    } else if (a == "--validate") {
    } else if (p_run && a.compare(0, 2, "--") != 0) {
      r_options.steps.push_back(a);
    } else {
      r_error = "unknown option '" + a + "'";
      return false;
    }
  }
  // The editor here lays out no workspace at start; the active one is named as the program
  // names it when none is stored, so that the workspace rows act on a workspace.
  if (orvo::preferences().activeWorkspace.empty()) orvo::preferences().activeWorkspace = "Default";
  return true;
}

// The rows of a menu, depth first, with their paths.
struct Row {
  Menu* menu;
  int index;
  std::string path;
};

void collectRows(Menu& r_menu, const std::string& p_prefix, std::vector<Row>& r_rows) {
  for (size_t i = 0; i < r_menu.itemCount(); ++i) {
    Menu::MenuItem* item = r_menu.item(int(i));
    if (item->label.empty()) continue;
    const std::string path = p_prefix + " > " + item->label;
    r_rows.push_back({&r_menu, int(i), path});
    if (item->submenu) collectRows(*item->submenu, path, r_rows);
  }
}

std::vector<Row> allRows(orvo::MainMenu& r_menu) {
  std::vector<Row> rows;
  for (const orvo::MenuBar::Entry& entry : r_menu.getMenuBar()->getEntries())
    collectRows(*entry.menu, entry.menu->getText(), rows);
  return rows;
}

std::string rowLine(const Row& p_row) {
  return "enabled=" + std::to_string(p_row.menu->isRowEnabled(p_row.index) ? 1 : 0) + " path=" + p_row.path;
}

// The walk a key press makes through one menu: the first matching row fires and ends it; rows
// that do not match hand the press to their submenus.
void walkShortcut(Menu& r_menu, const std::string& p_prefix, const orvo::Input& p_input, std::vector<Row>& r_matched) {
  for (size_t i = 0; i < r_menu.itemCount(); ++i) {
    Menu::MenuItem* item = r_menu.item(int(i));
    const std::string path = p_prefix + " > " + item->label;
    if (item->shortcut.isPressed(p_input)) {
      r_matched.push_back({&r_menu, int(i), path});
      return;
    }
    if (item->submenu) walkShortcut(*item->submenu, path, p_input, r_matched);
  }
}

// "Shift+Ctrl+D": the press of the last name with the others held; false for an unknown name.
bool comboInput(const std::string& p_combo, orvo::Input& r_input) {
  std::vector<std::string> names;
  // A "+" key itself is not in the table; "+" only separates.
  for (size_t at = 0; at <= p_combo.size();) {
    size_t plus = p_combo.find('+', at);
    if (plus == at && plus + 1 == p_combo.size()) plus = std::string::npos;
    if (plus == std::string::npos) plus = p_combo.size();
    names.push_back(p_combo.substr(at, plus - at));
    at = plus + 1;
  }
  for (size_t n = 0; n < names.size(); ++n) {
    // The first key of a name: the main keyboard's, where the keypad has one named alike (".").
    int32_t key = -1;
    for (int32_t k = 1; k < orvo::Input::kKeyCount && key < 0; ++k)
      if (names[n] == orvo::Input::keyName(k)) key = k;
    if (key < 0) return false;
    r_input.key(key).down = 1;
    if (n + 1 == names.size()) r_input.key(key).pressed = 1;
  }
  return true;
}

class MenuSession {
 public:
  MenuSession(const Args& p_args, MenuDesktop& r_desktop) : m_gpu(p_args) {
    kvtool::logToStandardError();
    orvo::setLogConsoleLevel(orvo::LOG_INFO);
    if (m_gpu.isOpen()) m_editor = openEditorOnDesktop(r_desktop);
  }
  ~MenuSession() {
    // Only Quit ends a run cleanly: the lock stays otherwise.
    if (m_editor) (void)m_editor->autosaveTimer.release();
    closeEditorOnDesktop(m_editor);
  }
  MenuSession(const MenuSession&) = delete;
  MenuSession& operator=(const MenuSession&) = delete;

  orvo::Editor* editor() const { return m_editor; }

  // The pass after a step: the update, the events and the history commit.
  void pass() {
    orvo::tickGUIClock(-1.0f);
    orvo::UIFrame::updateFrames();
    m_editor->update();
    m_editor->dispatchEvents();
    m_editor->dispatchEvents();
    m_editor->commitHistory(false, false);
  }

 private:
  GpuSession m_gpu;
  orvo::Editor* m_editor = nullptr;
};

// Prints the clipboard's text size when a step put text there.
void reportClipboard() {
  std::string text;
  if (orvo::pasteTextFromClipboard(text)) std::printf("clipboard %zu\n", text.size());
  orvo::clearClipboard();
}

int runStep(MenuSession& r_session, orvo::MainMenu& r_menu, const std::string& p_step, uint32_t& r_steps) {
  const int waitsBefore = orvo::waitCursorPushes();
  if (p_step.compare(0, 4, "key:") == 0) {
    const std::string combo = p_step.substr(4);
    orvo::Input input;
    if (!comboInput(combo, input)) return fail("menu: run: unknown key combination '" + combo + "'");
    std::printf("key %s\n", combo.c_str());
    std::vector<Row> matched;
    for (const orvo::MenuBar::Entry& entry : r_menu.getMenuBar()->getEntries())
      walkShortcut(*entry.menu, entry.menu->getText(), input, matched);
    for (const Row& row : matched) std::printf("matched %s\n", rowLine(row).c_str());
    std::fflush(stdout);
    // The route of the program's windows: the walk over the window and its controls.
    orvo::Control::broadcastShortcut(&r_menu, input);
  } else {
    const std::vector<Row> rows = allRows(r_menu);
    const Row* found = nullptr;
    for (const Row& row : rows)
      if (row.path == p_step) found = &row;
    if (!found) return fail("menu: run: no row '" + p_step + "'");
    std::printf("ran %s\n", rowLine(*found).c_str());
    std::fflush(stdout);
    found->menu->activate(found->index, true);
  }
  r_session.pass();
  std::printf("cursor waits=%d depth=%d\n", orvo::waitCursorPushes() - waitsBefore, orvo::cursorDepth());
  reportClipboard();
  ++r_steps;
  return 0;
}

int runMenu(const Args& p_args, bool p_run) {
  MenuDesktop desktop;
  Options options;
  std::string error;
  if (!readOptions(p_args, p_run, desktop, options, error)) return fail("menu: " + error);
  MenuSession session(p_args, desktop);
  orvo::Editor* editor = session.editor();
  if (!editor) return fail("menu: no usable Vulkan device or GUI");
  orvo::MainMenu* menu = orvo::mainMenu();
  if (!menu) return fail("menu: the editor has no main menu");
  if (!options.scene.empty() && !editor->loadScene(options.scene, orvo::SCENE_OPEN_NORMAL, false, true))
    return fail("menu: cannot open '" + options.scene + "'");
  if (!p_run) {
    const std::vector<Row> rows = allRows(*menu);
    for (const Row& row : rows) {
      Menu::MenuItem* item = row.menu->item(row.index);
      std::printf("item enabled=%d checked=%d shortcut=%s path=%s\n", row.menu->isRowEnabled(row.index) ? 1 : 0,
                  row.menu->isRowChecked(row.index) ? 1 : 0, item->shortcutText.c_str(), row.path.c_str());
    }
    std::printf("items=%zu\n", rows.size());
    return 0;
  }
  orvo::Scene* scene = editor->getScene();
  for (const std::string& name : options.select) {
    orvo::SceneObject* object = scene->findObjectByName(name);
    if (!object) return fail("menu: run: no object '" + name + "'");
    orvo::SceneOutline(*scene).selectObject(object, true, false);
  }
  editor->commitHistory(false, false);
  orvo::clearClipboard();
  const uint32_t startCount = editor->changeCount;
  uint32_t steps = 0;
  for (const std::string& step : options.steps)
    if (runStep(session, *menu, step, steps) != 0) return 1;
  scene = editor->getScene();
  const uint32_t changes = editor->changeCount - std::min(startCount, editor->changeCount);
  if (!options.save.empty()) {
    if (!editor->saveScene(options.save, orvo::SCENE_SAVE_NORMAL, true)) return fail("menu: cannot write '" + options.save + "'");
    std::printf("saved=%s\n", options.save.c_str());
  }
  std::string selection;
  for (const orvo::SmartReference<orvo::SceneObject>& object : scene->selection)
    selection += std::string(selection.empty() ? "" : ";") + object->name;
  std::printf("selection=%s\n", selection.c_str());
  std::string labels;
  if (editor->history) {
    const std::vector<orvo::HistoryEntry> entries = editor->history->getEntries();
    const int32_t current = editor->history->currentIndex();
    for (int32_t i = 1; i < int32_t(entries.size()) && i <= current; ++i)
      labels += std::string(labels.empty() ? "" : ";") + entries[i].name;
  }
  std::printf("steps=%s\n", labels.c_str());
  std::printf("menu steps=%u changes=%u\n", steps, changes);
  return 0;
}

int runMap(const Args& p_args) {
  long long active = 0;
  if (p_args.size() != 4 || (p_args[1] != "next" && p_args[1] != "prev") || !parseInt(p_args[3], active))
    return fail("menu: usage: kvtool menu map next|prev CHANNELS ACTIVE");
  uint32_t set = 0;
  const std::string& list = p_args[2];
  for (size_t at = 0; list != "-" && at <= list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    long long channel = 0;
    if (!parseInt(list.substr(at, comma - at), channel) || channel < 0 || channel > 23)
      return fail("menu: map: channels are 0 to 23");
    set |= 1u << channel;
    at = comma + 1;
  }
  const int32_t channel = p_args[1] == "next" ? orvo::nextMapChannel(set, int32_t(active))
                                              : orvo::previousMapChannel(set, int32_t(active));
  std::printf("channel=%d\n", channel);
  return 0;
}

int runMenuArea(const Args& p_args) {
  const std::string verb = p_args.empty() ? "" : p_args[0];
  if (verb == "list") return runMenu(p_args, false);
  if (verb == "run") return runMenu(p_args, true);
  if (verb == "map") return runMap(p_args);
  return fail("menu: usage: kvtool menu list|run|map ...");
}

}  // namespace

KVTOOL_AREA("menu",
            "menu list [--scene FILE] [--pref NAME=VALUE]...\n"
            "menu run [--scene FILE] [--pref NAME=VALUE]... [--select NAME]... [--answer yes|no|cancel|ok]... "
            "[--dialog PATH|cancel]... [--save OUT] [STEP...]\n"
            "menu map next|prev CHANNELS ACTIVE",
            runMenuArea);

}  // namespace kvtool
