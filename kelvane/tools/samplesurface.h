// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// SampleSurface: the wand's preview in its settings panel: the texture it samples, with the
// last contiguous mask over it at half opacity, fitted into the panel keeping its aspect (a
// 256 x 256 box before the wand has a source). A press or drag on it picks the sample point:
// u across, v up from the bottom edge, and runs the wand's selection. It keeps showing the
// texture it was built with until the settings window is filled again.
#pragma once

#include "gui/inputsurface.h"
#include "resource/textureresource.h"

namespace orvo {

class VPToolPaintWand;

class SampleSurface : public InputSurface {
 public:
  SampleSurface(VPToolPaintWand* p_wand, SmartReference<TextureResource> p_texture);
  ~SampleSurface() override;

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  // The texture coordinate of a root-space point.
  void pointToUV(float p_x, float p_y, float& r_u, float& r_v) const;

  SmartReference<TextureResource> texture;

 private:
  VPToolPaintWand* wand = nullptr;  // not owned: the tool outlives its settings panel
};

}  // namespace orvo
