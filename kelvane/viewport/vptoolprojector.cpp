// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolprojector.h"

#include "cpr/mat.h"
#include "cpr/render.h"
#include "render/scenerenderoptions.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

void setVertex(LineVertex& r_vertex, const float* p_at, const float* p_direction, float p_width) {
  for (int k = 0; k < 3; ++k) {
    r_vertex.position[k] = p_at[k];
    r_vertex.tangent[k] = p_direction[k];
  }
  r_vertex.offset = p_width;
  // The packed 0xFF00FFFF, lowest byte first as the line vertices hold their colours: opaque
  // yellow.
  constexpr uint32_t kBoxColour = 0xFF00FFFFu;
  for (int c = 0; c < 4; ++c) r_vertex.color[c] = uint8_t((kBoxColour >> (8 * c)) & 0xFFu);
}

}  // namespace

LineVertexList VPToolProjector::boxEdges(float p_scale) {
  LineVertexList list;
  const float width = 0.025f * p_scale;
  const float corners[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (int axis = 0; axis < 3; ++axis) {
    const float direction[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
    const int a = (axis + 1) % 3 == 0 ? 0 : (axis == 0 ? 1 : 0), b = axis == 2 ? 1 : 2;
    for (const auto& corner : corners) {
      float from[3], to[3];
      from[axis] = -1.0f;
      to[axis] = 1.0f;
      from[a] = to[a] = corner[0];
      from[b] = to[b] = corner[1];
      LineVertex start, end;
      setVertex(start, from, direction, width);
      setVertex(end, to, direction, width);
      list.addSegment(start, end);
    }
  }
  return list;
}

VPToolProjector::VPToolProjector(SmartReference<ToolTargetProjector> p_target, uint32_t p_handleMask)
    : VPToolTransform(SmartReference<Target>(p_target.get()), p_handleMask) {
  if (p_handleMask == kMaskFull) loadIcon("toolbartransform.tga");
  // The XFRM record is shared with the scene's transform tool: it is bound, never changed here
  // (clicks stay unselecting through allowsSelection).
  bindTypeSettings();
  if (cpr::Render::isInitialized()) {
    m_lines = std::make_unique<LineRender>();
    m_lineTexture = getTextureResource("data/gui/viewport/line.tga", cpr::TextureDesc(), 0, true);
    m_box = m_lines->createMesh(boxEdges(1.0f), m_lineTexture, false);
    // The edges' widths are lengths in the scene, already scaled with the gizmo's size for the
    // distance: widened by the distance once more, a box farther away drew thicker lines, until
    // at 12 units it was a yellow blob.
    if (m_box) m_box->worldWidths = true;
  }
}

VPToolProjector::~VPToolProjector() {
  m_box.release();
  m_lineTexture.release();
  m_lines.reset();
}

void VPToolProjector::dragHandle(const ViewBlock& p_view, const Vector3& p_previousOrigin, const Vector3& p_origin,
                                 const Vector3& p_previousDirection, const Vector3& p_direction) {
  const int32_t handle = activeHandle;
  VPToolTransform::dragHandle(p_view, p_previousOrigin, p_origin, p_previousDirection, p_direction);
  if (handle >= 4 && handle <= 6) applyUserTransform();
}

void VPToolProjector::drawSceneOverlay(const SceneRenderOptions& p_options) {
  VPToolTransform::drawSceneOverlay(p_options);
  ToolTargetProjector* box = projectorTarget();
  if (!box || box->isEmpty() || !m_lines) return;
  matrix frame;
  box->getTransform(frame, true);
  const float s = gizmoSize(ViewBlock::fromCamera(p_options), {frame.m[12], frame.m[13], frame.m[14]});
  if (m_box) m_lines->updateMesh(*m_box, boxEdges(s));
  if (!m_box) return;
  const matrix placed = box->boxMatrix();
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  m_lines->begin(false);
  cpr::Mat::pushMatrix(placed.m);
  m_lines->drawMesh(m_box, 1.0f, nullptr);
  cpr::Mat::pop();
  m_lines->end();
  cpr::Mat::setMode(mode);
}

void makeProjectorTools(LayerProject* p_project, Projector* p_projector, std::vector<SmartReference<VPTool>>& r_tools) {
  SmartReference<ToolTargetProjector> target(new ToolTargetProjector(p_project, p_projector));
  r_tools.emplace_back(new VPToolProjectorTranslationOnly(target));
  r_tools.emplace_back(new VPToolProjectorRotationOnly(target));
  r_tools.emplace_back(new VPToolProjectorScaleOnly(target));
  r_tools.emplace_back(new VPToolProjector(target, VPToolTransform::kMaskFull));
}

}  // namespace orvo
