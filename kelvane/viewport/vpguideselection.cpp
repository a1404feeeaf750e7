// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguideselection.h"

#include <cmath>
#include <vector>

#include "gui/guiclock.h"
#include "renderer/scenerender.h"
#include "resource/shaderresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "viewport/selectioncontour.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Collects the contour items of the selected objects, hashes their ids to notice a change, and
// draws one outline around them with an alpha that can fade over time. drawUI runs once for each
// view, but changeTime and selectionHash are shared by the views, so the first view drawn after a
// change restarts the fade for the others too. The render states are created in the constructor,
// while the shader is fetched by the first draw that gets as far as needing it. Each view's result
// goes into its own record, which lastDraw hands out.
constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr double kFadeSeconds = 1.5;

}  // namespace

VPGuideSelection::VPGuideSelection() {
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  // Colour is weighted by the source alpha, but alpha itself is added at full weight, so the
  // target ends at a + d * (1 - a): 0.5 over 0.5 gives 0.75.
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blend.create(blend);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  raster.depthOffset = -1.0f;
  raster.depthSlopeOffset = -0.1f;
  m_raster.create(raster);
  cpr::DepthStencilStateDesc depth;
  depth.depthWrite = 0;
  depth.depthTest = 0;
  m_depth.create(depth);
}

VPGuideSelection::~VPGuideSelection() = default;

uint64_t VPGuideSelection::hashIds(const uint64_t* p_ids, size_t p_count) {
  uint64_t hash = kFnvBasis;
  for (size_t i = 0; i < p_count; ++i)
    for (int b = 0; b < 8; ++b) {
      // Multiplying before the xor is what makes this FNV-1 and not FNV-1a. The result depends on
      // the order of the ids, so the same objects collected in another order count as a change.
      hash *= kFnvPrime;
      hash ^= (p_ids[i] >> (8 * b)) & 0xFFu;
    }
  return hash;
}

float VPGuideSelection::outlineAlpha(int32_t p_behaviour, double p_seconds) {
  if (p_behaviour <= 0) return -1.0f;
  if (p_behaviour >= 2) return 1.0f;
  // Written as a negation so that a NaN time is rejected as well as one before or past the fade.
  if (!(p_seconds >= 0.0 && p_seconds < kFadeSeconds)) return -1.0f;
  const double f = 1.0 - p_seconds / kFadeSeconds;
  // Halfway, at 0.75 s, f is 0.5 and the alpha is already down to 0.0625.
  return float(f * f * f * f);
}

const VPGuideSelection::LastDraw* VPGuideSelection::lastDraw(const Viewport* p_viewport) const {
  auto found = m_lastDraws.find(p_viewport);
  return found == m_lastDraws.end() ? nullptr : &found->second;
}

void VPGuideSelection::drawUI(const VPDrawRecord& p_view) {
  if (p_view.viewportType != ViewportScene::kTypeCode || !p_view.viewport || !p_view.scene) return;
  auto* viewport = static_cast<ViewportScene*>(p_view.viewport);
  LastDraw& last = m_lastDraws[p_view.viewport];
  // Cleared before the early returns below, so a view that draws nothing does not keep the result
  // of an earlier frame.
  last = LastDraw();
  const int32_t behaviour = viewport->selectionBehavior;
  if (behaviour <= 0) return;
  Scene& scene = *p_view.scene;
  std::vector<SubMeshDrawItem*> items;
  std::vector<uint64_t> ids;
  const std::vector<SmartReference<SceneObject>> selection = scene.selection;
  for (const SmartReference<SceneObject>& object : selection) {
    if (!object) continue;
    // The whole scene selected outlines nothing and leaves the fade where it was.
    if (object.get() == scene.getRoot()) return;
    collectContourItems(*object, items, &ids);
  }
  // Hashed before the test for an empty list: deselecting changes the hash too, so selecting the
  // same objects again restarts the fade.
  const uint64_t hash = hashIds(ids.data(), ids.size());
  if (hash != selectionHash) {
    selectionHash = hash;
    changeTime = guiCurrentTime();
  }
  if (items.empty()) return;
  const float alpha = outlineAlpha(behaviour, guiCurrentTime() - changeTime);
  if (alpha < 0.0f) return;
  SceneRender* renderer = p_view.renderer;
  if (!renderer) return;
  if (!m_shader) m_shader = getShaderResource("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/selection.frag");
  if (!m_shader) return;
  SelectionContourStyle style;
  style.blend = &m_blend;
  style.depth = &m_depth;
  style.raster = &m_raster;
  // The mask target is made on request, so its size is known once it exists.
  if (!renderer->auxMaskOutput()) return;
  const cpr::TextureDesc& mask = renderer->auxMaskColor.getDesc();
  // The size of one mask pixel in 0..1 texture coordinates; a zero dimension counts as 1 to keep
  // the division defined.
  style.pixelSize[0] = 1.0f / float(mask.width > 0 ? mask.width : 1);
  style.pixelSize[1] = 1.0f / float(mask.height > 0 ? mask.height : 1);
  const float colour[4] = {0.5764706f, 0.8509804f, 0.23921569f, alpha};
  std::copy(colour, colour + 4, style.colour);
  last.drawn = drawSelectionContour(*renderer, p_view.camera, items, *m_shader, style);
  last.alpha = alpha;
}

}  // namespace orvo
