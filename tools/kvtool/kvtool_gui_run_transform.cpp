// kvtool gui run: the transform tools (kvtool_gui_run_scene.h's scene).
//   print object NAME      -> object={"world": [16], "local": [16], "pivot": [3]}
//   print gizmo VIEWPORT   -> gizmo={"frame": [16], "size", "handle", "hovered", "angle", "pivotEdit",
//                             "numeric": [9]} of the current tool (a transform tool) in that
//                             viewport's view; numeric: translation, rotation, scale
// Every pass names the current transform tool's panel fields for the script: xf.tx, xf.ty,
// xf.tz, xf.rx, xf.ry, xf.rz, xf.sx, xf.sy, xf.sz and the step boxes xf.rstep, xf.tstep.
#include <cstdio>
#include <string>

#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "viewport/vptooltransform.h"

namespace kvtool {

namespace {

using orvo::SmartReference;
using orvo::VPToolTransform;

std::string num9(double p_value) {
  char text[40];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

std::string list(const float* p_values, int p_count) {
  std::string text = "[";
  for (int i = 0; i < p_count; ++i) text += (i ? ", " : "") + num9(p_values[i]);
  return text + "]";
}

VPToolTransform* currentTransformTool(RunState& r_state) {
  SmartReference<orvo::VPTool> tool = runScene(r_state).toolSlot.currentTool();
  return dynamic_cast<VPToolTransform*>(tool.get());
}

std::string printObject(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print object NAME";
  orvo::Scene& scene = runScene(r_state);
  orvo::SceneObject* object = scene.findObjectByPath(p_t[2]);
  if (!object) object = scene.findObjectByName(p_t[2]);
  if (!object) return "print object: no object " + p_t[2];
  const orvo::matrix world = object->getWorldTransform();
  const orvo::matrix local = object->getLocalTransform();
  r_state.print("object={\"world\": " + list(world.m, 16) + ", \"local\": " + list(local.m, 16) +
                ", \"pivot\": " + list(object->transform.pivot, 3) + "}");
  return "";
}

std::string printGizmo(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 3) return "print gizmo VIEWPORT";
  auto* viewport = dynamic_cast<orvo::ViewportScene*>(orvo::WindowRegistry::findWindow(p_t[2].c_str()));
  if (!viewport) return "print gizmo: no scene viewport " + p_t[2];
  VPToolTransform* tool = currentTransformTool(r_state);
  if (!tool) return "print gizmo: the current tool is no transform tool";
  orvo::matrix frame = orvo::matrix::identity();
  if (tool->getTarget()) tool->getTarget()->getTransform(frame, tool->settings().worldSpace != 0);
  orvo::ToolInput input;
  viewport->makeToolInputAt(input, 0.0f, 0.0f);
  const float size =
      VPToolTransform::gizmoSize(VPToolTransform::ViewBlock::fromCamera(input.camera), {frame.m[12], frame.m[13], frame.m[14]});
  float numeric[9];
  for (int i = 0; i < 9; ++i) numeric[i] = *tool->numericField(i);
  r_state.print("gizmo={\"frame\": " + list(frame.m, 16) + ", \"size\": " + num9(size) + ", \"handle\": " +
                std::to_string(tool->activeHandle) + ", \"hovered\": " + std::to_string(tool->hoveredHandle) +
                ", \"angle\": " + num9(tool->appliedAngle) + ", \"pivotEdit\": " +
                runBool(VPToolTransform::pivotEditing) + ", \"numeric\": " + list(numeric, 9) + "}");
  return "";
}

// The panel fields of the current transform tool under their script names.
void nameFields(RunState& r_state) {
  static const char* const kNames[9] = {"xf.tx", "xf.ty", "xf.tz", "xf.rx", "xf.ry", "xf.rz", "xf.sx", "xf.sy", "xf.sz"};
  // Only once the run has a scene (a pass never makes one).
  orvo::Scene* scene = orvo::viewportScene();
  SmartReference<orvo::VPTool> current = scene ? scene->toolSlot.currentTool() : SmartReference<orvo::VPTool>();
  auto* tool = dynamic_cast<VPToolTransform*>(current.get());
  if (!tool && r_state.controls.count("xf.tx") == 0 && r_state.controls.count("xf.rstep") == 0) return;
  for (int i = 0; i < 9; ++i) {
    if (tool && tool->numericBoxes[i])
      r_state.controls[kNames[i]] = SmartReference<orvo::Control>(tool->numericBoxes[i].get());
    else
      r_state.controls.erase(kNames[i]);
  }
  const std::pair<const char*, orvo::TextBox*> steps[2] = {
      {"xf.rstep", tool ? tool->rotationStepBox.get() : nullptr},
      {"xf.tstep", tool ? tool->translationStepBox.get() : nullptr}};
  for (const auto& [name, box] : steps) {
    if (box)
      r_state.controls[name] = SmartReference<orvo::Control>(box);
    else
      r_state.controls.erase(name);
  }
}

}  // namespace

KVTOOL_GUI_RUN_PRINT("object", printObject);
KVTOOL_GUI_RUN_PRINT("gizmo", printGizmo);
KVTOOL_GUI_RUN_PASS_HOOK(nameFields);

}  // namespace kvtool
