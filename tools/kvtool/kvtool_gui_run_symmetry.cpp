// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the brush symmetry tool and its guides.
//   symmetry finetune|object|align [geometry] [mode mirror|radial]
//                        the symmetry tool of that job pushed over the current tool as the brush
//                        editor's symmetry panel pushes it (symmetry switched on; "geometry"
//                        aligns to the surface, else to the object; the mode as given). It edits
//                        the layer painter's brush when a paint target is set ("paint SCENE
//                        SIZE"), else the tool's own default record. Its callbacks log
//                        symmetry.ended, symmetry.placed and symmetry.changed.
//   print symmetry       -> symmetry={"enabled", "mode", "origin": [3], "axis": [3], "frame": [16],
//                           "attached", "segments", "tool"}: the edited record (the last tool's,
//                           or the layer painter's brush), its world frame, the attached object's
//                           path or null, the cached mirror cuts, and the running symmetry tool's
//                           job or null
// Every pass hands the current symmetry tool the keys of the frame with the keyboard focus, as
// the toolbar does in the application.
#include <string>

#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "gui/uiframe.h"
#include "viewport/viewportlink.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "tools/painttooltarget.h"
#include "tools/symmetryguides.h"
#include "tools/targetsymmetry.h"
#include "tools/vptoolbrushsymmetry.h"

namespace kvtool {

namespace {

using orvo::BrushSymmetrySettings;
using orvo::SmartReference;
using orvo::VPToolBrushSymmetry;

BrushSymmetrySettings* paintBrushSymmetry() {
  orvo::PaintToolTarget* target = orvo::PaintToolTarget::active();
  return target ? &target->toolSlot(0).brush.symmetry : nullptr;
}

BrushSymmetrySettings& editedSettings() {
  if (BrushSymmetrySettings* brush = paintBrushSymmetry()) return *brush;
  return VPToolBrushSymmetry::defaultSettings();
}

// Out of line: GCC 12 sees a false bound overflow in the string's move when it is inlined into
// the callbacks.
[[gnu::noinline]] void note(std::vector<std::string>& r_log, const char* p_text) { r_log.emplace_back(p_text); }

std::string runSymmetry(RunState& r_state, const Tokens& p_t) {
  const char* usage = "symmetry finetune|object|align [geometry] [mode mirror|radial]";
  if (p_t.size() < 2) return usage;
  int32_t kind = -1;
  if (p_t[1] == "finetune") kind = VPToolBrushSymmetry::KIND_FINE_TUNE;
  if (p_t[1] == "object") kind = VPToolBrushSymmetry::KIND_OBJECT;
  if (p_t[1] == "align") kind = VPToolBrushSymmetry::KIND_ALIGN;
  if (kind < 0) return usage;
  bool geometry = false;
  int32_t mode = -1;
  for (size_t i = 2; i < p_t.size(); ++i) {
    if (p_t[i] == "geometry") {
      geometry = true;
    } else if (p_t[i] == "mode" && i + 1 < p_t.size() && (p_t[i + 1] == "mirror" || p_t[i + 1] == "radial")) {
      mode = p_t[i + 1] == "radial" ? orvo::SYMMETRY_RADIAL : orvo::SYMMETRY_MIRROR;
      ++i;
    } else {
      return usage;
    }
  }
  runScene(r_state);
  if (orvo::viewportScene() && orvo::viewportScene()->toolSlot.temporaryRunning())
    return "symmetry: a temporary tool already runs";
  // The settings are set before the push: the tool's activation already reads them.
  VPToolBrushSymmetry::symmetryRecord().alignment = geometry ? 1 : 0;
  BrushSymmetrySettings& settings = editedSettings();
  settings.enabled = 1;
  if (mode >= 0) settings.mode = mode;
  SmartReference<VPToolBrushSymmetry> tool =
      VPToolBrushSymmetry::push(kind, []() -> BrushSymmetrySettings* { return paintBrushSymmetry(); });
  if (!tool) return "symmetry: the tool could not be pushed (no scene)";
  std::vector<std::string>* log = &r_state.log;
  tool->onEnded = [log]() { note(*log, "symmetry.ended"); };
  tool->onPlaced = [log]() { note(*log, "symmetry.placed"); };
  tool->onSettingsChanged = [log]() { note(*log, "symmetry.changed"); };
  return "";
}

std::string pathBelowRoot(orvo::Scene& r_scene, orvo::SceneObject* p_object) {
  std::string path;
  for (orvo::SceneObject* o = p_object; o && o != r_scene.getRoot(); o = o->getParent())
    path = path.empty() ? o->name : o->name + "/" + path;
  return path;
}

std::string list(const float* p_values, int p_count) {
  std::string text = "[";
  for (int i = 0; i < p_count; ++i) text += (i ? ", " : "") + runNum(p_values[i]);
  return text + "]";
}

std::string printSymmetry(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print symmetry";
  orvo::Scene& scene = runScene(r_state);
  SmartReference<orvo::VPTool> current = scene.toolSlot.currentTool();
  auto* tool = dynamic_cast<VPToolBrushSymmetry*>(current.get());
  const BrushSymmetrySettings& s = tool ? tool->getSettings() : editedSettings();
  float pivot[4];
  s.pivot(pivot);
  const orvo::Vector3 axis = s.axis();
  const float axisValues[3] = {axis.x, axis.y, axis.z};
  const orvo::matrix frame = orvo::TargetSymmetry::worldFrame(s);
  std::string attached = "null";
  if (s.attachment == orvo::ATTACH_OBJECT && s.objectId != 0) {
    orvo::SceneObject* object = scene.findObjectById(s.objectId);
    attached = object ? guiJsonString(pathBelowRoot(scene, object)) : "null";
  }
  r_state.print("symmetry={\"enabled\": " + runBool(s.enabled != 0) + ", \"mode\": " +
                (s.mode == orvo::SYMMETRY_RADIAL ? "\"radial\"" : "\"mirror\"") + ", \"origin\": " + list(pivot, 3) +
                ", \"axis\": " + list(axisValues, 3) + ", \"frame\": " + list(frame.m, 16) + ", \"attached\": " +
                attached + ", \"segments\": " + std::to_string(orvo::symmetrySegmentCount()) + ", \"tool\": " +
                (tool ? guiJsonString(VPToolBrushSymmetry::kindName(tool->kind)) : std::string("null")) + "}");
  return "";
}

// The toolbar hands the current tool the keys of the frame with the keyboard focus each pass.
void afterPass(RunState& r_state) {
  orvo::Scene* scene = orvo::viewportScene();
  SmartReference<orvo::VPTool> current = scene ? scene->toolSlot.currentTool() : SmartReference<orvo::VPTool>();
  if (!current || current->getTypeCode() != VPToolBrushSymmetry::kTypeCode) return;
  orvo::UIFrame* frame = orvo::UIFrame::findActiveFrame();
  if (!frame) frame = r_state.findFrame("main");
  if (frame) current->handleShortcuts(frame->getInput());
}

}  // namespace

KVTOOL_GUI_RUN_COMMAND("symmetry", runSymmetry);
KVTOOL_GUI_RUN_PASS_HOOK(afterPass);
KVTOOL_GUI_RUN_PRINT("symmetry", printSymmetry);

}  // namespace kvtool
