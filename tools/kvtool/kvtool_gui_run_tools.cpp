// kvtool gui run: the viewport tools and guides of the run's scene (kvtool_gui_run_scene.h).
//   tool CODE|none [OBJ]   the toolbar's selection sequence with a tool of the factory (with OBJ:
//                          of the tool list a selection of OBJ gets), or with
//                          the recording test tool for TEST (it logs "tool.NAME[:ARG]" to the
//                          run's log for the calls it gets and answers mouseDown with the
//                          testaccept value); none leaves no tool
//   testaccept 0|1         the test tool's answer to mouseDown (default 0)
//   pushtool CODE|empty    -> push=true|false: a temporary tool (empty: none)
//   poptool                -> pop=true|false
//   print tool             -> tool={"current", "saved", "active", "activations", "cursor"}
//                             (codes or null; the current tool's state; cursor 0 without one)
//   print guides           -> guides=[codes in list order]
//   print toolstrip        -> toolstrip=[labels of the tool-options strip's controls in order]
#include <cstdio>
#include <memory>
#include <string>

#include "kvtool_gui_run.h"
#include "kvtool_gui_run_paint.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_gui_run_scenetools.h"
#include "kvtool_recordingtool.h"
#include "gui/autowindow.h"
#include "gui/windowregistry.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/vptool.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/canvastoolinput.h"
#include "viewport/toolbartools.h"
#include "viewport/toolsettingswindow.h"
#include "viewport/vptoolfactory.h"

namespace kvtool {

namespace {

using orvo::SmartReference;
using orvo::VPTool;

struct ToolState {
  orvo::Scene* scene = nullptr;  // the run's scene, which releases the slot's tools
  SmartReference<orvo::ToolSettingsWindow> settings;
  orvo::ToolbarTools toolbar;
  bool testAccept = false;
};

ToolState& toolState(RunState& r_state) {
  ToolState& tools = r_state.ext<ToolState>();
  if (!tools.settings) {
    // The editor's "toolsettings" window when the run registered none.
    tools.settings = new orvo::ToolSettingsWindow();
    tools.toolbar.settingsWindow = tools.settings.get();
    // Named as the editor names it, so that show and print controls reach it.
    if (!orvo::WindowRegistry::findWindow("toolsettings"))
      orvo::WindowRegistry::registerWindow("toolsettings", SmartReference<orvo::Window>(tools.settings.get()));
  }
  // The run's scene may have been replaced by "scene FILE".
  tools.scene = &runScene(r_state);
  tools.toolbar.slot = &tools.scene->toolSlot;
  return tools;
}

// The recording tool, logging to the run's log, also the pointer, key, hover and drawing calls;
// it answers mouseDown with the run's testaccept value.
class TestTool : public RecordingTool {
 public:
  TestTool(RunState& r_state, ToolState& r_tools)
      : RecordingTool("Test", orvo::fourCC("TEST"),
                      [&r_state](const char* p_call) { r_state.log.push_back(std::string("tool.") + p_call); }),
        m_tools(r_tools) {}
  bool mouseDown(const orvo::ToolInput&) override {
    note("mouseDown");
    return m_tools.testAccept;
  }
  void mouseUp(const orvo::ToolInput&) override { note("mouseUp"); }
  void mouseDrag(const orvo::ToolInput&) override { note("mouseDrag"); }
  void mouseMove(const orvo::ToolInput&) override { note("mouseMove"); }
  void animate() override { note("animate"); }
  void hoverEnter(orvo::Viewport*) override { note("hoverEnter"); }
  void hoverLeave(orvo::Viewport*) override { note("hoverLeave"); }
  bool keyDown(const orvo::Input&) override {
    note("keyDown");
    return false;
  }
  bool needsDepthPass(const orvo::SceneRenderOptions&) override {
    note("needsDepthPass");
    return false;
  }
  void drawSceneUI(const orvo::SceneRenderOptions&) override { note("drawSceneUI"); }
  void drawSceneOverlay(const orvo::SceneRenderOptions&) override { note("drawSceneOverlay"); }
  // The texture canvas's calls: NAME:U:V:BUTTON:MODIFIERS, u and v with 4 decimals.
  bool canvasMouseDown(const orvo::CanvasToolInput& p_input) override {
    canvasNote("canvasMouseDown", p_input);
    return false;
  }
  void canvasMouseUp(const orvo::CanvasToolInput& p_input) override { canvasNote("canvasMouseUp", p_input); }
  void canvasMouseDrag(const orvo::CanvasToolInput& p_input) override { canvasNote("canvasMouseDrag", p_input); }
  void canvasMouseMove(const orvo::CanvasToolInput& p_input) override { canvasNote("canvasMouseMove", p_input); }
  void drawCanvasOverlay(const orvo::CanvasOverlayContext&) override { note("drawCanvasOverlay"); }

 private:
  void canvasNote(const char* p_name, const orvo::CanvasToolInput& p_input) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s:%.4f:%.4f:%d:%d", p_name, double(p_input.u), double(p_input.v),
                  int(p_input.button), int(p_input.modifiers));
    note(text);
  }
  ToolState& m_tools;
};

