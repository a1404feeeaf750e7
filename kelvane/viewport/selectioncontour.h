// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The screen-space contour of a set of meshes in a scene view: their coverage drawn into the
// scene render's auxiliary mask target (every item, whatever hides it), then a full-screen
// triangle of the selection shader that draws the coverage's edge onto the main output. The
// selection outline guide and the symmetry tool's object outline share it; each keeps its own
// blend, depth and raster states. The output current before is current again afterwards.
#pragma once

#include <vector>

#include "cpr/blendstate.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"

namespace orvo {

class SceneRender;
class ShaderResource;
class SceneObject;
struct CameraView;
struct SubMeshDrawItem;

struct SelectionContourStyle {
  const cpr::BlendState* blend = nullptr;
  const cpr::DepthStencilState* depth = nullptr;
  const cpr::RasterState* raster = nullptr;
  float pixelSize[2] = {0, 0};  // the shader's sampling step, in texture coordinates
  float colour[4] = {0, 0, 0, 0};
};

// False when nothing was drawn (no items, no main buffer, a shader that does not compile).
bool drawSelectionContour(SceneRender& r_renderer, const CameraView& p_camera,
                          const std::vector<SubMeshDrawItem*>& p_items, ShaderResource& r_shader,
                          const SelectionContourStyle& p_style);

// The draw items of an object and its descendants: every sub-mesh that is not hidden and has
// bounds, depth first. p_visit (may be null) sees each contributing sub-mesh's id in order.
void collectContourItems(SceneObject& r_object, std::vector<SubMeshDrawItem*>& r_items,
                         std::vector<uint64_t>* r_ids);

}  // namespace orvo
