// kvtool gui run: the desktop, the frames and their windows, bars, passes and time, frame moves
// by the caption, and the prints about frames (frames, top, quad, dock, alive, layout) and
// snapshots.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/json.h"
#include "gui/autowindow.h"
#include "gui/windowregistry.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/menubar.h"
#include "gui/titlebar.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"
#include "headlessdesktop/headlessdesktop.h"
#include "headlessdesktop/headlessframe.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "kvtool_gui_docklayout.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;
using orvo::UIFrame;

// Runs the script commands that set up monitors, the main frame and its windows and bars, advance
// virtual time, drag frames, and print frame state or save it as an image. Each handler gets the
// shared RunState and the split command line, and returns an empty string on success or a usage
// line or reason on failure. Print handlers see "print" at index 0, so their own arguments start
// at index 2. Frames, windows and controls are found by name, so a script must create them before
// it refers to them. Input is queued on the headless desktop and takes a pass to play out.
orvo::GUIQuad rect(float p_x0, float p_y0, float p_x1, float p_y1) {
  orvo::GUIQuad q;
  q.setRect(p_x0, p_y0, p_x1, p_y1);
  return q;
}

// The values are four edges in the order left, bottom, right, top, not a corner with a size, so a
// caller holding a width or height must add it first.
std::string quadJson(float p_l, float p_b, float p_r, float p_t) {
  std::string out = "[";
  out += runNum(p_l);
  out += ", ";
  out += runNum(p_b);
  out += ", ";
  out += runNum(p_r);
  out += ", ";
  out += runNum(p_t);
  out += "]";
  return out;
}

// Parses "X Y W H" at p_at into four ints.
bool fourInts(const Tokens& p_t, size_t p_at, int (&r_v)[4]) {
  // Four values are needed from p_at on: for "monitor 0 0 1920 1080" there are 5 tokens and p_at
  // is 1, so 1 + 4 just fits.
  if (p_at + 4 > p_t.size()) return false;
  // Values are stored as they parse, so after a false result r_v may be partly overwritten and
  // must not be used.
  for (int i = 0; i < 4; ++i)
    if (!runInt(p_t[p_at + i], r_v[i])) return false;
  return true;
}

// Returns an empty string and sets r_frame when the name is found; otherwise r_frame is null and
// the text can go straight back as the command's error.
std::string needFrame(RunState& r_state, const std::string& p_name, UIFrame*& r_frame) {
  r_frame = r_state.findFrame(p_name);
  return r_frame ? "" : "no frame holds '" + p_name + "'";
}

// Same contract as needFrame, but the lookup goes through the editor's registry. The result is a
// raw pointer, which callers wrap in a SmartReference when they pass it on.
std::string needWindow(const std::string& p_name, orvo::Window*& r_window) {
  r_window = orvo::WindowRegistry::findWindow(p_name.c_str());
  return r_window ? "" : "unknown window '" + p_name + "'";
}

std::string runMonitor(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  int v[4];
  // The order of the tests matters: v is uninitialised until fourInts succeeds, and the short
  // circuit keeps the size tests from reading it before that.
  if (!fourInts(p_t, 1, v) || v[2] <= 0 || v[3] <= 0) return "monitor X Y W H [scale S] [work X Y W H]";
  orvo::MonitorInfo m;
  // The work area starts out equal to the whole monitor, so it differs only when a "work" option
  // overwrites it below.
  m.x = m.workX = v[0];
  m.y = m.workY = v[1];
  m.width = m.workWidth = v[2];
  m.height = m.workHeight = v[3];
  for (size_t i = 5; i < p_t.size(); ++i) {
    if (p_t[i] == "scale" && i + 1 < p_t.size()) {
      // Written as a negated "greater than" so that NaN is refused as well; a plain test for 0 or
      // less would let it through.
      if (!runFloat(p_t[++i], m.scale) || !(m.scale > 0.0f)) return "scale takes a number above 0";
    } else if (p_t[i] == "work" && fourInts(p_t, i + 1, v)) {
      m.workX = v[0];
      m.workY = v[1];
      m.workWidth = v[2];
      m.workHeight = v[3];
      // Skips the four numbers just read; the loop's own increment then steps to the next option.
      // With "work" at index 5 the numbers are 6 to 9 and parsing resumes at 10.
      i += 4;
    } else {
      return "monitor: unexpected '" + p_t[i] + "'";
    }
  }
  // The monitor is added only after every option has parsed, so a malformed line leaves the
  // desktop as it was.
  r_state.desktop->addMonitor(m);
  return "";
}

