// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "app/materialsurfacehooks.h"

#include "gui/autoimagebox.h"

#include "gui/autowindow.h"
#include "layers/layerproject.h"
#include "layers/projectchannels.h"
#include "layers/projectmapoptions.h"
#include "layerui/materialsurfaceeditor.h"
#include "layerui/projectordrawer.h"
#include "material/materialchannels.h"
#include "material/materialsurface.h"
#include "scene/sceneevents.h"

namespace orvo {

// Fills the shared hook table in place. The handedness and workflow hooks look up the current
// project when they run, so a project opened later needs no new installation.
void installMaterialSurfaceHooks() {
  MaterialSurfaceHooks& hooks = materialSurfaceHooks();
  hooks.channelDefault = [](int p_channel, float r_rgba[4]) { defaultChannelValue(p_channel, true, r_rgba); };
  // A project's own setting wins over the default: with 0 in the project the answer is false even
  // if the default is 1.
  hooks.leftHandedNormals = [] {
    const LayerProject* project = currentProject();
    return project ? project->mapOptions.tangentHandedness == 1 : defaultTangentHandedness() == 1;
  };
  // Without a project the answer is simply false; no default is asked for.
  hooks.specularWorkflow = [] {
    const LayerProject* project = currentProject();
    return project && project->mapOptions.reflectionWorkflow == 1;
  };
  // An event of another type casts to null and counts as no reload.
  hooks.texturesReloaded = [](const Event& p_event) {
    const auto* change = dynamic_cast<const EventResourceChange*>(&p_event);
    return change && change->texturesChanged;
  };
  // The surface's editor panel; the owner's callback runs after every edit.
  hooks.placeEditor = [](MaterialSurface* p_surface, AutoWindow& r_parent, uint32_t* p_mask, uint32_t p_allowed,
                         bool p_brushProjection, const Function<void()>& p_change) -> AutoWindow* {
    if (!p_surface) return nullptr;
    SmartReference<MaterialSurfaceEditor> editor(
        new MaterialSurfaceEditor(p_surface, p_mask, p_allowed, p_brushProjection));
    // Copied because p_change only refers to the caller's function, while onChanged can run after
    // this call has returned.
    Function<void()> change = p_change;
    editor->onChanged = [change](Control*) {
      if (change) change();
    };
    // The preview of the whole surface stands above its panel.
    if (AutoImageBox* preview = editor->previewImage()) {
      r_parent.add(SmartReference<Control>(preview));
      r_parent.add(nullptr);
    }
    r_parent.add(SmartReference<Control>(editor.get()));
    r_parent.layout();
    // The local reference ends here, so the returned pointer relies on the one handed to r_parent.
    return editor.get();
  };
}

}  // namespace orvo
