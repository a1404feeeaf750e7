// kvtool gui run: the status bar, the search bar and the size editor.
//   statusbar                   the StatusBar as the main root's bottom bar "statusbar"
//   vram USAGE BUDGET           the video-memory figures the bar reads (bytes)
//   autosave 0|1 STATE SECONDS  the "autoSaves" preference and the timer's state, due SECONDS
//                               from now on the run's clock (whole seconds)
//   downloads N                 N running library downloads
//   logerror TEXT               TEXT logged as an error
//   print status                -> status={"texts": [{"text", "x", "color": [r, g, b, a]}...]}
//                                  (drawing order; x in the bar's space)
//   add searchbar NAME W        events tags, text:T
//   commit NAME TEXT            setTextAndCommit
//   print tags NAME             -> tags={"tags": [{"label", "x0", "x1"}...], "box": [x0, x1],
//                                  "frame": c}
//   add sizeeditor NAME [W H] [pow2] [locked] [max W H]   events size, commit; children
//                               NAME.width, .height, .wspin, .hspin, .lock
//   max NAME W H                setMaxSize
//   print size NAME             -> size={"w", "h", "aspect", "locked"}
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "core/log.h"
#include "cpr/render.h"
#include "gui/guiroot.h"
#include "gui/librarydownloads.h"
#include "gui/searchbar.h"
#include "gui/searchtag.h"
#include "gui/sizeeditor.h"
#include "gui/spinner.h"
#include "gui/statusbar.h"
#include "gui/textbox.h"
#include "gui/button.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

// State the bar commands share through the run's extension store: the status bar itself and the
// figures its sources hand out. Ending the run destroys it, and the destructor puts StatusBar's
// static sources back, because the lambdas installed by the commands hold a raw pointer to the
// run's state and would dangle after it.
struct BarsRun {
  SmartReference<orvo::StatusBar> status;
  cpr::GpuMemoryStatistics memory;
  bool memorySet = false;
  orvo::StatusBar::AutosaveFigures autosave;
  ~BarsRun() {
    // The platform's own memory query takes over again from the fixed figures of a vram line.
    orvo::StatusBar::videoMemorySource = [] { return cpr::Render::getPlatformInfo().queryVideoMemory(); };
    orvo::StatusBar::autosaveSource = nullptr;
    // The download list is global, so entries made for this run would otherwise still count as
    // running downloads afterwards.
    orvo::libraryDownloads().clear();
  }
};

// The run's clock rounded down to whole seconds, so 12.7 gives 12. Both the due time and the
// current time of the autosave figures go through here, which keeps their difference a whole
// number.
int64_t runSeconds(RunState& r_state) { return static_cast<int64_t>(std::floor(r_state.clock.now())); }

// Needs a main frame with a root to hang the bar on, and refuses a second call, so one run has at
// most one bar. The bar is named, registered as a window and then added to the root.
std::string runStatusbar(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "statusbar";
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  if (!main || !main->getRoot()) return "no main frame yet";
  BarsRun& run = r_state.ext<BarsRun>();
  if (run.status) return "the status bar exists";
  run.status = new orvo::StatusBar();
  run.status->setName("statusbar");
  orvo::WindowRegistry::registerWindow("statusbar", SmartReference<orvo::Window>(run.status.get()));
  main->getRoot()->addBottomBar(SmartReference<orvo::Window>(run.status.get()));
  RunState* state = &r_state;
  // Called whenever the bar wants its figures: it copies the stored ones and stamps the current
  // time on the copy, so the countdown follows the run's clock. The stored figures are looked up
  // at each call, so autosave lines may come before or after the statusbar line.
  orvo::StatusBar::autosaveSource = [state] {
    orvo::StatusBar::AutosaveFigures figures = state->ext<BarsRun>().autosave;
    figures.now = runSeconds(*state);
    return figures;
  };
  return "";
}

// Reads a byte count that must not be negative. The sign is checked before the cast, since -1
// would turn into 18446744073709551615. On failure r_value keeps its old value.
bool parseCount(const std::string& p_text, unsigned long long& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0) return false;
  r_value = static_cast<unsigned long long>(value);
  return true;
}

// Both figures are parsed before anything is stored, so a bad line leaves the earlier ones in
// place.
std::string runVram(RunState& r_state, const Tokens& p_t) {
  unsigned long long usage = 0, budget = 0;
  if (p_t.size() != 3 || !parseCount(p_t[1], usage) || !parseCount(p_t[2], budget)) return "vram USAGE BUDGET";
  BarsRun& run = r_state.ext<BarsRun>();
  run.memory.usage = usage;
  run.memory.budget = budget;
  RunState* state = &r_state;
  // The source reads the stored figures at each call instead of capturing them, so a later vram
  // line shows without further work.
  orvo::StatusBar::videoMemorySource = [state] { return state->ext<BarsRun>().memory; };
  return "";
}

