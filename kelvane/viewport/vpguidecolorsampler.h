// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideColorSampler ("CLSM"): draws the screen colour sampler's magnifier at the cursor while
// the cursor is over the view being drawn. Not in the standard set: nothing in the program makes
// one; one put in a scene's guide list draws as follows. It never asks for the depth pass.
//
// STAND-IN: the screen colour sampler is not built yet. ColorSamplerAccess is the least the
// guide needs of it (whether it is active and shown, the viewport under the screen cursor with
// the cursor in root GUI units, its magnifier drawing); the sampler installs one through
// colorSamplerAccess() when it lands, and replaces this interface with its own.
#pragma once

#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class Viewport;

class ColorSamplerAccess {
 public:
  virtual ~ColorSamplerAccess() = default;
  // The sampler exists, is active and is shown.
  virtual bool isShowing() const = 0;
  // The viewport under the screen cursor (null for none) and the cursor in root GUI units.
  virtual Viewport* viewportUnderCursor(float& r_x, float& r_y) const = 0;
  // A separator of a viewport layout is being dragged.
  virtual bool separatorDragging() const = 0;
  // The magnifier at a point of the viewport being drawn (its own units), scaled by p_scale.
  virtual void drawMagnifier(float p_x, float p_y, float p_scale) = 0;
};

// The installed sampler access; null while there is none.
ColorSamplerAccess*& colorSamplerAccess();

class VPGuideColorSampler : public VPGuide {
 public:
  uint32_t getTypeCode() const override { return fourCC("CLSM"); }
  bool needsDepthPass(const VPDrawRecord&) override { return false; }
  void drawUI(const VPDrawRecord& p_view) override;
};

}  // namespace orvo