// Creates an empty panel and registers it under its name, without showing or docking it. The
// caller places it in a stack or leaves that to a later command.
SmartReference<orvo::AutoWindow> makePanel(RunState& r_state, const std::string& p_name) {
  SmartReference<orvo::AutoWindow> window(new orvo::AutoWindow(p_name.c_str()));
  window->setName(p_name);
  orvo::WindowRegistry::registerWindow(p_name, SmartReference<orvo::Window>(window.get()));
  // Drops an earlier control stored under the same name, so the script's name no longer leads to
  // it. runWindow refuses such names beforehand, but the default dock and the layout builder come
  // here without that check.
  r_state.controls.erase(p_name);
  return window;
}

// The main frame's dock without a layout file: one auto column, row and stack holding "main".
void defaultDock(RunState& r_state, orvo::WindowDock& r_dock, float p_scale) {
  // The dock's current size is read once and given to the stack, the column and the row alike, so
  // the single panel fills the whole dock.
  const float w = r_dock.getQuad().width(), h = r_dock.getQuad().height();
  SmartReference<orvo::WindowStack> stack(new orvo::WindowStack);
  stack->setAuto(true);
  stack->addWindow(SmartReference<orvo::Window>(makePanel(r_state, "main").get()));
  stack->setQuad(rect(0.0f, 0.0f, w, h));
  SmartReference<orvo::WindowColumn> column(new orvo::WindowColumn(p_scale));
  r_dock.addColumn(column, 0.0f, w);
  SmartReference<orvo::WindowRow> row(new orvo::WindowRow(p_scale));
  row->setQuad(rect(0.0f, 0.0f, w, h));
  row->addStack(stack);
  column->addRow(row);
  // Dividers and separators are built last, from the inside out, when the column has its row, the
  // row its stack and the dock its column.
  column->rebuildRowDividers();
  row->buildSeparators();
  r_dock.rebuildSeparators();
}

// The main menu bar as the editor's window "mainmenu": the registry delivers shortcuts to
// windows, the bar itself sits in the title bar.
class MainMenuWindow : public orvo::Window {
 public:
  explicit MainMenuWindow(SmartReference<orvo::MenuBar> p_bar) : Window("mainmenu"), m_bar(std::move(p_bar)) {
    setName("mainmenu");
  }
  // The registry calls this on the window, which holds no menu of its own and passes the input on
  // to the shared bar.
  void handleShortcut(const orvo::Input& p_input) override { m_bar->handleShortcut(p_input); }

 private:
  // A counted reference, so the bar stays valid for shortcuts even if the title bar or the
  // script's control table lets go of it.
  SmartReference<orvo::MenuBar> m_bar;
};

