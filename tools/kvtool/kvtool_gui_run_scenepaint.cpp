// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the scene guides and tools of the paint workflow.
//   print guide SELE|SREF VIEWPORT
//                        -> guide={"drawn", "alpha", "scale": [4], "hash"}: what that guide's last
//                           draw in the viewport used (alpha: the selection outline's; scale:
//                           the scale reference's "uScale"; hash: the outlined set's, hex)
//   print camlimits OBJ  -> camlimits={"minPitch", "maxPitch", "minYaw", "maxYaw", "active",
//                           "hovered", "paired"}: the camera's pitch and yaw limits (degrees)
//                           and its limit-handle state
//   projector            a stand-in projector (position 0, rotation 0, scale 1) and its four
//                        tools over the current texture project: "tool PTRS|PROT|PSCL" picks a
//                        restricted one and "tool XFRM" the full one while it exists
//   projector scale S    the stand-in projector's scale set to S on all axes
//   projector end        the projector's tools let go of ("tool XFRM" is the scene's again)
//   print projector      -> projector={"position": [3], "rotation": [3], "scale": [3]}
//   direction OBJ        a stand-in owner named OBJ with a custom direction (0, 0, 0, 0): its
//                        direction tool made current as the toolbar does, and its "Custom
//                        Direction" fields in the window "direction" (show direction), the X,
//                        Y and Z boxes named dir.x, dir.y and dir.z
//   print direction      -> direction=[x, y, z, w]
#include <cstdio>
#include <string>

#include "gui/drawer.h"
#include "gui/guiquad.h"
#include "gui/autowindow.h"
#include "gui/windowregistry.h"
#include "layers/layerproject.h"
#include "material/projector.h"
#include "viewport/vptooldirection.h"
#include "viewport/vptoolprojector.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_gui_run_scenetools.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/vpguide.h"
#include "viewport/viewportscene.h"
#include "viewport/vpguidescaleref.h"
#include "viewport/vpguideselection.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

orvo::VPGuide* findGuide(orvo::Scene& r_scene, uint32_t p_code) {
  for (const SmartReference<orvo::VPGuide>& guide : r_scene.viewportGuides)
    if (guide && guide->getTypeCode() == p_code) return guide.get();
  return nullptr;
}

std::string printGuide(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 4 || (p_t[2] != "SELE" && p_t[2] != "SREF")) return "print guide SELE|SREF VIEWPORT";
  auto* viewport = dynamic_cast<orvo::ViewportScene*>(orvo::WindowRegistry::findWindow(p_t[3].c_str()));
  if (!viewport) return "print guide: no scene viewport " + p_t[3];
  orvo::Scene& scene = runScene(r_state);
  orvo::VPGuide* guide = findGuide(scene, p_t[2] == "SELE" ? orvo::fourCC("SELE") : orvo::fourCC("SREF"));
  if (!guide) return "print guide: the scene has no " + p_t[2] + " guide";
  bool drawn = false;
  float alpha = 0.0f, scale[4] = {0, 0, 0, 0};
  uint64_t hash = 0;
  if (auto* selection = dynamic_cast<orvo::VPGuideSelection*>(guide)) {
    if (const orvo::VPGuideSelection::LastDraw* last = selection->lastDraw(viewport)) {
      drawn = last->drawn;
      alpha = last->alpha;
    }
    hash = selection->selectionHash;
  } else if (auto* reference = dynamic_cast<orvo::VPGuideScaleRef*>(guide)) {
    if (const orvo::VPGuideScaleRef::LastDraw* last = reference->lastDraw(viewport)) {
      drawn = last->drawn;
      for (int i = 0; i < 4; ++i) scale[i] = last->scale[i];
    }
  }
  char hex[24];
  std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
  r_state.print("guide={\"drawn\": " + runBool(drawn) + ", \"alpha\": " + runNum(alpha) + ", \"scale\": [" +
                runNum(scale[0]) + ", " + runNum(scale[1]) + ", " + runNum(scale[2]) + ", " + runNum(scale[3]) +
                "], \"hash\": \"" + hex + "\"}");
  return "";
}

std::string printCamLimits(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print camlimits OBJ";
  orvo::Scene& scene = runScene(r_state);
  orvo::SceneObject* object = scene.findObjectByPath(p_t[2]);
  if (!object) object = scene.findObjectByName(p_t[2]);
  auto* camera = dynamic_cast<orvo::CameraSceneObject*>(object);
  if (!camera) return "print camlimits: no camera " + p_t[2];
  const orvo::CameraLimits& l = camera->limits;
  r_state.print("camlimits={\"minPitch\": " + runNum(l.limMinA[0]) + ", \"maxPitch\": " + runNum(l.limMaxA[0]) +
                ", \"minYaw\": " + runNum(l.limMinA[1]) + ", \"maxYaw\": " + runNum(l.limMaxA[1]) +
                ", \"active\": " + std::to_string(camera->activeLimitHandle) + ", \"hovered\": " +
                std::to_string(camera->hoveredLimitHandle) + ", \"paired\": " + runBool(camera->symmetricLimitDrag) +
                "}");
  return "";
}

