// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideWatermark ("WTMK"): stamps the watermark image onto the image of a view, as the last
// drawing of the frame (the "Scene UI Overlay" pass), in scene viewports and final renders
// alike. The scene's render object says whether (logo; hideLogo keeps it out of interactive
// views), how (logoDark, logoColor: two-tone), where (logoX, logoY: 0 one edge of the frame, 1
// the opposite one) and how large (logoScale: a fraction of the frame's shorter side).
#pragma once

#include <cstdint>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/vertexlayout.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class ShaderResource;
class TextureResource;

class VPGuideWatermark : public VPGuide {
 public:
  // Where the stamp lands in an output of W x H pixels: its size in whole pixels and its
  // centre in normalised device coordinates.
  struct Stamp {
    int32_t width = 0, height = 0;
    float centerX = 0.0f, centerY = 0.0f;
  };
  // False (no stamp) for an empty output or a size or position that is not finite; the size
  // is clamped to 0..1. An image of one texel or less across keeps its own size.
  static bool computeStamp(float p_outputWidth, float p_outputHeight, float p_frameScaleX, float p_frameScaleY,
                           uint32_t p_imageWidth, uint32_t p_imageHeight, float p_size, float p_x, float p_y,
                           Stamp& r_stamp);
  // uColor and uColor2 of the four modes.
  static void stampColors(bool p_dark, bool p_twoTone, float (&r_color)[4], float (&r_color2)[4]);

  VPGuideWatermark();
  ~VPGuideWatermark() override;

  uint32_t getTypeCode() const override { return fourCC("WTMK"); }
  void drawUIOverlay(const VPDrawRecord& p_view) override;

 private:
  bool ready();

  SmartReference<TextureResource> m_image;
  SmartReference<ShaderResource> m_shader;
  cpr::Buffer m_quad;
  cpr::VertexLayout m_layout;
  cpr::BlendState m_blend;
  cpr::DepthStencilState m_depth;
  bool m_loaded = false;
};

}  // namespace orvo