// Options are parsed completely before the frame is created, so a misspelt word opens nothing.
// After that the order is title bar, dock content, then one layout over the finished tree.
std::string runMain(RunState& r_state, const Tokens& p_t) {
  int w = 0, h = 0;
  if (p_t.size() < 3 || !runInt(p_t[1], w) || !runInt(p_t[2], h) || w <= 0 || h <= 0)
    return "main W H [at X Y] [title] [layout FILE.json]";
  if (UIFrame::getMainFrame()) return "the main frame exists already";
  orvo::FrameDesc desc;
  desc.width = w;
  desc.height = h;
  // The frame is created without a caption of its own; the "title" option installs a TitleBar
  // control in the root instead, which is also what dragframe looks for.
  desc.hasCaption = 0;
  bool title = false;
  std::string layout;
  for (size_t i = 3; i < p_t.size(); ++i) {
    // Both coordinates must be present for the word to be recognised; a lone "at 10" at the end
    // falls through to the "unexpected" message.
    if (p_t[i] == "at" && i + 2 < p_t.size()) {
      if (!runInt(p_t[i + 1], desc.x) || !runInt(p_t[i + 2], desc.y)) return "at takes two integers";
      i += 2;
    } else if (p_t[i] == "title") {
      title = true;
    } else if (p_t[i] == "layout" && i + 1 < p_t.size()) {
      layout = p_t[++i];
    } else {
      return "main: unexpected '" + p_t[i] + "'";
    }
  }
  UIFrame* frame = UIFrame::create(desc);
  // Root and dock are checked once here because everything below uses them without a further test.
  if (!frame || !frame->getRoot() || !frame->getRoot()->getDock()) return "the main frame could not be created";
  orvo::GUIRoot* root = frame->getRoot();
  if (title) {
    // The main menu bar, known to the script as "menubar"; its shortcuts fire through the window
    // "mainmenu" registered with the editor.
    SmartReference<orvo::MenuBar> menu(new orvo::MenuBar);
    // One bar is reached three ways: by the script through this table, by shortcuts through the
    // registered window, and on screen through the title bar.
    r_state.controls["menubar"] = SmartReference<Control>(menu.get());
    orvo::WindowRegistry::registerWindow("mainmenu", SmartReference<orvo::Window>(new MainMenuWindow(menu)));
    root->setTitleBar(SmartReference<Control>(new orvo::TitleBar(SmartReference<Control>(menu.get()))));
  }
  orvo::WindowDock* dock = root->getDock();
  const float scale = frame->getDpiScale();
  if (layout.empty()) {
    defaultDock(r_state, *dock, scale);
  } else {
    orvo::JSONNode record = orvo::loadJSONFile(layout.c_str());
    if (!record.isValid()) return "'" + layout + "' is not a readable JSON layout";
    // Called for a window name found in the layout. A window already registered is reused with the
    // sizes and flags given by an earlier "window" command; an unknown name becomes a new panel.
    DockBuilder builder(scale, [&r_state](const std::string& p_name) {
      orvo::Window* known = orvo::WindowRegistry::findWindow(p_name.c_str());
      return known ? SmartReference<orvo::Window>(known) : SmartReference<orvo::Window>(makePanel(r_state, p_name).get());
    });
    if (!builder.build(*dock, record)) return "the layout has no \"columns\" list";
  }
  // Runs last so that the title bar and the dock's columns are already in place; the quad is the
  // client area with its corner at 0, 0.
  root->layoutFrame(rect(0.0f, 0.0f, static_cast<float>(frame->getClientWidth()), static_cast<float>(frame->getClientHeight())),
                    true, 0);
  return "";
}

// Creates and configures a window but does not show it; "show", "toggle" or "modal" does that, or
// a layout that names it.
std::string runWindow(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() < 2) return "window NAME [pref W H] [min W H] [notfixed] [nodock] [pinned] [closes] [nomove]";
  const std::string& name = p_t[1];
  // Registry windows and the run's controls share one set of names for the script, so a name must
  // be free in both.
  if (orvo::WindowRegistry::findWindow(name.c_str()) || r_state.controls.count(name)) return "the name '" + name + "' is taken";
  // The editor's named windows ("scene", "history") are the editor's own; any other name is a
  // panel of the run.
  SmartReference<orvo::Window> window;
  if (isEditorWindowName(name)) {
    std::string problem;
    window = SmartReference<orvo::Window>(runEditorWindow(r_state, name, problem));
    if (!window) return problem;
  } else {
    window = SmartReference<orvo::Window>(makePanel(r_state, name).get());
  }
  for (size_t i = 2; i < p_t.size(); ++i) {
    const std::string& word = p_t[i];
    // Options apply from left to right, so a repeated one overrides the earlier. In "window tools
    // pref 300 200 pinned" the word at index 2 uses 3 and 4, and the loop goes on with "pinned" at
    // 5.
    if ((word == "pref" || word == "min") && i + 2 < p_t.size()) {
      float w = 0.0f, h = 0.0f;
      if (!runFloat(p_t[i + 1], w) || !runFloat(p_t[i + 2], h)) return word + " takes two numbers";
      if (word == "pref") {
        window->setPreferredWidth(w);
        window->setPreferredHeight(h);
      } else {
        window->setMinWidth(w);
        window->setMinHeight(h);
      }
      i += 2;
    } else if (word == "notfixed") {
      // Four of these words clear a flag (notfixed, nodock, closes, nomove); only "pinned" sets
      // one. Flags that are not mentioned keep the window's own defaults.
      window->fixed = false;
    } else if (word == "nodock") {
      window->dockable = false;
    } else if (word == "pinned") {
      window->pinned = true;
    } else if (word == "closes") {
      window->hideOnClose = false;
    } else if (word == "nomove") {
      window->movable = false;
    } else {
      return "window: unexpected '" + word + "'";
    }
  }
  return "";
}

