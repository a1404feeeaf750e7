// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/materialsurfacehooks.h"

#include "gui/autowindow.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layers/projectmapoptions.h"
#include "layerui/projectordrawer.h"
#include "material/materialchannels.h"
#include "material/materialsurface.h"
#include "scene/sceneevents.h"

namespace orvo {

void installMaterialSurfaceHooks() {
  MaterialSurfaceHooks& hooks = materialSurfaceHooks();
  hooks.channelDefault = [](int p_channel, float r_rgba[4]) { defaultChannelValue(p_channel, true, r_rgba); };
  hooks.leftHandedNormals = [] {
    const LayerProject* project = currentProject();
    return project ? project->mapOptions.tangentHandedness == 1 : defaultTangentHandedness() == 1;
  };
  hooks.specularWorkflow = [] {
    const LayerProject* project = currentProject();
    return project && project->mapOptions.reflectionWorkflow == 1;
  };
  hooks.texturesReloaded = [](const Event& p_event) {
    const auto* change = dynamic_cast<const EventResourceChange*>(&p_event);
    return change && change->texturesChanged;
  };
  // STAND-IN (#161 builds the material surface editor panel): a plain window holding only the
  // surface's "Projection" drawer, with the methods the editor offers (UV, Tri-Planar and Planar,
  // or Fit To Brush in place of Planar for brush projection); edits there run the owner's callback.
  hooks.placeEditor = [](MaterialSurface* p_surface, AutoWindow& r_parent, uint32_t*, uint32_t, bool p_brushProjection,
                         const Function<void()>& p_change) -> AutoWindow* {
    SmartReference<AutoWindow> editor(new AutoWindow());
    if (p_surface) {
      const int methods = PROJECTOR_UV | PROJECTOR_TRIPLANAR | (p_brushProjection ? PROJECTOR_FIT_TO_BRUSH : PROJECTOR_PLANAR);
      ProjectorDrawer::create(&p_surface->projector, editor.get(), methods, p_change);
    }
    r_parent.add(SmartReference<Control>(editor.get()));
    r_parent.layout();
    return editor.get();
  };
}

}  // namespace orvo
