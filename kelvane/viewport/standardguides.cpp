// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/standardguides.h"

#include "scene/scene.h"
#include "viewport/vpguideoutline.h"
#include "viewport/vpguidescaleref.h"
#include "viewport/vpguideselection.h"

namespace orvo {

void addStandardGuides(Scene& r_scene) {
  std::vector<SmartReference<VPGuide>>& guides = r_scene.viewportGuides;
  // Texture preview, drag material, misc and watermark come first once built.
  guides.emplace_back(new VPGuideScaleRef());
  // The path guide comes here once built.
  guides.emplace_back(new VPGuideOutline());
  guides.emplace_back(new VPGuideSelection());
  // The baker guide comes last once built.
}

}  // namespace orvo
