// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideScaleRef ("SREF"): a human-scale figure standing on the ground at the scene origin in
// every scene viewport whose "Show Scale Reference" is on, tinted with its "Scale Ref Color" and
// drawn over the scene without depth. Its size follows the document's length unit, so the
// figure keeps its real-world height (about 1.8 m) in any unit; it turns about the vertical to
// face the view, or fully towards the view when looking through a named scene camera. The image,
// shader and quad are made at the first draw with the option on.
#pragma once

#include <cstdint>
#include <map>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/vertexlayout.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class ShaderResource;
class TextureResource;
class Viewport;

class VPGuideScaleRef : public VPGuide {
 public:
  VPGuideScaleRef();
  ~VPGuideScaleRef() override;

  uint32_t getTypeCode() const override { return fourCC("SREF"); }
  void drawUI(const VPDrawRecord& p_view) override;

  // Metres per scene unit of a unit index (0 mm ... 7 mi); any other index counts as metres.
  static double metresPerUnit(int32_t p_unit);
  // The quad's "uScale" for a unit and the image's aspect (width / height).
  static void quadScale(int32_t p_unit, float p_aspect, float r_scale[4]);

  struct LastDraw {
    bool drawn = false;
    float scale[4] = {0, 0, 0, 0};
  };
  const LastDraw* lastDraw(const Viewport* p_viewport) const;
  bool initialised = false;

 private:
  void initialise();

  cpr::BlendState m_blend;
  cpr::DepthStencilState m_depth;
  cpr::RasterState m_raster;
  SmartReference<TextureResource> m_image;
  SmartReference<ShaderResource> m_shader;
  cpr::Buffer m_quad;
  cpr::VertexLayout m_layout;
  std::map<const Viewport*, LastDraw> m_lastDraws;
};

}  // namespace orvo
