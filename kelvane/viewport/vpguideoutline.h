// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPGuideOutline ("OUTL"): the yellow outline on the visible parts of the selected meshes in a
// scene viewport, drawn in the "Scene UI" pass in three GPU passes:
//   mask     the selected sub-meshes (their materials' wireframe pass, flat) into the renderer's
//            auxiliary mask target, depth-tested against the frame's depth
//   mark     the same draws into the main buffer's stencil only: 255 where they are visible
//   outline  a full-screen triangle reading the mask; the edge pixels of the mask take the
//            outline colour, and only where the stencil is marked
// It asks for the depth pass while something visible is selected and guides are shown; the
// list of draw items is gathered once per frame and shared by both hooks.
#pragma once

#include <vector>

#include "core/smartreference.h"
#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "scene/fourcc.h"
#include "scene/vpguide.h"

namespace orvo {

class Scene;
class ShaderResource;
struct SubMeshDrawItem;

class VPGuideOutline : public VPGuide {
 public:
  VPGuideOutline();
  ~VPGuideOutline() override;

  uint32_t getTypeCode() const override { return fourCC("OUTL"); }
  bool needsDepthPass(const VPDrawRecord& p_view) override;
  void drawUI(const VPDrawRecord& p_view) override;

 private:
  // The draw items of the visible sub-meshes at and below each selected object. A selected
  // root ends the walk unfinished: the list is then gathered again by the next hook.
  void gather(const Scene& p_scene);

  SmartReference<ShaderResource> m_shader;
  cpr::RasterState m_raster;
  cpr::DepthStencilState m_maskDepth;
  cpr::DepthStencilState m_markDepth;
  cpr::DepthStencilState m_outlineDepth;
  cpr::BlendState m_noColour;
  std::vector<SubMeshDrawItem*> m_items;
  bool m_gathered = false;
};

}  // namespace orvo
