// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// kvtool gui run: the scene guides and tools of the paint workflow.
//   print guide SELE|SREF VIEWPORT
//                        -> guide={"drawn", "alpha", "scale": [4], "hash"}: what that guide's last
//                           draw in the viewport used (alpha: the selection outline's; scale:
//                           the scale reference's "uScale"; hash: the outlined set's, hex)
//   print camlimits OBJ  -> camlimits={"minPitch", "maxPitch", "minYaw", "maxYaw", "active",
//                           "hovered", "paired"}: the camera's pitch and yaw limits (degrees)
//                           and its limit-handle state
#include <cstdio>
#include <string>

#include "gui/windowregistry.h"
#include "kvtool_gui_run.h"
#include "kvtool_gui_run_scene.h"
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

}  // namespace

KVTOOL_GUI_RUN_PRINT("guide", printGuide);
KVTOOL_GUI_RUN_PRINT("camlimits", printCamLimits);

}  // namespace kvtool
