// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/materialsurfacehooks.h"

#include "gui/autowindow.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layers/projectmapoptions.h"
#include "material/materialchannels.h"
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
  // STAND-IN: a plain window in place of the material surface editor panel, until that editor
  // lands; it keeps the owner's callback unused.
  hooks.placeEditor = [](MaterialSurface*, AutoWindow& r_parent, uint32_t*, uint32_t, bool,
                         const Function<void()>&) -> AutoWindow* {
    SmartReference<AutoWindow> editor(new AutoWindow());
    r_parent.add(SmartReference<Control>(editor.get()));
    r_parent.layout();
    return editor.get();
  };
}

}  // namespace orvo