std::string runWindowOp(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return p_t[0] + " NAME";
  orvo::Window* window = nullptr;
  std::string problem;
  // An editor window is requested here first, so the lookup below can find it without an earlier
  // "window" command.
  if (isEditorWindowName(p_t[1]) && !runEditorWindow(r_state, p_t[1], problem)) return problem;
  problem = needWindow(p_t[1], window);
  if (!problem.empty()) return problem;
  if (!UIFrame::getMainFrame()) return "no main frame yet";
  // The handler is registered for exactly these four words, so one of the branches runs. They need
  // the main frame checked above.
  if (p_t[0] == "show") UIFrame::showWindow(SmartReference<orvo::Window>(window));
  if (p_t[0] == "hide") UIFrame::hideWindow(window->getName());
  if (p_t[0] == "toggle") UIFrame::toggleWindow(SmartReference<orvo::Window>(window));
  if (p_t[0] == "modal") UIFrame::showWindowModal(SmartReference<orvo::Window>(window));
  return "";
}

std::string runFrameOp(RunState& r_state, const Tokens& p_t) {
  const bool live = p_t[0] == "live";
  // Only "live" takes a value after the frame name, so the expected token count depends on the
  // command word.
  if (p_t.size() != (live ? 3u : 2u)) return p_t[0] + (live ? " FRAME 0|1" : " FRAME");
  UIFrame* frame = nullptr;
  const std::string problem = needFrame(r_state, p_t[1], frame);
  if (!problem.empty()) return problem;
  if (p_t[0] == "close") UIFrame::handleClose(frame);
  if (p_t[0] == "destroy") UIFrame::scheduleDestroy(frame);
  if (p_t[0] == "focus") {
    if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
    // The focus change is only queued and no pass is run here, unlike in runMoves, so a script
    // needs a following "pass" or "wait" for it to play out.
    r_state.desktop->queueFocus(frame);
  }
  if (live) {
    // Only the literal 0 and 1 are accepted; otherwise a word such as "true" would silently switch
    // the frame to not live.
    if (p_t[2] != "0" && p_t[2] != "1") return "live FRAME 0|1";
    UIFrame::setLive(frame, p_t[2] == "1");
  }
  return "";
}

std::string runBar(RunState& r_state, const Tokens& p_t) {
  float h = 0.0f;
  if (p_t.size() != 3 || !runFloat(p_t[2], h) || h <= 0.0f) return p_t[0] + " NAME H";
  UIFrame* main = UIFrame::getMainFrame();
  if (!main || !main->getRoot()) return "no main frame yet";
  const std::string& name = p_t[1];
  if (orvo::WindowRegistry::findWindow(name.c_str()) || r_state.controls.count(name)) return "the name '" + name + "' is taken";
  SmartReference<orvo::Window> bar(new orvo::Window(name.c_str()));
  bar->setName(name);
  // The requested height reaches the root only through this quad, so it must be set before the bar
  // is added.
  bar->setQuad(rect(0.0f, 0.0f, 100.0f, h));
  // The bar goes into the run's control table, not the window registry, so prints can find it by
  // name while showing and hiding go through "togglebar".
  r_state.controls[name] = SmartReference<Control>(bar.get());
  if (p_t[0] == "topbar") {
    main->getRoot()->addTopBar(bar);
  } else {
    main->getRoot()->addBottomBar(bar);
  }
  return "";
}

std::string runToggleBar(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "togglebar NAME";
  UIFrame* main = UIFrame::getMainFrame();
  orvo::GUIRoot* root = main ? main->getRoot() : nullptr;
  bool known = false;
  if (root) {
    for (const SmartReference<orvo::Window>& b : root->getTopBars()) known = known || b->getName() == p_t[1];
    for (const SmartReference<orvo::Window>& b : root->getBottomBars()) known = known || b->getName() == p_t[1];
  }
  // toggleBar answers only shown or not shown, which could not tell an unknown name from a hidden
  // bar, so the name is checked first. With no main frame known stays false, and root is never
  // used while null.
  if (!known) return "no bar '" + p_t[1] + "'";
  const bool shown = root->toggleBar(p_t[1]);
  r_state.print("bar=" + p_t[1] + " shown=" + (shown ? "1" : "0"));
  return "";
}

std::string runPass(RunState& r_state, const Tokens& p_t) {
  // A bare "pass" runs one pass, and "pass 0" is valid and runs none.
  int n = 1;
  if (p_t.size() > 2 || (p_t.size() == 2 && (!runInt(p_t[1], n) || n < 0))) return "pass [N]";
  r_state.passes(n);
  return "";
}

