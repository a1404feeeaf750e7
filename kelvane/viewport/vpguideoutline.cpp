// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguideoutline.h"

#include "cpr/render.h"
#include "material/materialresource.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/drawmeshitems.h"
#include "renderer/scenerender.h"
#include "resource/shaderresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr uint32_t kSceneViewportType = fourCC("VPSC");
constexpr int32_t kWireframePass = 4;
// The material slot of the transparency subroutine: transparent items stay out of the mask.
constexpr int32_t kTransparencySlot = 13;

void visit(SceneObject& r_object, std::vector<SubMeshDrawItem*>& r_items) {
  if (r_object.getTypeCode() == fourCC("SMHO") && !r_object.isEffectivelyHidden()) {
    Bounds box;
    if (r_object.getBounds(box)) {
      auto& sub = static_cast<SubMeshSceneObject&>(r_object);
      const MaterialResource* material = sub.drawItem.effectiveMaterial();
      if (!(material && material->getSubroutine(kTransparencySlot))) r_items.push_back(&sub.drawItem);
    }
  }
  const std::vector<SmartReference<SceneObject>> children = r_object.getChildren();
  for (const SmartReference<SceneObject>& child : children)
    if (child) visit(*child, r_items);
}

}  // namespace

VPGuideOutline::VPGuideOutline() {
  cpr::RasterStateDesc raster;
  raster.fillMode = cpr::FILL_SOLID;
  raster.cullMode = cpr::CULL_NONE;
  raster.polyWinding = 1;
  raster.depthOffset = -1.0f;
  raster.depthSlopeOffset = -0.1f;
  m_raster.create(raster);

  cpr::DepthStencilStateDesc mask;
  mask.depthTest = 1;
  mask.depthTestFunc = cpr::COMPARE_LESS;
  mask.depthWrite = 0;
  mask.stencilTest = 0;
  m_maskDepth.create(mask);

  cpr::DepthStencilStateDesc mark;
  mark.depthTest = 1;
  mark.depthTestFunc = cpr::COMPARE_LESS_EQUAL;
  mark.depthWrite = 0;
  mark.stencilTest = 1;
  for (int face = 0; face < 2; ++face) {
    mark.stencilFunc[face] = cpr::COMPARE_ALWAYS;
    mark.stencilFail[face] = mark.stencilDepthFail[face] = cpr::STENCIL_KEEP;
    mark.stencilPass[face] = cpr::STENCIL_REPLACE;
  }
  mark.stencilReadMask = mark.stencilWriteMask = 0xFF;
  m_markDepth.create(mark);

  // The outline pass is one full-screen triangle at a fixed depth (0.5): the stencil, marked
  // where the selection is visible, is its only test. A depth test against it dropped every
  // outline in the nearer half of the depth range, which in an orthographic view (depth linear
  // across the fitted range) is where the scene lies: no outline was drawn there.
  cpr::DepthStencilStateDesc outline;
  outline.depthTest = 0;
  outline.depthWrite = 0;
  outline.stencilTest = 1;
  for (int face = 0; face < 2; ++face) {
    outline.stencilFunc[face] = cpr::COMPARE_EQUAL;
    outline.stencilFail[face] = outline.stencilDepthFail[face] = outline.stencilPass[face] = cpr::STENCIL_KEEP;
  }
  outline.stencilReadMask = 0xFF;
  outline.stencilWriteMask = 0;
  m_outlineDepth.create(outline);

  cpr::BlendStateDesc blend;
  blend.blendEnable = 0;
  blend.writeMask = 0;
  m_noColour.create(blend);
}

VPGuideOutline::~VPGuideOutline() = default;

void VPGuideOutline::gather(const Scene& p_scene) {
  m_items.clear();
  const SceneObject* root = p_scene.getRoot();
  const std::vector<SmartReference<SceneObject>> highlighted = p_scene.selection;
  for (const SmartReference<SceneObject>& object : highlighted) {
    if (!object) continue;
    if (object.get() == root) return;  // unfinished: gathered again next time
    visit(*object, m_items);
  }
  m_gathered = true;
}

bool VPGuideOutline::needsDepthPass(const VPDrawRecord& p_view) {
  if (!p_view.showGuides || !p_view.scene) return false;
  if (!m_gathered) gather(*p_view.scene);
  return !m_items.empty();
}

void VPGuideOutline::drawUI(const VPDrawRecord& p_view) {
  if (p_view.viewportType != kSceneViewportType || !p_view.showGuides || !p_view.scene) return;
  if (!m_gathered) gather(*p_view.scene);
  SceneRender* renderer = p_view.renderer;
  cpr::Output* mask = (m_items.empty() || !renderer) ? nullptr : renderer->auxMaskOutput();
  if (!mask) {
    m_items.clear();
    m_gathered = false;
    return;
  }
  // The shader is made ready before its first use; loading it lazily keeps the guide free of
  // GPU work in editors that never draw a view.
  if (!m_shader) m_shader = getShaderResource("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/selection.frag");

  SceneRenderOptions options;
  static_cast<CameraView&>(options) = p_view.camera;
  SceneRenderContext context(options);
  const float white[4] = {1, 1, 1, 1};
  std::copy(white, white + 4, context.drawColor);
  cpr::Render::beginDebugEvent("VPGuideOutline");

  // Mask: the visible pixels of the selection in the auxiliary target.
  cpr::Render::setOutput(mask);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  cpr::Render::pushDepthStencilState(&m_maskDepth);
  cpr::Render::pushRasterState(&m_raster);
  drawMeshItems(kWireframePass, m_items, context, nullptr, nullptr, true);
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();

  // Mark: stencil 255 where the selection is visible; no colour.
  cpr::Render::setOutput(&renderer->frameBacking.mainOutput);
  cpr::Render::setStencilRef(255);
  cpr::Render::pushBlendState(&m_noColour);
  cpr::Render::pushDepthStencilState(&m_markDepth);
  cpr::Render::pushRasterState(&m_raster);
  drawMeshItems(kWireframePass, m_items, context, nullptr, nullptr, true);
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();

  // Outline: the mask's edge pixels, on marked pixels only.
  cpr::Render::setOutput(&renderer->frameBacking.mainOutput);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::pushDepthStencilState(&m_outlineDepth);
  cpr::Render::pushRasterState(&m_raster);
  if (m_shader && m_shader->waitForShader()) {
    cpr::Render::setShader(&m_shader->shader());
    cpr::Render::setTexture("tDepth", &renderer->auxMaskColor);
    const float width = float(p_view.camera.width > 0 ? p_view.camera.width : 1);
    const float height = float(p_view.camera.height > 0 ? p_view.camera.height : 1);
    const float pixelSize[2] = {1.0f / width, 1.0f / height};
    const float colour[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    cpr::Render::setVec2Array("uPixelSize", pixelSize, 1);
    cpr::Render::setVec4Array("uOutlineColor", colour, 1);
    cpr::Render::draw(3);
  }
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  cpr::Render::endDebugEvent();

  m_items.clear();
  m_gathered = false;
}

}  // namespace orvo