// A new tool of the code (the test tool for TEST); null with r_error set otherwise.
SmartReference<VPTool> makeTool(RunState& r_state, ToolState& r_tools, const std::string& p_code,
                                std::string& r_error) {
  uint32_t code = 0;
  if (!parseToolCode(p_code, code)) {
    r_error = "a tool code has four letters: '" + p_code + "'";
    return nullptr;
  }
  if (p_code == "TEST") return SmartReference<VPTool>(new TestTool(r_state, r_tools));
  // The paint tools come from the paint target's effect, not from the factory.
  if (SmartReference<VPTool> paint = paintEffectTool(r_state, code)) return paint;
  // So do the projector tools of the run's stand-in projector ("projector").
  if (SmartReference<VPTool> projector = projectorTool(r_state, code)) return projector;
  SmartReference<VPTool> tool(VPTool::AllocByType(code));
  if (!tool) {
    r_error = "no tool of code ";
    r_error += p_code;
    r_error += " is made by the factory";
  }
  return tool;
}

std::string quoted(uint32_t p_code) {
  std::string text = "\"";
  text += orvo::fourCCText(p_code);
  text += '"';
  return text;
}

std::string codeOrNull(const SmartReference<VPTool>& p_tool) {
  return p_tool ? quoted(p_tool->getTypeCode()) : std::string("null");
}

std::string runTool(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 && p_t.size() != 3) return "tool CODE|none [OBJ]";
  ToolState& tools = toolState(r_state);
  if (p_t[1] == "none") {
    tools.toolbar.selectTool(nullptr);
    return "";
  }
  std::string error;
  uint32_t code = 0;
  SmartReference<VPTool> tool = p_t.size() == 3 && parseToolCode(p_t[1], code)
                                    ? objectTool(r_state, p_t[2], code, error)
                                    : makeTool(r_state, tools, p_t[1], error);
  if (!tool) return "tool: " + error;
  // The toolbar's entries are the tools picked so far; the sequence runs with the new one.
  tools.toolbar.tools.push_back(tool);
  tools.toolbar.selectTool(tool.get());
  return "";
}

std::string runTestAccept(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2 || (p_t[1] != "0" && p_t[1] != "1")) return "testaccept 0|1";
  toolState(r_state).testAccept = p_t[1] == "1";
  return "";
}

std::string runPushTool(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "pushtool CODE|empty";
  ToolState& tools = toolState(r_state);
  SmartReference<VPTool> tool;
  if (p_t[1] != "empty") {
    std::string error;
    tool = makeTool(r_state, tools, p_t[1], error);
    if (!tool) return "pushtool: " + error;
  }
  r_state.print(std::string("push=") + runBool(tools.scene->toolSlot.pushTemporaryTool(std::move(tool))));
  return "";
}

std::string runPopTool(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 1) return "poptool";
  r_state.print(std::string("pop=") + runBool(toolState(r_state).scene->toolSlot.popTemporaryTool()));
  return "";
}

std::string printTool(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print tool";
  orvo::ToolSlot& slot = toolState(r_state).scene->toolSlot;
  SmartReference<VPTool> current = slot.currentTool();
  const int32_t cursor = current ? current->getCursor(nullptr, 0.0f, 0.0f) : 0;
  std::string line = "tool={\"current\": ";
  line += codeOrNull(current);
  line += ", \"saved\": ";
  line += codeOrNull(slot.saved);
  line += ", \"active\": ";
  line += runBool(current && current->active);
  line += ", \"activations\": ";
  line += std::to_string(current ? current->activationCount : 0);
  line += ", \"cursor\": ";
  line += std::to_string(cursor);
  line += "}";
  r_state.print(line);
  return "";
}

void collectStripLabels(orvo::Control& r_control, std::string& r_out) {
  for (const SmartReference<orvo::Control>& child : r_control.getChildren()) {
    if (!child) continue;
    const std::string label = child->getText();
    if (!label.empty() && child->typeCode() != orvo::AutoWindow::kTypeCode) {
      if (!r_out.empty()) r_out += ", ";
      r_out += guiJsonString(label);
    }
    collectStripLabels(*child, r_out);
  }
}

std::string printToolStrip(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print toolstrip";
  std::string labels;
  if (orvo::AutoWindow* strip = toolState(r_state).toolbar.optionsStrip.get()) collectStripLabels(*strip, labels);
  r_state.print("toolstrip=[" + labels + "]");
  return "";
}

std::string printGuides(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print guides";
  std::string line = "guides=[";
  bool first = true;
  for (const SmartReference<orvo::VPGuide>& guide : toolState(r_state).scene->viewportGuides) {
    if (!first) line += ", ";
    first = false;
    line += quoted(guide->getTypeCode());
  }
  r_state.print(line + "]");
  return "";
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("tool", runTool);
KVTOOL_GUI_RUN_COMMAND("testaccept", runTestAccept);
KVTOOL_GUI_RUN_COMMAND("pushtool", runPushTool);
KVTOOL_GUI_RUN_COMMAND("poptool", runPopTool);
KVTOOL_GUI_RUN_PRINT("tool", printTool);
KVTOOL_GUI_RUN_PRINT("guides", printGuides);
KVTOOL_GUI_RUN_PRINT("toolstrip", printToolStrip);

}  // namespace kvtool
