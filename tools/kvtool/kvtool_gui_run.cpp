// kvtool gui run SCRIPT.kvs [--out DIR]: the runner's core: the command tables, the script's
// tokens, the run state and the pass. The commands live in kvtool_gui_run_*.cpp files.
#include "kvtool_gui_run.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/scripthost.h"
#include "gui/autowindow.h"
#include "gui/desktop.h"
#include "gui/editorservices.h"
#include "gui/windowregistry.h"
#include "gui/fontsheets.h"
#include "gui/gradientslider.h"
#include "gui/framegui.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowdock.h"
#include "headlessdesktop/headlessdesktop.h"
#include "kvtool_gpusession.h"
#include "sdldesktop/sdldesktop.h"
#include "trace/traceablescene.h"
#include "trace/tracebackendchoice.h"
#include "viewport/viewportscene.h"
#include "kvtool_gui.h"
#include "kvtool_guitarget.h"

namespace kvtool {

using orvo::Control;
using orvo::SmartReference;
using orvo::UIFrame;

namespace {

// Commands are looked up by a line's first token, prints and adds by the second. The two resolver
// maps are keyed by the prefix before a colon, without the colon, and hooks run in the order they
// were registered.
struct Tables {
  std::map<std::string, RunCommand> commands;
  std::map<std::string, RunCommand> prints;
  std::map<std::string, RunCommand> adds;
  std::vector<RunPassHook> hooks;
  std::map<std::string, RunPointResolver> points;
  std::map<std::string, RunControlResolver> controlNames;
};

// The function-local static is built on first use. Registration can therefore run from static
// initialisers in other source files, whose order among each other the language leaves open.
Tables& tables() {
  static Tables s_tables;
  return s_tables;
}

// Splits a line at blanks; "..." quotes (\" and \\ inside); # outside quotes ends the line.
bool tokenize(const std::string& p_line, Tokens& r_tokens, std::string& r_error) {
  // inToken is kept apart from token being empty so that a pair of quotes with nothing inside
  // still yields an empty token.
  std::string token;
  bool inToken = false, quoted = false;
  for (size_t i = 0; i < p_line.size(); ++i) {
    const char c = p_line[i];
    if (quoted) {
      // Only an escaped quote or backslash loses its backslash; in \n both characters stay in the
      // token.
      if (c == '\\' && i + 1 < p_line.size() && (p_line[i + 1] == '"' || p_line[i + 1] == '\\')) {
        token += p_line[++i];
      } else if (c == '"') {
        // A closing quote does not end the token, so ab"c d"e becomes the single token abc de.
        quoted = false;
      } else {
        token += c;
      }
      continue;
    }
    // Works in the middle of a token too: foo#bar leaves foo, which is added after the loop.
    if (c == '#') break;
    // Treating \r as a blank lets scripts with CRLF line ends work, since getline removes just the
    // \n.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inToken) r_tokens.push_back(token);
      token.clear();
      inToken = false;
      continue;
    }
    inToken = true;
    if (c == '"') {
      quoted = true;
    } else {
      token += c;
    }
  }
  // Quotes cannot span lines. On this failure r_tokens may already hold the tokens before the open
  // quote.
  if (quoted) {
    r_error = "unterminated quote";
    return false;
  }
  if (inToken) r_tokens.push_back(token);
  return true;
}

// Picks the handler by the second token but passes on the whole line, so a handler's own arguments
// start at index 2. An empty string means success and other text is the error, as with the
// commands.
std::string runTable(const std::map<std::string, RunCommand>& p_table, const char* p_what, RunState& r_state,
                     const Tokens& p_tokens) {
  if (p_tokens.size() < 2) return std::string(p_what) + " needs a form";
  auto it = p_table.find(p_tokens[1]);
  if (it == p_table.end()) return "unknown " + std::string(p_what) + " form '" + p_tokens[1] + "'";
  return it->second(r_state, p_tokens);
}

// Searches depth first, a parent before its children, and returns the first exact match. The
// pointer is borrowed from the tree.
Control* findByText(Control* p_control, const std::string& p_text) {
  if (!p_control) return nullptr;
  if (p_control->getText() == p_text) return p_control;
  for (const SmartReference<Control>& child : p_control->getChildren())
    if (Control* found = findByText(child.get(), p_text)) return found;
  return nullptr;
}

}  // namespace

