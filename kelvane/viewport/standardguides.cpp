// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/standardguides.h"

#include "scene/scene.h"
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
BakerGuideMaker s_bakerGuideMaker = nullptr;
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
}

}  // namespace orvo
