// kvtool gui run: the scene tools over the run's scene (area selection, camera focus and centre,
// the light controller and the colour picker).
//   tool CODE OBJ            (kvtool_gui_run_tools.cpp) the tool of that code from OBJ's list
//   picker TEXTURE [nodisarm] [clamp]  a client arms a colour picker on that texture file (a
//                            current picker is reused); nodisarm keeps it armed after a release;
//                            clamp loads the texture clamped at its edges (repeated otherwise;
//                            a texture already loaded from that file is taken as it is)
//   print tools OBJ          -> tools=[codes] (the tool list a selection of OBJ gets; codes the
//                               factory does not make yet stand in as recording tools)
//   print light OBJ          -> light={"world": [16], "brightness", "spotAngle", "type"}
//   print sampled            -> sampled=[r, g, b, a] and picks=N (pick callbacks so far)
// After every pass the current scene tool gets handleShortcuts with the input of the frame that
// holds the active viewport, as the tool bar hands it on in the program.
#include <string>
#include <vector>

#include "tools/paintselecttools.h"
#include "cpr/texturedesc.h"
#include "gui/popupdock.h"
#include "gui/uiframe.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_gui_run_scenetools.h"
#include "kvtool_guitarget.h"
#include "kvtool_recordingtool.h"
#include "render/light.h"
#include "resource/textureresource.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/vptool.h"
#include "viewport/scenetools.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"
#include "viewport/vptoolcolorpicker.h"
#include "viewport/vptoolfactory.h"