// The longest wait of one command, in virtual time and in passes (an hour at the default step):
// a script must end.
constexpr double kMaxWaitSeconds = 3600.0;
// 3600 s at 60 passes a second gives 216000 passes. With a smaller step this limit is reached
// first: at 0.001 s a wait can last about 216 s.
constexpr double kMaxWaitPasses = kMaxWaitSeconds * 60.0;

std::string runWait(RunState& r_state, const Tokens& p_t) {
  float seconds = 0.0f;
  if (p_t.size() != 2 || !runFloat(p_t[1], seconds) || !(seconds >= 0.0f) || !std::isfinite(seconds))
    return "wait SECONDS (a finite time from 0)";
  if (seconds > kMaxWaitSeconds) return "wait " + p_t[1] + ": longer than an hour of virtual time (3600 s)";
  if (double(seconds) / r_state.step > kMaxWaitPasses)
    return "wait " + p_t[1] + ": takes more than " + runNum(kMaxWaitPasses) + " passes at a step of " +
           runNum(r_state.step) + " s";
  // The small allowance keeps rounding in the summed clock from costing an extra pass when the end
  // is reached almost exactly. The wait stops at the first pass at or after the end: 0.6 s at a
  // step of 0.25 s takes 3 passes, and 0 s takes none.
  const double end = r_state.clock.now() + seconds - 1e-9;
  while (r_state.clock.now() < end) r_state.pass();
  return "";
}

std::string runStep(RunState& r_state, const Tokens& p_t) {
  float seconds = 0.0f;
  if (p_t.size() != 2 || !runFloat(p_t[1], seconds) || !(seconds > 0.0f) || !std::isfinite(seconds))
    return "step SECONDS (finite, above 0)";
  // Has to stay above zero, because runWait divides by it and its loop ends only if each pass
  // moves the clock on.
  r_state.step = seconds;
  return "";
}

std::string runMoves(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  int x = 0, y = 0;
  if (p_t.size() != 3 || !runInt(p_t[1], x) || !runInt(p_t[2], y)) return "moves X Y";
  r_state.desktop->queueMouseMove(x, y);
  // One pass runs right away so that the next command already sees the effect of the move.
  r_state.pass();
  return "";
}

// Plays a caption drag as real input: press at the caption's centre, eight moves, then release. X
// Y is where the cursor ends on the screen, not where the frame's corner goes.
std::string runDragFrame(RunState& r_state, const Tokens& p_t) {
  if (!r_state.desktop) return r_state.headlessOnly(p_t[0]);
  int x = 0, y = 0;
  if ((p_t.size() != 4 && p_t.size() != 5) || !runInt(p_t[2], x) || !runInt(p_t[3], y) ||
      (p_t.size() == 5 && p_t[4] != "hold"))
    return "dragframe FRAME X Y [hold]";
  UIFrame* frame = nullptr;
  const std::string problem = needFrame(r_state, p_t[1], frame);
  if (!problem.empty()) return problem;
  Control* caption = frame->getRoot() ? frame->getRoot()->getTitleBar() : nullptr;
  if (!caption) return "the frame '" + p_t[1] + "' has no caption strip";
  float cx = caption->getQuad().centreX(), cy = caption->getQuad().centreY();
  frame->guiToScreen(cx, cy);
  // floor rounds downwards for negative positions too, as on a monitor left of the origin: -0.5
  // becomes -1, where a plain cast would give 0.
  const int sx = static_cast<int>(std::floor(cx)), sy = static_cast<int>(std::floor(cy));
  // The move is queued before the press, so the button goes down over the caption even if the
  // cursor was elsewhere.
  r_state.desktop->queueMouseMove(sx, sy);
  r_state.desktop->queueButton(Control::LEFT, true);
  r_state.pass();
  // Multiplying before dividing keeps the steps even and makes the eighth land exactly on the
  // target: from 100 to 110 the x values are 101, 102, 103, 105, 106, 107, 108, 110. Each move
  // gets its own pass, so the frame follows gradually.
  for (int i = 1; i <= 8; ++i) {
    r_state.desktop->queueMouseMove(sx + (x - sx) * i / 8, sy + (y - sy) * i / 8);
    r_state.pass();
  }
  // The release has a pass of its own after the last move. With "hold" the button stays down, so
  // later "moves" commands can carry on the same drag.
  if (p_t.size() == 4) {
    r_state.desktop->queueButton(Control::LEFT, false);
    r_state.pass();
  }
  return "";
}

