// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layerui/materialpreviewers.h"

#include "core/smartreference.h"
#include "editor/materialpreviewer.h"
#include "editor/materialsurfacepreviewer.h"

namespace orvo {

namespace {

// The user count decides the lifetime of both renderers; the references here keep them alive
// between the first init and the last release.
struct SharedMaterialPreviewers {
  int users = 0;
  SmartReference<MaterialPreviewer> material;
  SmartReference<MaterialSurfacePreviewer> surface;
};

SharedMaterialPreviewers& sharedPreviewers() {
  static SharedMaterialPreviewers s_previewers;
  return s_previewers;
}

}  // namespace

// Counts the caller even when both renderers exist, so a second window reuses them and the first
// one to close does not take them away.
void initMaterialPreviewers() {
  SharedMaterialPreviewers& shared = sharedPreviewers();
  ++shared.users;
  if (!shared.material) shared.material = SmartReference<MaterialPreviewer>(new MaterialPreviewer());
  if (!shared.surface) {
    shared.surface = SmartReference<MaterialSurfacePreviewer>(new MaterialSurfacePreviewer());
    shared.surface->fieldOfView = 40.0f;
  }
}

// A surplus call at zero users does nothing, so the count cannot go negative. After the last
// release both getters return null until the next init.
void releaseMaterialPreviewers() {
  SharedMaterialPreviewers& shared = sharedPreviewers();
  if (shared.users > 0 && --shared.users == 0) {
    shared.material.release();
    shared.surface.release();
  }
}

MaterialPreviewer* sharedMaterialPreviewer() { return sharedPreviewers().material.get(); }

MaterialSurfacePreviewer* sharedSurfacePreviewer() { return sharedPreviewers().surface.get(); }

}  // namespace orvo
