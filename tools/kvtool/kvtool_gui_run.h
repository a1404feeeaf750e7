// kvtool gui run SCRIPT.kvs [--out DIR] [--sdl]: the GUI script runner. A script runs on a fresh
// headless desktop with a virtual clock; each line is one command, split at blanks ("..."
// quotes a token, with \" and \\ inside; # starts a comment). print lines go to standard output
// as they run and the last line is "script ok"; an unknown command or name, or a command's own
// error, stops the run with "kvtool: SCRIPT:LINE: message" on standard error and exit 1.
//
// With --sdl the frames are windows on the X display ($DISPLAY, through the SDL desktop) and
// every pass also draws and presents them. Input comes from the window system, sent by another
// program while the script holds ("hold" keeps passing in real time until a line arrives on
// standard input); the commands that make input or change the virtual desktop (move, press,
// key, monitor ...) refuse to run there. The clock stays virtual, one step per pass.
//
// Extending the runner: a file of kvtool registers its commands at static initialisation,
//   KVTOOL_GUI_RUN_COMMAND("move", runMove);          // a command word
//   KVTOOL_GUI_RUN_PRINT("focus", printFocus);        // "print focus ..."
//   KVTOOL_GUI_RUN_ADD("checkbox", addCheckbox);      // "add checkbox NAME ..."
//   KVTOOL_GUI_RUN_PASS_HOOK(afterPass);              // runs after every pass
// A handler gets the run's state and the line's tokens (the command word first; for print and
// add forms, "print"/"add" first, then the form's word) and returns an error message, empty on
// success. State of its own lives in RunState::ext<T>(), one T per run, made on first use and
// dropped with the run (before the GPU device closes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/smartreference.h"
#include "core/timesource.h"
#include "kvtool.h"

namespace orvo {
class AutoWindow;
class ContextMenu;
class Control;
class Input;
class UIFrame;
template <class Signature>
class OwnedCallback;
class Window;
struct KeyCombo;
}  // namespace orvo

namespace platform {
class HeadlessDesktop;
}

namespace kvtool {

struct RunState;
using Tokens = std::vector<std::string>;
using RunCommand = std::function<std::string(RunState&, const Tokens&)>;
using RunPassHook = std::function<void(RunState&)>;

bool registerGuiRunCommand(const char* p_word, RunCommand p_command);
bool registerGuiRunPrint(const char* p_word, RunCommand p_command);
bool registerGuiRunAdd(const char* p_kind, RunCommand p_command);
bool registerGuiRunPassHook(RunPassHook p_hook);
// Names of the form PREFIX:REST that stand for a point rather than a control ("menu:Open"): the
// resolver gives the frame and the root-space point, or returns an error message.
using RunPointResolver =
    std::function<std::string(RunState&, const std::string& p_rest, orvo::UIFrame*& r_frame, float& r_x, float& r_y)>;
bool registerGuiRunPointResolver(const char* p_prefix, RunPointResolver p_resolver);
// Names of the form PREFIX:REST that stand for a control ("py:Tools:0"): null when none.
using RunControlResolver = std::function<orvo::Control*(const std::string& p_rest)>;
bool registerGuiRunControlResolver(const char* p_prefix, RunControlResolver p_resolver);
// The screen pixel that holds a root-space point of a frame, where the pointer is placed to
// reach that point.
void screenPixel(orvo::UIFrame* p_frame, float p_x, float p_y, int32_t& r_x, int32_t& r_y);
// Runs a registered command word's handler on the tokens (the word first), as a script line
// would; an error message for an unknown word.
std::string runGuiRunCommand(RunState& r_state, const Tokens& p_tokens);
// True when the name has a registered prefix; r_error is then empty on success.
bool resolveGuiRunPoint(RunState& r_state, const std::string& p_name, orvo::UIFrame*& r_frame, float& r_x, float& r_y,
                        std::string& r_error);

#define KVTOOL_GUI_RUN_CONCAT2(A, B) A##B
#define KVTOOL_GUI_RUN_CONCAT(A, B) KVTOOL_GUI_RUN_CONCAT2(A, B)
#define KVTOOL_GUI_RUN_COMMAND(WORD, FN) \
  static const bool KVTOOL_GUI_RUN_CONCAT(kvtool_gui_run_cmd_, __COUNTER__) = ::kvtool::registerGuiRunCommand(WORD, FN)
#define KVTOOL_GUI_RUN_PRINT(WORD, FN) \
  static const bool KVTOOL_GUI_RUN_CONCAT(kvtool_gui_run_print_, __COUNTER__) = ::kvtool::registerGuiRunPrint(WORD, FN)
#define KVTOOL_GUI_RUN_ADD(KIND, FN) \
  static const bool KVTOOL_GUI_RUN_CONCAT(kvtool_gui_run_add_, __COUNTER__) = ::kvtool::registerGuiRunAdd(KIND, FN)
#define KVTOOL_GUI_RUN_POINT(PREFIX, FN)                                                                     \
  static const bool KVTOOL_GUI_RUN_CONCAT(kvtool_gui_run_point_, __COUNTER__) = \
      ::kvtool::registerGuiRunPointResolver(PREFIX, FN)
#define KVTOOL_GUI_RUN_PASS_HOOK(FN) \
  static const bool KVTOOL_GUI_RUN_CONCAT(kvtool_gui_run_hook_, __COUNTER__) = ::kvtool::registerGuiRunPassHook(FN)

// One run of a script.
struct RunState {
  RunState();
  ~RunState();
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  std::string script;  // as given on the command line, for messages
  int line = 0;
  std::string outDir = ".";
  // The headless desktop the input commands write to; null with --sdl.
  platform::HeadlessDesktop* desktop = nullptr;
  // The frames are windows on the X display (--sdl).
  bool onDisplay = false;
  // The application clock of the run; it starts at 100 s and moves by step each pass.
  orvo::ManualClock clock{100.0};
  double step = 1.0 / 60.0;
  // Named controls (add, topbar, bottombar, and the panel windows of window and main).
  std::map<std::string, orvo::SmartReference<orvo::Control>> controls;
  // The panel later add lines go to.
  std::string panel = "main";
  // Panels that are no registered window (a drawer's content), found by panelWindow first.
  std::map<std::string, orvo::SmartReference<orvo::AutoWindow>> panels;
  // Containers opened by add forms that take the controls added up to "end" (scroll box,
  // lockable control, disclosure panel): the collecting panel the adds go to, the panel before,
  // and what "end" does with the collected controls.
  struct Block {
    std::string panel;
    std::string outer;
    std::function<std::string(RunState&)> close;
  };
  std::vector<Block> blocks;
  // The GUI's undo requests, counted by the run's own editor services: commits since the last
  // "print commits", and a commit asked for at the next pass.
  uint32_t commits = 0;
  bool commitRequested = false;
  // Entries appended by callbacks since the last "print log".
  std::vector<std::string> log;

