// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/scenetools.h"

#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/paintersceneobject.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "viewport/toolbar.h"
#include "viewport/vptoolareaselectellipse.h"
#include "viewport/vptoolareaselectlasso.h"
#include "viewport/vptoolcamera.h"
#include "viewport/vptoolcentercamera.h"
#include "viewport/vptooldirection.h"
#include "viewport/vptoolfactory.h"
#include "viewport/vptoolfocus.h"
#include "viewport/vptoolprojector.h"
#include "viewport/vptoollightcontroller.h"

namespace orvo {

// Fills the tool factory with constructors by code and installs the makers that turn a selected
// light, camera, painter or effect request list into tools. No tool is built during the call: each
// lambda captures nothing and runs later, when its code or object is asked for.
// ToolBar::missingToolMaker is read at that later time, so it may be set after this call.
void registerSceneTools() {
  setToolConstructor(fourCC("SASM"), []() -> VPTool* { return new VPToolAreaSelectMarquee(); });
  setToolConstructor(fourCC("SASE"), []() -> VPTool* { return new VPToolAreaSelectEllipse(); });
  setToolConstructor(fourCC("LAPS"), []() -> VPTool* { return new VPToolAreaSelectPoly(); });
  setToolConstructor(fourCC("LAPL"), []() -> VPTool* { return new VPToolAreaSelectLasso(); });
  setToolConstructor(fourCC("LCON"), []() -> VPTool* { return new VPToolLightController(nullptr); });
  setLightToolMaker([](LightSceneObject* p_light) -> VPTool* { return new VPToolLightController(p_light); });
  setCameraToolMaker([](CameraSceneObject* p_camera, std::vector<SmartReference<VPTool>>& r_tools) {
    r_tools.emplace_back(new VPToolCamera(p_camera));
    r_tools.emplace_back(new VPToolFocus(p_camera));
    r_tools.emplace_back(new VPToolCenterCamera(p_camera));
  });
  // Paint-selection codes the factory does not make yet get the tool bar's stand-in, when set.
  setPainterToolMaker([](uint32_t p_code) {
    VPTool* tool = VPTool::AllocByType(p_code);
    // The fallback is asked only after the factory answered null, and its own answer may be null
    // too, which the caller then receives.
    if (!tool && ToolBar::missingToolMaker) tool = ToolBar::missingToolMaker(p_code);
    return tool;
  });
  // An effect's tools: one target and its four tools per projector, the direction tool over
  // its angles, the other codes as the factory makes them.
  setEffectToolMaker([](const std::vector<EffectToolRequest>& p_requests, std::vector<SmartReference<VPTool>>& r_tools) {
    // Only the last projector is remembered, so requests for one projector collapse when no other
    // projector comes between them: A, A, B makes two sets of tools, while A, B, A makes three.
    const Projector* madeFor = nullptr;
    for (const EffectToolRequest& request : p_requests) {
      if (request.projector) {
        if (request.projector == madeFor) continue;
        madeFor = request.projector;
        makeProjectorTools(request.layer ? request.layer->getProject() : nullptr, request.projector, r_tools);
      } else if (request.direction) {
        SmartReference<ToolTargetDirection> target(new ToolTargetDirection(request.layer, request.direction, false));
        // The flags are set before the tool is constructed, so its constructor already sees them.
        target->flags = request.directionFlags;
        r_tools.emplace_back(new VPToolDirection(target));
      } else {
        VPTool* tool = VPTool::AllocByType(request.code);
        if (!tool && ToolBar::missingToolMaker) tool = ToolBar::missingToolMaker(request.code);
        // A code that neither maker knows is dropped, so this branch adds no empty entry.
        if (tool) r_tools.emplace_back(tool);
      }
    }
  });
}

}  // namespace orvo
