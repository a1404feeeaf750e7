// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/standardguides.h"

#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/vpguidedragmaterial.h"
#include "viewport/vpguidemisc.h"
#include "viewport/vpguideoutline.h"
#include "viewport/vpguidepath.h"
#include "viewport/vpguidescaleref.h"
#include "viewport/vpguideselection.h"
#include "viewport/vpguidetexturepreview.h"
#include "viewport/vpguidewatermark.h"

namespace orvo {

namespace {
// Fills a scene's guide list and ends the texture preview whenever another texture project is
// selected. The baker guide comes from a function pointer shared by the whole program, which has
// to be set before addStandardGuides runs, as a later change does not touch a list already built.
BakerGuideMaker s_bakerGuideMaker = nullptr;

// Another texture project became current: the texture preview of its scene ends (its toolbar
// toggle let go when the preview is not showing anything) and starts empty.
void endTexturePreview(LayerProject* p_project) {
  // A project without an owner, or an owner outside a scene, has no preview to end.
  Scene* scene = p_project && p_project->owner ? p_project->owner->getScene() : nullptr;
  if (!scene) return;
  for (const SmartReference<VPGuide>& guide : scene->viewportGuides) {
    auto* preview = dynamic_cast<VPGuideTexturePreview*>(guide.get());
    if (!preview) continue;
    // The active state is read before clear, which could change it.
    if (!preview->isActive()) VPGuideTexturePreview::releasePreviewButton();
    preview->clear(false);
    return;
  }
}
}  // namespace

void setBakerGuideMaker(BakerGuideMaker p_make) { s_bakerGuideMaker = p_make; }

void addStandardGuides(Scene& r_scene) {
  std::vector<SmartReference<VPGuide>>& guides = r_scene.viewportGuides;
  guides.emplace_back(new VPGuideTexturePreview());
  guides.emplace_back(new VPGuideDragMaterial());
  guides.emplace_back(new VPGuideMisc());
  guides.emplace_back(new VPGuideWatermark());
  guides.emplace_back(new VPGuideScaleRef());
  guides.emplace_back(new VPGuidePath());
  guides.emplace_back(new VPGuideOutline());
  guides.emplace_back(new VPGuideSelection());
  if (s_bakerGuideMaker) guides.emplace_back(s_bakerGuideMaker());
  // The observer finds its scene through the selected project, so it keeps no reference to
  // r_scene.
  addLayerProjectSelectedObserver(&endTexturePreview);
}

}  // namespace orvo