std::string runAutosave(RunState& r_state, const Tokens& p_t) {
  int state = 0, seconds = 0;
  if (p_t.size() != 4 || (p_t[1] != "0" && p_t[1] != "1") || !runInt(p_t[2], state) || !runInt(p_t[3], seconds))
    return "autosave 0|1 STATE SECONDS";
  BarsRun& run = r_state.ext<BarsRun>();
  run.autosave.enabled = p_t[1] == "1";
  run.autosave.state = state;
  run.autosave.dueTime = runSeconds(r_state) + seconds;
  return "";
}

std::string runDownloads(RunState&, const Tokens& p_t) {
  int count = 0;
  if (p_t.size() != 2 || !runInt(p_t[1], count) || count < 0) return "downloads N";
  auto& list = orvo::libraryDownloads();
  // N is the total, not an addition: the list is emptied first, so "downloads 0" ends them all.
  list.clear();
  for (int i = 0; i < count; ++i) {
    SmartReference<orvo::LibraryDownload> download(new orvo::LibraryDownload());
    download->active = true;
    list.push_back(download);
  }
  return "";
}

std::string runLogError(RunState&, const Tokens& p_t) {
  if (p_t.size() != 2) return "logerror TEXT";
  // The text goes in as an argument and not as the format, so a percent sign in it is logged as it
  // stands.
  orvo::logError("%s", p_t[1].c_str());
  return "";
}

std::string printStatus(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print status";
  BarsRun& run = r_state.ext<BarsRun>();
  if (!run.status) return "no status bar yet (statusbar)";
  std::string out = "status={\"texts\": [";
  bool first = true;
  for (const orvo::StatusBar::DrawnText& t : run.status->currentTexts()) {
    if (!first) out += ", ";
    first = false;
    out += "{\"text\": " + guiJsonString(t.text) + ", \"x\": " + runNum(t.x) + ", \"color\": [" + runNum(t.color[0]) +
           ", " + runNum(t.color[1]) + ", " + runNum(t.color[2]) + ", " + runNum(t.color[3]) + "]}";
  }
  r_state.print(out + "]}");
  return "";
}

// Null when the control found under the name is of another type, and also when the lookup itself
// gives null, so callers report both cases with one message. sizeEditor works the same way.
orvo::SearchBar* searchBar(RunState& r_state, const std::string& p_name) {
  return dynamic_cast<orvo::SearchBar*>(r_state.findControl(p_name));
}

std::string addSearchBar(RunState& r_state, const Tokens& p_t) {
  float w = 0.0f;
  if (p_t.size() != 4 || !runFloat(p_t[3], w) || w <= 0.0f) return "add searchbar NAME W";
  SmartReference<orvo::SearchBar> bar(new orvo::SearchBar());
  bar->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, w, 24.0f));
  // The name is copied because the callbacks outlive this command's tokens; each lambda keeps its
  // own copy and tags its events with it.
  const std::string name = p_t[2];
  RunState* state = &r_state;
  bar->tagsChangedCallback.set([state, name] { state->logEvent(name, "tags"); });
  bar->textChangedCallback.set([state, name](const std::string& p_text) { state->logEvent(name, "text:" + p_text); });
  return r_state.addToPanel(name, SmartReference<Control>(bar.get()));
}

// "commit NAME TEXT" commits a search bar's text; a bare "commit" pushes the editor's history step.
std::string runCommit(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() == 1) return runHistoryCommit(r_state);
  if (p_t.size() != 3) return "commit [NAME TEXT]";
  orvo::SearchBar* bar = searchBar(r_state, p_t[1]);
  if (!bar) return "no search bar '" + p_t[1] + "'";
  bar->setTextAndCommit(p_t[2].c_str());
  return "";
}

std::string printTags(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print tags NAME";
  orvo::SearchBar* bar = searchBar(r_state, p_t[2]);
  if (!bar) return "no search bar '" + p_t[2] + "'";
  std::string out = "tags={\"tags\": [";
  bool first = true;
  for (const orvo::SearchTag* tag : bar->getTags()) {
    if (!first) out += ", ";
    first = false;
    out += "{\"label\": " + guiJsonString(tag->getText()) + ", \"x0\": " + runNum(tag->getQuad().left()) +
           ", \"x1\": " + runNum(tag->getQuad().right()) + "}";
  }
  // The text box's extent is printed beside the tags' so that a check can compare where the tags
  // end and the box begins.
  const orvo::GUIQuad& box = bar->getTextBox()->getQuad();
  out += "], \"box\": [" + runNum(box.left()) + ", " + runNum(box.right()) + "], \"frame\": " + runNum(bar->frameLevel()) + "}";
  r_state.print(out);
  return "";
}

// The size editor's fields are bound to integers of the run, as an owner binds its settings.
struct SizeRun {
  std::map<std::string, std::pair<std::unique_ptr<int32_t>, std::unique_ptr<int32_t>>> values;
};

