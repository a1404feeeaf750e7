// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideSelection ("SELE"): the green outline of the selected meshes in every scene viewport,
// drawn in the "Scene UI" pass: the selected sub-meshes (visible, with bounds, at and below each
// selected object) into the view's mask target, then the selection shader's contour over the
// view. The viewport's "Selection Behavior" decides: "None" draws nothing, "Fade" shows the
// outline for 1.5 s after each change of the outlined set, fading as (1 - t / 1.5)^4, and
// "Always On" keeps it. The outlined set is known by a hash of its ids; the guide schedules no
// redraws, the fade advances as frames are drawn. A selected scene root outlines nothing.
#pragma once

#include <cstdint>
#include <map>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class ShaderResource;
class Viewport;

class VPGuideSelection : public VPGuide {
 public:
  VPGuideSelection();
  ~VPGuideSelection() override;

  uint32_t getTypeCode() const override { return fourCC("SELE"); }
  void drawUI(const VPDrawRecord& p_view) override;

  // 64-bit FNV-1 over the ids' bytes, lowest first (the basis for none).
  static uint64_t hashIds(const uint64_t* p_ids, size_t p_count);
  // The outline's alpha t seconds after the last change: 1 with Always On (2 and above);
  // with Fade (1) (1 - t / 1.5)^4 inside [0, 1.5), else a negative value (not drawn).
  static float outlineAlpha(int32_t p_behaviour, double p_seconds);

  // What the last draw in a viewport used (tools and tests read it).
  struct LastDraw {
    bool drawn = false;
    float alpha = 0.0f;
  };
  const LastDraw* lastDraw(const Viewport* p_viewport) const;

  double changeTime = 0.0;  // the GUI clock at the last change of the hash
  uint64_t selectionHash = 0;

 private:
  SmartReference<ShaderResource> m_shader;
  cpr::BlendState m_blend;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_depth;
  std::map<const Viewport*, LastDraw> m_lastDraws;
};

}  // namespace orvo