// The stand-ins the projector and direction tools work on.
struct ScenePaintState {
  orvo::Projector projector;
  std::vector<SmartReference<orvo::VPTool>> projectorTools;
  float direction[4] = {0, 0, 0, 0};
  std::string directionOwner;
  SmartReference<orvo::VPToolDirection> directionTool;
  SmartReference<orvo::AutoWindow> directionWindow;
  ~ScenePaintState() {
    projectorTools.clear();
    directionTool.release();
    directionWindow.release();
  }
};

std::string runProjector(RunState& r_state, const Tokens& p_t) {
  ScenePaintState& state = r_state.ext<ScenePaintState>();
  if (p_t.size() == 3 && p_t[1] == "scale") {
    float value = 0.0f;
    if (!runFloat(p_t[2], value) || !(value > 0.0f) || !std::isfinite(value)) return "projector scale S (above 0)";
    for (int i = 0; i < 3; ++i) state.projector.scale[i] = value;
    return "";
  }
  if (p_t.size() == 2 && p_t[1] == "end") {
    state.projectorTools.clear();
    return "";
  }
  if (p_t.size() != 1) return "projector | projector scale S | projector end";
  runScene(r_state);
  state.projectorTools.clear();
  state.projector = orvo::Projector();
  orvo::makeProjectorTools(orvo::currentProject(), &state.projector, state.projectorTools);
  return "";
}

std::string three(const float* p_v) {
  char text[96];
  std::snprintf(text, sizeof(text), "[%g, %g, %g]", double(p_v[0]), double(p_v[1]), double(p_v[2]));
  return text;
}

std::string printProjector(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print projector";
  const orvo::Projector& p = r_state.ext<ScenePaintState>().projector;
  r_state.print("projector={\"position\": " + three(p.translation) + ", \"rotation\": " + three(p.rotation) +
                ", \"scale\": " + three(p.scale) + "}");
  return "";
}

std::string runDirection(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "direction OBJ";
  orvo::Scene& scene = runScene(r_state);
  ScenePaintState& state = r_state.ext<ScenePaintState>();
  state.directionOwner = p_t[1];
  for (float& value : state.direction) value = 0.0f;
  SmartReference<orvo::ToolTargetDirection> target(new orvo::ToolTargetDirection(&state, state.direction));
  state.directionTool = new orvo::VPToolDirection(target);
  orvo::VPToolDirection* tool = state.directionTool.get();
  // The owner's fields: its change callback copies the angles into the tool and applies them.
  auto changed = orvo::Function<void(orvo::Control*)>([tool, &state](orvo::Control*) {
    for (int i = 0; i < 3; ++i) *tool->numericField(3 + i) = state.direction[i];
    tool->applyUserTransform();
  });
  SmartReference<orvo::Control> boxes[3];
  SmartReference<orvo::Drawer> drawer = orvo::buildDirectionFields(changed, state.direction, boxes);
  if (!state.directionWindow) {
    // The stand-in owner's panel, sized as a property panel.
    state.directionWindow = new orvo::AutoWindow("Direction");
    state.directionWindow->setMinWidth(300.0f);
    state.directionWindow->setMinHeight(120.0f);
    state.directionWindow->setPreferredWidth(300.0f);
    state.directionWindow->setPreferredHeight(120.0f);
    state.directionWindow->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 300.0f, 120.0f));
    orvo::WindowRegistry::registerWindow("direction", SmartReference<orvo::Window>(state.directionWindow.get()));
  }
  state.directionWindow->clear();
  state.directionWindow->add(SmartReference<orvo::Control>(drawer.get()));
  state.directionWindow->layout();
  static const char* const kNames[3] = {"dir.x", "dir.y", "dir.z"};
  for (int i = 0; i < 3; ++i) r_state.controls[kNames[i]] = boxes[i];
  // Made current as the toolbar's selection does: the old tool set down, the new one active.
  orvo::ToolSlot& slot = scene.toolSlot;
  if (slot.temporaryRunning()) slot.popTemporaryTool();
  SmartReference<orvo::VPTool> previous = slot.currentTool();
  if (previous) previous->setActive(false);
  slot.current = SmartReference<orvo::VPTool>(tool);
  tool->setActive(true);
  return "";
}

std::string printDirection(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print direction";
  const float* d = r_state.ext<ScenePaintState>().direction;
  r_state.print("direction=[" + runNum(d[0]) + ", " + runNum(d[1]) + ", " + runNum(d[2]) + ", " + runNum(d[3]) + "]");
  return "";
}

}  // namespace

SmartReference<orvo::VPTool> projectorTool(RunState& r_state, uint32_t p_code) {
  for (const SmartReference<orvo::VPTool>& tool : r_state.ext<ScenePaintState>().projectorTools)
    if (tool && tool->getTypeCode() == p_code) return tool;
  return SmartReference<orvo::VPTool>();
}

KVTOOL_GUI_RUN_COMMAND("projector", runProjector);
KVTOOL_GUI_RUN_PRINT("projector", printProjector);
KVTOOL_GUI_RUN_COMMAND("direction", runDirection);
KVTOOL_GUI_RUN_PRINT("direction", printDirection);
KVTOOL_GUI_RUN_PRINT("guide", printGuide);
KVTOOL_GUI_RUN_PRINT("camlimits", printCamLimits);

}  // namespace kvtool