  // One pass: the desktop's pump, the GUI clock's tick, the frames' update and the editor's.
  void pass();
  void passes(int p_count);
  // Appends "NAME.EVENT".
  void logEvent(const std::string& p_name, const std::string& p_event) { log.push_back(p_name + "." + p_event); }
  void print(const std::string& p_line);
  // The message of a command that needs the headless desktop, on a run with --sdl.
  std::string headlessOnly(const std::string& p_command) const;

  // "main", or the frame holding the window of that name (open, then pending); null if none.
  orvo::UIFrame* findFrame(const std::string& p_name) const;
  // A registered window's name, a named control, "titlebar" (the main frame's caption) or
  // "text:LABEL" (the first control, depth first over the open frames in order, whose text is
  // LABEL); null if none.
  orvo::Control* findControl(const std::string& p_name) const;
  // The run's name of a control: its registered name, a window's name, "titlebar", else empty.
  std::string nameOf(const orvo::Control* p_control) const;
  // The name the frame is known by in prints: "main", else the first window its dock holds.
  std::string frameName(orvo::UIFrame* p_frame) const;
  // The panel window of that name (main panel or a window line's), or null.
  orvo::AutoWindow* panelWindow(const std::string& p_name) const;
  // Adds a control to the current panel under the name and lays the panel out.
  std::string addToPanel(const std::string& p_name, orvo::SmartReference<orvo::Control> p_control);

  // Per-file state of extensions.
  template <class T>
  T& ext() {
    std::shared_ptr<void>& slot = m_ext[std::type_index(typeid(T))];
    if (!slot) {
      slot = std::make_shared<T>();
      m_extOrder.push_back(slot);
    }
    return *static_cast<T*>(slot.get());
  }
  // Ends the extensions' state in the reverse order of its making: state made later may hold
  // objects of earlier state (a panel's model belongs to the run's scene).
  void clearExtensions() {
    m_ext.clear();
    while (!m_extOrder.empty()) m_extOrder.pop_back();
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> m_ext;
  std::vector<std::shared_ptr<void>> m_extOrder;  // in the order made
};

// The right-click menu provider of a plain box (add box, wheel or keys); null for any other control.
using RunMenuProvider = orvo::OwnedCallback<orvo::ContextMenu*(float, float, const orvo::Input&)>;
RunMenuProvider* scriptBoxMenuProvider(orvo::Control* p_control);

// Token helpers for handlers: false when the token is not a number.
bool runFloat(const std::string& p_text, float& r_value);
bool runInt(const std::string& p_text, int& r_value);
// "%g" of a float, as prints use.
std::string runNum(double p_value);
std::string runBool(bool p_value);
// "Ctrl+Shift+S", "F1": modifiers, then the key named by the last part; false for an unknown part.
bool runKeyCombo(const std::string& p_text, orvo::KeyCombo& r_combo);

}  // namespace kvtool