// Works for a frame without a root as well: it then prints enabled as false, a null caption and an
// empty window list.
std::string frameJson(RunState& r_state, UIFrame* p_frame, bool p_pending) {
  orvo::GUIRoot* root = p_frame->getRoot();
  // Null for a frame that is not headless; its transparency is then printed as 0.
  platform::HeadlessFrame* headless = dynamic_cast<platform::HeadlessFrame*>(p_frame);
  Control* caption = root ? root->getTitleBar() : nullptr;
  std::string windows;
  // Names come out in dock order, by column, row, stack and window. A window is listed only if
  // both the root and its own stack confirm it.
  if (root && root->getDock())
    for (const SmartReference<orvo::WindowColumn>& c : root->getDock()->getColumns())
      for (const SmartReference<orvo::WindowRow>& r : c->getRows())
        for (const SmartReference<orvo::WindowStack>& s : r->getStacks())
          for (const SmartReference<orvo::Window>& w : s->getWindows())
            if (root->isWindowShown(w->getName(), true) && s->hasWindow(w->getName(), true))
              windows += (windows.empty() ? "" : ", ") + guiJsonString(w->getName());
  // A missing title bar prints as null, which keeps it apart from a title bar whose text is empty.
  return "{\"name\": " + guiJsonString(r_state.frameName(p_frame)) + ", \"pending\": " + runBool(p_pending) +
         ", \"x\": " + std::to_string(p_frame->getWindowX()) + ", \"y\": " + std::to_string(p_frame->getWindowY()) +
         ", \"w\": " + std::to_string(p_frame->getClientWidth()) + ", \"h\": " + std::to_string(p_frame->getClientHeight()) +
         ", \"hidden\": " + runBool(p_frame->isHidden()) + ", \"transparency\": " +
         std::to_string(headless ? headless->transparency() : 0) + ", \"modal\": " +
         runBool(p_frame == UIFrame::getModalFrame()) + ", \"keepActive\": " + runBool(p_frame->isKeepActiveUnderModal()) +
         ", \"live\": " + runBool(p_frame->isLive()) + ", \"enabled\": " + runBool(root && root->isEnabled()) +
         ", \"maximized\": " + runBool(p_frame->isMaximized()) + ", \"caption\": " +
         (caption ? guiJsonString(caption->getText()) : std::string("null")) + ", \"windows\": [" + windows + "]}";
}

std::string printFrames(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print frames";
  std::string out;
  // Open frames come first, then pending ones. The flag comes from the list a frame was found in,
  // not from the frame itself.
  for (UIFrame* f : UIFrame::getOpenFrames()) out += (out.empty() ? "" : ", ") + frameJson(r_state, f, false);
  for (UIFrame* f : UIFrame::getPendingFrames()) out += (out.empty() ? "" : ", ") + frameJson(r_state, f, true);
  r_state.print("frames=[" + out + "]");
  return "";
}

std::string printTop(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print top";
  UIFrame* top = UIFrame::topFrame();
  r_state.print("top=" + (top ? r_state.frameName(top) : std::string("none")));
  return "";
}

std::string printQuad(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print quad NAME";
  Control* control = r_state.findControl(p_t[2]);
  if (!control) return "unknown control '" + p_t[2] + "'";
  float l = control->getQuad().left(), b = control->getQuad().bottom();
  // A child's quad is relative to its parent, so its corner is converted through the parents; a
  // control without a parent is printed as it stands.
  if (control->parentControl()) Control::toRoot(control->parentControl(), l, b);
  // Only the corner was converted, so the size is added back. If 10, 20 became 110, 70 and the
  // control is 30 by 15, the result is [110, 70, 140, 85].
  r_state.print("quad=" + quadJson(l, b, l + control->getQuad().width(), b + control->getQuad().height()));
  return "";
}

std::string printDock(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print dock FRAME";
  UIFrame* frame = nullptr;
  const std::string problem = needFrame(r_state, p_t[2], frame);
  if (!problem.empty()) return problem;
  orvo::WindowDock* dock = frame->getRoot() ? frame->getRoot()->getDock() : nullptr;
  if (!dock) return "the frame '" + p_t[2] + "' has no dock";
  const orvo::GUIQuad& q = dock->getQuad();
  r_state.print("dock=" + quadJson(q.left(), q.bottom(), q.right(), q.top()));
  return "";
}