// Registering the same word again replaces the earlier command. The script loop handles print and
// add before it looks here, so commands under those two words are not reached from a script line.
// The constant result allows the call to initialise a static variable.
bool registerGuiRunCommand(const char* p_word, RunCommand p_command) {
  tables().commands[p_word] = std::move(p_command);
  return true;
}

bool registerGuiRunPrint(const char* p_word, RunCommand p_command) {
  tables().prints[p_word] = std::move(p_command);
  return true;
}

bool registerGuiRunAdd(const char* p_kind, RunCommand p_command) {
  tables().adds[p_kind] = std::move(p_command);
  return true;
}

// Hooks have no key, so registering one twice makes it run twice per pass.
bool registerGuiRunPassHook(RunPassHook p_hook) {
  tables().hooks.push_back(std::move(p_hook));
  return true;
}

bool registerGuiRunPointResolver(const char* p_prefix, RunPointResolver p_resolver) {
  tables().points[p_prefix] = std::move(p_resolver);
  return true;
}

bool registerGuiRunControlResolver(const char* p_prefix, RunControlResolver p_resolver) {
  tables().controlNames[p_prefix] = std::move(p_resolver);
  return true;
}

// Lets one command run another by its tokens. It consults the command table alone, so print and
// add lines are unknown here unless registered as commands.
std::string runGuiRunCommand(RunState& r_state, const Tokens& p_tokens) {
  if (p_tokens.empty()) return "no command";
  auto it = tables().commands.find(p_tokens[0]);
  if (it == tables().commands.end()) return "unknown command '" + p_tokens[0] + "'";
  return it->second(r_state, p_tokens);
}

// The result tells whether a registered prefix claimed the name, not whether the point was found.
// False leaves the outputs untouched so the caller can try other readings; true with a non-empty
// r_error means the resolver failed or named no frame.
bool resolveGuiRunPoint(RunState& r_state, const std::string& p_name, UIFrame*& r_frame, float& r_x, float& r_y,
                        std::string& r_error) {
  const size_t colon = p_name.find(':');
  if (colon == std::string::npos) return false;
  auto it = tables().points.find(p_name.substr(0, colon));
  if (it == tables().points.end()) return false;
  r_frame = nullptr;
  r_error = it->second(r_state, p_name.substr(colon + 1), r_frame, r_x, r_y);
  if (r_error.empty() && !r_frame) r_error = "'" + p_name + "' is in no frame";
  return true;
}

bool runFloat(const std::string& p_text, float& r_value) { return parseGuiFloat(p_text, r_value); }

// Accepts -2147483647 to 2147483647, so the lowest 32-bit value is refused. r_value changes only
// on success.
bool runInt(const std::string& p_text, int& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < -2147483647LL || value > 2147483647LL) return false;
  r_value = static_cast<int>(value);
  return true;
}

// Prints six significant digits at most and drops trailing zeros: 0.5 gives 0.5, and 1234567 gives
// 1.23457e+06.
std::string runNum(double p_value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", p_value);
  return buffer;
}

std::string runBool(bool p_value) { return p_value ? "true" : "false"; }

RunState::RunState() {
  // The run stands in for the editor above the GUI: undo requests are counted, a requested
  // commit happens at the next pass, quitting asks the main frame to close.
  orvo::EditorServices& services = orvo::editorServices();
  // The callbacks capture this, so the state must stay at one address while they are installed.
  // The destructor takes them out.
  services.commitHistory = [this](bool, bool) { ++commits; };
  services.requestCommit = [this] { commitRequested = true; };
  services.addSceneModification = [] {};
  services.quit = [] { orvo::UIFrame::requestMainFrameClose(); };
  services.update = [this] {
    // Requests collapse: three requestCommit calls before one update raise commits by 1.
    if (!commitRequested) return;
    commitRequested = false;
    ++commits;
  };
}
// Puts default services back, which drops the callbacks that point into this object.
RunState::~RunState() { orvo::editorServices() = orvo::EditorServices(); }