// Parses the whole line before making anything, so a usage error leaves the run unchanged. The
// editor is then bound, configured, given its callbacks and added to the panel, in that order.
std::string addSizeEditor(RunState& r_state, const Tokens& p_t) {
  const char* usage = "add sizeeditor NAME [W H] [pow2] [locked] [max W H]";
  if (p_t.size() < 3) return usage;
  const std::string name = p_t[2];
  int w = 1024, h = 768, mw = 0, mh = 0;
  bool pow2 = false, locked = false, max = false;
  size_t i = 3;
  // The size is optional but comes as a pair: once the first token reads as a number, the second
  // must too. A lone "512" at the end of the line skips this branch and fails in the loop below,
  // as it matches no option word.
  if (i + 1 < p_t.size() && runInt(p_t[i], w)) {
    if (!runInt(p_t[i + 1], h)) return usage;
    i += 2;
  }
  // Options may come in any order. In "add sizeeditor S 512 256 pow2 max 2048 1024" the loop
  // starts at token 5, takes pow2, then max at 6 with its two numbers; i moves on by 2 there and
  // the loop's own step ends it at 9.
  for (; i < p_t.size(); ++i) {
    if (p_t[i] == "pow2") {
      pow2 = true;
    } else if (p_t[i] == "locked") {
      locked = true;
    } else if (p_t[i] == "max" && i + 2 < p_t.size() && runInt(p_t[i + 1], mw) && runInt(p_t[i + 2], mh)) {
      max = true;
      i += 2;
    } else {
      return usage;
    }
  }
  SmartReference<orvo::SizeEditor> editor(new orvo::SizeEditor());
  auto& slot = r_state.ext<SizeRun>().values[name];
  slot.first = std::make_unique<int32_t>(w);
  slot.second = std::make_unique<int32_t>(h);
  editor->widthBox->bindInt(slot.first.get());
  editor->heightBox->bindInt(slot.second.get());
  // Comes after both bindings, so that width and height have their starting values when the aspect
  // is worked out, and before the lock is set.
  editor->updateAspect();
  editor->powerOfTwo = pow2;
  if (locked) editor->setLocked(true);
  if (max) editor->setMaxSize(mw, mh);
  RunState* state = &r_state;
  // Set after the lock and the maximum, so changes those two make during setup are not logged as
  // events.
  editor->sizeChangedCallback = [state, name] { state->logEvent(name, "size"); };
  editor->commitCallback = [state, name] { state->logEvent(name, "commit"); };
  std::string error = r_state.addToPanel(name, SmartReference<Control>(editor.get()));
  // The parts get their control names only once the panel has accepted the editor.
  if (!error.empty()) return error;
  r_state.controls[name + ".width"] = SmartReference<Control>(editor->widthBox.get());
  r_state.controls[name + ".height"] = SmartReference<Control>(editor->heightBox.get());
  r_state.controls[name + ".wspin"] = SmartReference<Control>(editor->widthSpinner.get());
  r_state.controls[name + ".hspin"] = SmartReference<Control>(editor->heightSpinner.get());
  r_state.controls[name + ".lock"] = SmartReference<Control>(editor->lockButton.get());
  return "";
}

orvo::SizeEditor* sizeEditor(RunState& r_state, const std::string& p_name) {
  return dynamic_cast<orvo::SizeEditor*>(r_state.findControl(p_name));
}

std::string runMax(RunState& r_state, const Tokens& p_t) {
  int w = 0, h = 0;
  if (p_t.size() != 4 || !runInt(p_t[2], w) || !runInt(p_t[3], h)) return "max NAME W H";
  orvo::SizeEditor* editor = sizeEditor(r_state, p_t[1]);
  if (!editor) return "no size editor '" + p_t[1] + "'";
  editor->setMaxSize(w, h);
  return "";
}

// Reports what the editor's own getters return, not the bound integers.
std::string printSize(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print size NAME";
  orvo::SizeEditor* editor = sizeEditor(r_state, p_t[2]);
  if (!editor) return "no size editor '" + p_t[2] + "'";
  r_state.print("size={\"w\": " + std::to_string(editor->getWidth()) + ", \"h\": " + std::to_string(editor->getHeight()) +
                ", \"aspect\": " + runNum(editor->getAspect()) + ", \"locked\": " + runBool(editor->isLocked()) + "}");
  return "";
}

}  // namespace

// Handlers get the full token list. For a command the arguments start at token 1, while for add
// and print the kind sits at token 1 and the name at token 2, which is why the handlers' indices
// and expected counts differ.
KVTOOL_GUI_RUN_COMMAND("statusbar", runStatusbar);
KVTOOL_GUI_RUN_COMMAND("vram", runVram);
KVTOOL_GUI_RUN_COMMAND("autosave", runAutosave);
KVTOOL_GUI_RUN_COMMAND("downloads", runDownloads);
KVTOOL_GUI_RUN_COMMAND("logerror", runLogError);
KVTOOL_GUI_RUN_PRINT("status", printStatus);
KVTOOL_GUI_RUN_ADD("searchbar", addSearchBar);
KVTOOL_GUI_RUN_COMMAND("commit", runCommit);
KVTOOL_GUI_RUN_PRINT("tags", printTags);
KVTOOL_GUI_RUN_ADD("sizeeditor", addSizeEditor);
KVTOOL_GUI_RUN_COMMAND("max", runMax);
KVTOOL_GUI_RUN_PRINT("size", printSize);

}  // namespace kvtool