namespace kvtool {

namespace {

using orvo::SmartReference;
using orvo::VPTool;

const bool s_registered = [] {
  orvo::registerSceneTools();
  orvo::registerPaintSelectTools();
  return true;
}();

struct PickerState {
  SmartReference<orvo::VPToolColorPicker> picker;
  int picks = 0;
  ~PickerState() { picker.release(); }
};

std::vector<SmartReference<VPTool>> toolList(orvo::SceneObject& r_object) {
  std::vector<SmartReference<VPTool>> list;
  for (const std::vector<uint32_t>* set : {&orvo::transformToolSet(), &orvo::areaSelectionToolSet()})
    for (uint32_t code : *set)
      if (orvo::isFactoryToolType(code)) {
        VPTool* tool = VPTool::AllocByType(code);
        // Codes whose tools are not built yet stand in as recording tools, as the toolbar's do.
        if (!tool) tool = new RecordingTool(orvo::toolTypeName(code), code, nullptr);
        list.emplace_back(tool);
      }
  list.emplace_back(nullptr);
  r_object.addViewportTools(list);
  return list;
}

orvo::SceneObject* findObject(RunState& r_state, const std::string& p_name, std::string& r_error) {
  orvo::SceneObject* object = runScene(r_state).findObjectByPath(p_name);
  if (!object) r_error = "no object '" + p_name + "'";
  return object;
}

std::string runPicker(RunState& r_state, const Tokens& p_t) {
  bool noDisarm = false, clamp = false;
  for (size_t i = 2; i < p_t.size(); ++i) {
    bool& flag = p_t[i] == "nodisarm" ? noDisarm : clamp;
    if ((p_t[i] != "nodisarm" && p_t[i] != "clamp") || flag) return "picker TEXTURE [nodisarm] [clamp]";
    flag = true;
  }
  if (p_t.size() < 2) return "picker TEXTURE [nodisarm] [clamp]";
  runScene(r_state);
  cpr::TextureDesc desc;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
  if (clamp) desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  std::string error;
  SmartReference<orvo::TextureResource> texture = orvo::getTextureResource(p_t[1].c_str(), desc, 0, false, &error);
  if (!texture) return "picker: cannot load " + p_t[1] + (error.empty() ? "" : ": " + error);
  PickerState& state = r_state.ext<PickerState>();
  SmartReference<orvo::VPToolColorPicker> picker = orvo::requestColorPicker(
      texture, [&state](orvo::VPToolColorPicker*) { ++state.picks; },
      [&r_state]() { r_state.log.push_back("picker.done"); });
  if (!picker) return "picker: the picker could not be armed";
  picker->disarmOnRelease = !noDisarm;
  state.picker = picker;
  return "";
}

std::string printTools(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print tools OBJ";
  std::string error;
  orvo::SceneObject* object = findObject(r_state, p_t[2], error);
  if (!object) return error;
  std::string line = "tools=[";
  bool first = true;
  for (const SmartReference<VPTool>& tool : toolList(*object)) {
    if (!tool) continue;
    if (!first) line += ", ";
    first = false;
    line += guiJsonString(orvo::fourCCText(tool->getTypeCode()));
  }
  r_state.print(line + "]");
  return "";
}

std::string printLight(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print light OBJ";
  std::string error;
  orvo::SceneObject* object = findObject(r_state, p_t[2], error);
  if (!object) return error;
  auto* lightObject = dynamic_cast<orvo::LightSceneObject*>(object);
  if (!lightObject || !lightObject->getLight()) return "'" + p_t[2] + "' is no light";
  const orvo::matrix world = lightObject->getWorldTransform();
  std::string line = "light={\"world\": [";
  for (int i = 0; i < 16; ++i) line += (i ? ", " : "") + runNum(world.m[i]);
  const orvo::Light& light = *lightObject->getLight();
  line += "], \"brightness\": " + runNum(light.brightness) + ", \"spotAngle\": " + runNum(light.spotAngle) +
          ", \"type\": " + std::to_string(light.type) + "}";
  r_state.print(line);
  return "";
}

std::string printSampled(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print sampled";
  PickerState& state = r_state.ext<PickerState>();
  const float* c = state.picker ? state.picker->sampledColor : nullptr;
  const float none[4] = {0, 0, 0, 0};
  if (!c) c = none;
  r_state.print("sampled=[" + runNum(c[0]) + ", " + runNum(c[1]) + ", " + runNum(c[2]) + ", " + runNum(c[3]) + "]");
  r_state.print("picks=" + std::to_string(state.picks));
  return "";
}

void afterPass(RunState& r_state) {
  // The keys of the frame that holds the active viewport.
  orvo::Viewport* viewport = orvo::getActiveViewport();
  orvo::UIFrame* frame = viewport ? orvo::frameOfControl(viewport) : r_state.findFrame("main");
  if (!frame) return;
  SmartReference<VPTool> current = runScene(r_state).toolSlot.currentTool();
  if (!current) return;
  switch (current->getTypeCode()) {
    case orvo::fourCC("SASM"): case orvo::fourCC("SASE"): case orvo::fourCC("LAPS"): case orvo::fourCC("LAPL"):
    case orvo::fourCC("FOCU"): case orvo::fourCC("CENT"): case orvo::fourCC("LCON"): case orvo::fourCC("PCLR"):
      current->handleShortcuts(frame->getInput());
      break;
    default:
      break;
  }
}

}  // namespace

SmartReference<VPTool> objectTool(RunState& r_state, const std::string& p_object, uint32_t p_code,
                                  std::string& r_error) {
  orvo::SceneObject* object = findObject(r_state, p_object, r_error);
  if (!object) return nullptr;
  for (SmartReference<VPTool>& tool : toolList(*object))
    if (tool && tool->getTypeCode() == p_code) return tool;
  r_error = "'" + p_object + "' offers no tool " + orvo::fourCCText(p_code);
  return nullptr;
}

KVTOOL_GUI_RUN_COMMAND("picker", runPicker);
KVTOOL_GUI_RUN_PRINT("tools", printTools);
KVTOOL_GUI_RUN_PRINT("light", printLight);
KVTOOL_GUI_RUN_PRINT("sampled", printSampled);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);

}  // namespace kvtool