void RunState::pass() {
  // As the main loop does at the start of every frame; windows that animate may turn it off.
  orvo::setPresentWithVsync(true);
  // Time moves by the fixed step before the GUI clock ticks, so the number of passes sets how far
  // animations get, not the speed of the machine.
  clock.advance(step);
  orvo::getDesktop()->pumpMessages();
  orvo::tickGUIClock(-1.0f);
  UIFrame::updateFrames();
  orvo::updateEditor();
  // Hooks come after messages, frames and editor have been updated, so they see the state this
  // pass produced, and before anything is drawn.
  for (const RunPassHook& hook : tables().hooks) hook(*this);
  if (!onDisplay) return;
  // Windows show what the program's loop would draw in this pass.
  for (UIFrame* f : UIFrame::getOpenFrames()) {
    if (f->isHidden() || !f->getRenders() || f->isNativeOnly()) continue;
    // A pending resize is applied first so that the frame is drawn at its new size.
    f->applyPendingResize();
    f->render();
  }
}

std::string RunState::headlessOnly(const std::string& p_command) const {
  return p_command + " needs the headless desktop: with --sdl, input comes from the window system";
}

void RunState::passes(int p_count) {
  for (int i = 0; i < p_count; ++i) pass();
}

// Flushing each line keeps the output in step with stderr and saves what was printed if the run
// later crashes.
void RunState::print(const std::string& p_line) {
  std::fputs(p_line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

UIFrame* RunState::findFrame(const std::string& p_name) const {
  if (p_name == "main") return UIFrame::getMainFrame();
  return UIFrame::findFrameOfWindow(p_name);
}

// Tries the forms from most to least specific: text:, titlebar, a registered prefix, the run's
// named controls, a slider's handles, and last the window registry. An earlier form hides a later
// one of the same name. The pointer is borrowed, and null means nothing matched.
Control* RunState::findControl(const std::string& p_name) const {
  if (p_name.rfind("text:", 0) == 0) {
    const std::string label = p_name.substr(5);
    for (UIFrame* f : UIFrame::getOpenFrames())
      if (Control* found = findByText(f->getRoot(), label)) return found;
    return nullptr;
  }
  if (p_name == "titlebar") {
    UIFrame* main = UIFrame::getMainFrame();
    return main && main->getRoot() ? main->getRoot()->getTitleBar() : nullptr;
  }
  const size_t colon = p_name.find(':');
  if (colon != std::string::npos) {
    auto resolver = tables().controlNames.find(p_name.substr(0, colon));
    // A registered prefix settles the matter even when its resolver returns null. Names with an
    // unregistered prefix go on to the lookups below.
    if (resolver != tables().controlNames.end()) return resolver->second(p_name.substr(colon + 1));
  }
  auto it = controls.find(p_name);
  if (it != controls.end()) return it->second.get();
  // A gradient slider's stop and weight handles: SLIDER.H%05d and SLIDER.W%05d by stop uid.
  const size_t dot = p_name.rfind('.');
  // The 7 characters are the dot, the letter and five digits, as in ramp.H00012. Taking the last
  // dot allows slider names that contain dots themselves. The type code is checked before the cast
  // because the name may belong to another kind of control.
  if (dot != std::string::npos && p_name.size() - dot == 7 && (p_name[dot + 1] == 'H' || p_name[dot + 1] == 'W')) {
    auto slider = controls.find(p_name.substr(0, dot));
    if (slider != controls.end() && slider->second && slider->second->typeCode() == orvo::GradientSlider::kTypeCode)
      if (Control* knob = static_cast<orvo::GradientSlider*>(slider->second.get())->getStrip().findKnob(p_name.c_str() + dot + 1))
        return knob;
  }
  return orvo::WindowRegistry::findWindow(p_name.c_str());
}

// Works backwards from a control to a name, with the run's own names ahead of registry names. If a
// control has several names in controls, the first in map order is returned.
std::string RunState::nameOf(const Control* p_control) const {
  if (!p_control) return "";
  for (const auto& [name, control] : controls)
    if (control.get() == p_control) return name;
  for (const auto& [name, window] : orvo::WindowRegistry::windows())
    if (window.get() == p_control) return name;
  UIFrame* main = UIFrame::getMainFrame();
  if (main && main->getRoot() && main->getRoot()->getTitleBar() == p_control) return "titlebar";
  return "";
}

std::string RunState::frameName(UIFrame* p_frame) const {
  if (!p_frame) return "";
  if (p_frame == UIFrame::getMainFrame()) return "main";
  orvo::WindowDock* dock = p_frame->getRoot() ? p_frame->getRoot()->getDock() : nullptr;
  if (!dock) return "";
  // The inner return makes this the name of the first window in the first stack that has one;
  // empty stacks are passed over. findFrame looks frames up by window name, so the result can be
  // handed back to it.
  for (const SmartReference<orvo::WindowColumn>& c : dock->getColumns())
    for (const SmartReference<orvo::WindowRow>& r : c->getRows())
      for (const SmartReference<orvo::WindowStack>& s : r->getStacks())
        for (const SmartReference<orvo::Window>& w : s->getWindows()) return w->getName();
  return "";
}

// The run's own panels come first. A registered window counts only if its type code is
// AutoWindow's, which is what makes the cast valid; another kind of window gives null.
orvo::AutoWindow* RunState::panelWindow(const std::string& p_name) const {
  auto it = panels.find(p_name);
  if (it != panels.end()) return it->second.get();
  orvo::Window* window = orvo::WindowRegistry::findWindow(p_name.c_str());
  return window && window->typeCode() == orvo::AutoWindow::kTypeCode ? static_cast<orvo::AutoWindow*>(window) : nullptr;
}

// Checks the panel and the name before changing anything, so an error leaves both the panel and
// the name table as they were. An empty name adds the control without an entry in controls. The
// layout runs again after every addition, so the next command finds the control in place.
std::string RunState::addToPanel(const std::string& p_name, SmartReference<Control> p_control) {
  orvo::AutoWindow* target = panelWindow(panel);
  if (!target) return "no panel '" + panel + "'";
  if (!p_name.empty()) {
    if (controls.count(p_name) || orvo::WindowRegistry::findWindow(p_name.c_str())) return "the name '" + p_name + "' is taken";
    controls[p_name] = p_control;
  }
  target->add(p_control);
  target->layout();
  return "";
}

// Runs the script line by line and stops at the first problem, which is kept in a string rather
// than returned at once, so that a failed script goes through the same teardown as a good one.
int runGuiRun(const Args& p_args) {
  if (p_args.size() < 2) return fail("gui: usage: kvtool gui run SCRIPT.kvs [--out DIR] [--sdl]");
  RunState state;
  state.script = p_args[1];
  for (size_t i = 2; i < p_args.size(); ++i) {
    if (p_args[i] == "--out" && i + 1 < p_args.size()) {
      state.outDir = p_args[++i];
    } else if (p_args[i] == "--sdl") {
      state.onDisplay = true;
    } else if (p_args[i] != "--validate") {
      return fail("gui: run: unknown option '" + p_args[i] + "'");
    }
  }
  std::ifstream file(state.script);
  if (!file) return fail("gui: run: cannot read '" + state.script + "'");
  std::vector<std::string> lines;
  // The whole script is read before a desktop or device starts, so an unreadable file fails early.
  for (std::string line; std::getline(file, line);) lines.push_back(line);

  // The display's desktop starts before the device, whose instance needs its surface
  // extensions, and goes after it.
  std::unique_ptr<platform::SdlDesktop> display;
  std::vector<const char*> extensions;
  if (state.onDisplay) {
    display = std::make_unique<platform::SdlDesktop>();
    if (!display->open()) return fail("gui: run: --sdl: " + display->lastError());
    extensions = display->instanceExtensions();
    if (extensions.empty()) return fail("gui: run: --sdl: the display offers no Vulkan surface");
  }
  GpuSession session(p_args, extensions);
  if (!session.isOpen()) return fail("gui: run: no usable Vulkan device");
  if (display) display->setVulkanDevice(&session.device());
  // As the program's editor does: every scene of the run owns a traceable scene on the compute
  // trace backend, so that the bakes and cage estimates it runs trace rays. The backend goes
  // after every scene and before the device.
  orvo::SmartReference<orvo::TraceBackend> traceBackend = orvo::createTraceBackend(orvo::TRACE_BACKEND_GENERIC);
  orvo::installTraceableScenes(traceBackend);
  std::string problem;
  {
    std::unique_ptr<platform::HeadlessDesktop> headless;
    if (display) {
      orvo::setDesktop(display.get());
    } else {
      headless = std::make_unique<platform::HeadlessDesktop>();
      // Set for headless runs alone; with --sdl it stays unset, since input then comes from the
      // window system.
      state.desktop = headless.get();
      orvo::setDesktop(headless.get());
    }
    orvo::resetCursorState();
    state.clock.install();
    // The Python host starts as the program's start-up starts it, before the editor.
    if (orvo::ScriptHost* host = orvo::scriptHost()) host->start({"kvtool"}, "");
    orvo::tickGUIClock(-1.0f);
    // A false result from initGUI is accepted as long as drawing itself was initialised.
    if (!orvo::initGUI(1.0f) && !orvo::GUIDraw::isInitialized()) problem = "GUI drawing could not be set up";
    for (size_t i = 0; problem.empty() && i < lines.size(); ++i) {
      // Counts from 1 and includes blank and comment lines, so the number in an error message
      // matches the script file.
      state.line = static_cast<int>(i + 1);
      Tokens tokens;
      if (!tokenize(lines[i], tokens, problem)) break;
      if (tokens.empty()) continue;
      const Tables& t = tables();
      if (tokens[0] == "print") {
        problem = runTable(t.prints, "print", state, tokens);
      } else if (tokens[0] == "add") {
        problem = runTable(t.adds, "add", state, tokens);
      } else {
        auto it = t.commands.find(tokens[0]);
        problem = it == t.commands.end() ? "unknown command '" + tokens[0] + "'" : it->second(state, tokens);
      }
    }
    // The order matters from here on: input routing is reset before the frames it may refer to go,
    // then frames and registered windows, and drawing shuts down after the controls are released.
    orvo::resetGUIRouting();
    UIFrame::destroyAllFrames();
    orvo::WindowRegistry::clearWindows();
    // The state lives until the function returns, past the device, so its references to controls
    // have to be dropped by hand here.
    state.controls.clear();
    state.clearExtensions();
    // Unset while the desktop still exists; the headless one is destroyed at the end of this
    // block.
    orvo::setDesktop(nullptr);
    state.clock.uninstall();
    state.desktop = nullptr;
    orvo::GUIDraw::shutdown();
    orvo::ViewportScene::releaseCameraScene();
  }
  orvo::installTraceableScenes(nullptr);
  // The scenes' installed reference went on the line before; this drops the local one, so that
  // neither is held when the session closes.
  traceBackend = nullptr;
  // The font sheets are released before the device closes, and both steps run whether or not the
  // script succeeded.
  const bool closed = (orvo::clearFontSheetCache(), session.close());
  // A script problem is reported ahead of device errors, in the form demo.kvs:12: unknown command
  // 'x'.
  if (!problem.empty()) return fail(state.script + ":" + std::to_string(state.line) + ": " + problem);
  if (!closed) return fail("gui: run: the GPU device reported errors");
  std::printf("script ok\n");
  return 0;
}

}  // namespace kvtool
