// kvtool gui run: the tool bar over the run's scene.
//   toolbar                  the ToolBar as the main root's top bar "toolbar" (built for the
//                            scene's selection); codes the factory does not make yet get the
//                            recording test tool under that code
//   tools CODE|-,...         setTools with tools of those codes (- an empty entry)
//   toolselect CODE          selectTool -> selected=true|false
//   request CODE             the pending tool switch (setPendingToolType); taken by the next pass
//   toolschanged             ToolBar::toolsChanged; taken by the next pass
//   print toolbar            -> toolbar={"buttons": [{"code", "x0", "x1", "lit", "text"}...],
//                               "separator": [x0, x1, hidden], "options": x0, "current": CODE or
//                               null, "events": [[previous, requested]...]} (events since the
//                               last print; codes as four letters, 0 as "")
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "gui/button.h"
#include "gui/guiroot.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "kvtool_recordingtool.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "viewport/eventtoolchange.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolfactory.h"

namespace kvtool {

namespace {

using orvo::SmartReference;
using orvo::ToolBar;
using orvo::VPTool;

struct ToolBarRun {
  SmartReference<ToolBar> bar;
  std::vector<std::pair<uint32_t, uint32_t>> events;
  ~ToolBarRun() {
    ToolBar::missingToolMaker = nullptr;
    ToolBar::toolsChanged = false;
    orvo::setPendingToolType(0);
  }
};

std::string codeText(uint32_t p_code) { return p_code ? orvo::fourCCText(p_code) : std::string(); }

VPTool* makeStandIn(uint32_t p_code) {
  const char* name = orvo::toolTypeName(p_code);
  return new RecordingTool(name ? name : orvo::fourCCText(p_code), p_code, nullptr);
}

// Tool-change events into the run's list; other events go back to the queue in their order.
void collectEvents(RunState& r_state) {
  ToolBarRun& run = r_state.ext<ToolBarRun>();
  std::vector<SmartReference<orvo::Event>> others;
  while (SmartReference<orvo::Event> event = orvo::takeEvent()) {
    if (auto* change = dynamic_cast<orvo::EventToolChange*>(event.get()))
      run.events.emplace_back(change->previousType, change->requestedType);
    else
      others.push_back(event);
  }
  for (SmartReference<orvo::Event>& event : others) orvo::postEvent(std::move(event));
}

constexpr const char* kNoToolBar = "no toolbar yet (toolbar)";

// The tool bar of the run, or null before the toolbar verb made it (then say kNoToolBar).
ToolBar* bar(RunState& r_state) { return r_state.ext<ToolBarRun>().bar.get(); }

std::string runToolbar(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "toolbar";
  orvo::UIFrame* main = orvo::UIFrame::getMainFrame();
  if (!main || !main->getRoot()) return "no main frame yet";
  ToolBarRun& run = r_state.ext<ToolBarRun>();
  if (run.bar) return "the toolbar exists";
  ToolBar::missingToolMaker = &makeStandIn;
  run.bar = new ToolBar();
  run.bar->setName("toolbar");
  run.bar->scene = &runScene(r_state);
  orvo::WindowRegistry::registerWindow("toolbar", SmartReference<orvo::Window>(run.bar.get()));
  main->getRoot()->addTopBar(SmartReference<orvo::Window>(run.bar.get()));
  run.bar->rebuild(run.bar->scene->selection);
  return "";
}

std::string runTools(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "tools CODE|-,...";
  ToolBar* b = bar(r_state);
  if (!b) return kNoToolBar;
  std::vector<SmartReference<VPTool>> list;
  size_t start = 0;
  while (start <= p_t[1].size()) {
    size_t comma = p_t[1].find(',', start);
    if (comma == std::string::npos) comma = p_t[1].size();
    const std::string code = p_t[1].substr(start, comma - start);
    start = comma + 1;
    if (code.empty()) continue;
    if (code == "-") {
      list.emplace_back(nullptr);
      continue;
    }
    uint32_t value = 0;
    if (!parseToolCode(code, value)) return "a tool code has four letters: '" + code + "'";
    VPTool* tool = VPTool::AllocByType(value);
    if (!tool && orvo::isFactoryToolType(value)) tool = makeStandIn(value);
    if (!tool) return "no tool of code " + code + " is made by the factory";
    list.emplace_back(tool);
  }
  b->setTools(std::move(list));
  return "";
}

std::string runToolSelect(RunState& r_state, const Tokens& p_t) {
  uint32_t code = 0;
  if (p_t.size() != 2 || !parseToolCode(p_t[1], code)) return "toolselect CODE";
  ToolBar* b = bar(r_state);
  if (!b) return kNoToolBar;
  r_state.print("selected=" + runBool(b->selectTool(code)));
  return "";
}

std::string runRequest(RunState&, const Tokens& p_t) {
  uint32_t code = 0;
  if (p_t.size() != 2 || !parseToolCode(p_t[1], code)) return "request CODE";
  orvo::setPendingToolType(code);
  return "";
}

std::string runToolsChanged(RunState&, const Tokens& p_t) {
  if (p_t.size() != 1) return "toolschanged";
  ToolBar::toolsChanged = true;
  return "";
}

std::string printToolbar(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print toolbar";
  ToolBar* b = bar(r_state);
  if (!b) return kNoToolBar;
  collectEvents(r_state);
  std::string out = "toolbar={\"buttons\": [";
  bool first = true;
  for (const ToolBar::ToolEntry& entry : b->getTools()) {
    if (!first) out += ", ";
    first = false;
    const orvo::GUIQuad& q = entry.button->getQuad();
    out += "{\"code\": " + guiJsonString(codeText(entry.tool->getTypeCode())) + ", \"x0\": " + runNum(q.left()) +
           ", \"x1\": " + runNum(q.right()) + ", \"lit\": " + runBool(entry.button->isHighlighted()) +
           ", \"text\": " + guiJsonString(entry.button->getText()) + "}";
  }
  out += "], \"separator\": ";
  if (orvo::BarSeparator* s = b->getSeparator())
    out += '[' + runNum(s->getQuad().left()) + ", " + runNum(s->getQuad().right()) + ", " + runBool(s->isHidden()) + "]";
  else
    out += "null";
  out += ", \"options\": " + runNum(b->getOptions()->getQuad().left());
  SmartReference<VPTool> current = b->currentTool();
  out += ", \"current\": " + (current ? guiJsonString(codeText(current->getTypeCode())) : std::string("null"));
  out += ", \"events\": [";
  ToolBarRun& run = r_state.ext<ToolBarRun>();
  for (size_t i = 0; i < run.events.size(); ++i) {
    if (i) out += ", ";
    out += '[' + guiJsonString(codeText(run.events[i].first)) + ", " + guiJsonString(codeText(run.events[i].second)) + "]";
  }
  run.events.clear();
  r_state.print(out + "]}");
  return "";
}

// The editor's per-frame step of the bar.
void updateBar(RunState& r_state) {
  ToolBarRun& run = r_state.ext<ToolBarRun>();
  if (!run.bar) return;
  run.bar->scene = &runScene(r_state);
  run.bar->update();
  collectEvents(r_state);
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("toolbar", runToolbar);
KVTOOL_GUI_RUN_COMMAND("tools", runTools);
KVTOOL_GUI_RUN_COMMAND("toolselect", runToolSelect);
KVTOOL_GUI_RUN_COMMAND("request", runRequest);
KVTOOL_GUI_RUN_COMMAND("toolschanged", runToolsChanged);
KVTOOL_GUI_RUN_PRINT("toolbar", printToolbar);
KVTOOL_GUI_RUN_PASS_HOOK(updateBar);

}  // namespace kvtool