std::string printAlive(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print alive";
  // The count is static, so it can be asked for before a main frame exists or after frames have
  // been destroyed.
  r_state.print("alive=" + std::to_string(UIFrame::liveObjectCount()));
  return "";
}

std::string printLayout(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print layout FRAME";
  UIFrame* frame = nullptr;
  const std::string problem = needFrame(r_state, p_t[2], frame);
  if (!problem.empty()) return problem;
  orvo::WindowDock* dock = frame->getRoot() ? frame->getRoot()->getDock() : nullptr;
  if (!dock) return "the frame '" + p_t[2] + "' has no dock";
  r_state.print("layout=" + dockLayoutJson(*dock, {}));
  return "";
}

std::string runSnapshot(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "snapshot FRAME FILE.png";
  UIFrame* frame = nullptr;
  const std::string problem = needFrame(r_state, p_t[1], frame);
  if (!problem.empty()) return problem;
  // The file goes into the output folder: a plain file name only.
  const std::string& file = p_t[2];
  // An empty name, "." or ".." would name a folder instead of a file once joined to the output
  // path.
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
    return "snapshot takes a plain file name (it is written into the --out folder)";
  platform::HeadlessFrame* headless = dynamic_cast<platform::HeadlessFrame*>(frame);
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  // Only a headless frame can hand back its pixels; the call also fills in the size from which the
  // image is created.
  if (!headless || !headless->snapshot(pixels, w, h)) return "the frame could not be drawn";
  orvo::ImageDesc desc;
  desc.width = w;
  desc.height = h;
  // Must match the byte order the snapshot delivers, since the pixels are copied as one block
  // without conversion, 4 bytes each.
  desc.format = cpr::BGRA8;
  orvo::ImageHandle image = orvo::createImage(desc);
  if (!image || !image->isAllocated()) return "no memory for the snapshot";
  std::memcpy(image->level(0, 0).data, pixels.data(), pixels.size());
  const std::string path = r_state.outDir + "/" + file;
  if (!orvo::saveImageFile(image, path.c_str())) return "cannot write '" + path + "'";
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("monitor", runMonitor);
KVTOOL_GUI_RUN_COMMAND("main", runMain);
KVTOOL_GUI_RUN_COMMAND("window", runWindow);
// These four words share one handler that branches on the word. A word added here without a branch
// there would report success and do nothing.
KVTOOL_GUI_RUN_COMMAND("show", runWindowOp);
KVTOOL_GUI_RUN_COMMAND("hide", runWindowOp);
KVTOOL_GUI_RUN_COMMAND("toggle", runWindowOp);
KVTOOL_GUI_RUN_COMMAND("modal", runWindowOp);
KVTOOL_GUI_RUN_COMMAND("close", runFrameOp);
KVTOOL_GUI_RUN_COMMAND("destroy", runFrameOp);
KVTOOL_GUI_RUN_COMMAND("live", runFrameOp);
KVTOOL_GUI_RUN_COMMAND("focus", runFrameOp);
// runBar tests only for "topbar" and treats any other word registered to it as a bottom bar.
KVTOOL_GUI_RUN_COMMAND("topbar", runBar);
KVTOOL_GUI_RUN_COMMAND("bottombar", runBar);
KVTOOL_GUI_RUN_COMMAND("togglebar", runToggleBar);
KVTOOL_GUI_RUN_COMMAND("pass", runPass);
KVTOOL_GUI_RUN_COMMAND("wait", runWait);
KVTOOL_GUI_RUN_COMMAND("step", runStep);
KVTOOL_GUI_RUN_COMMAND("moves", runMoves);
KVTOOL_GUI_RUN_COMMAND("dragframe", runDragFrame);
KVTOOL_GUI_RUN_COMMAND("snapshot", runSnapshot);
KVTOOL_GUI_RUN_PRINT("frames", printFrames);
KVTOOL_GUI_RUN_PRINT("top", printTop);
KVTOOL_GUI_RUN_PRINT("quad", printQuad);
KVTOOL_GUI_RUN_PRINT("dock", printDock);
KVTOOL_GUI_RUN_PRINT("alive", printAlive);
KVTOOL_GUI_RUN_PRINT("layout", printLayout);

}  // namespace kvtool
