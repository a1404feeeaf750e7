// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/vptoolpaintselect3d.h"

#include <algorithm>
#include <cstring>

#include "core/matrix.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/checkbox.h"
#include "mesh/meshbuffer.h"
#include "scene/fourcc.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "tools/falloffwidget.h"
#include "viewport/canvasoverlaycontext.h"
#include "viewport/viewport.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// Rasterises a shape drawn over a view into a mask in texture space, and supplies the option rows
// for it. A subclass passes a uniform callback to renderTextureSpace, which picks the scene or
// canvas shader by viewport kind, runs a depth pass from the camera first if shadowing is on, then
// draws the project's sub-meshes into a fresh target that becomes workingSelection. The settings
// made here link both halves: the panels hand out their addresses and the render reads them on
// each run. The gesture state is dropped when the tool is switched or its viewport goes away.
std::unique_ptr<VPToolTypeSettings> makePaintSelect3DSettings() { return std::make_unique<PaintSelect3DSettings>(); }

void addShapeCheckBox(AutoWindow& r_window, const char* p_label, const char* p_key, bool* p_value) {
  SmartReference<CheckBox> box(new CheckBox(p_label));
  box->bindBool(p_value);
  box->setTooltip(p_key, false);
  r_window.add(SmartReference<Control>(box.get()));
}

// Sets the scissor along with the viewport, because a scissor rectangle left from the pass before
// would still cut the drawing down to its own area.
void wholeShapeTarget(uint32_t p_width, uint32_t p_height) {
  const cpr::Rect whole{0, 0, int32_t(p_width), int32_t(p_height)};
  cpr::Render::setViewport(whole);
  cpr::Render::setScissor(whole);
}

}  // namespace

VPToolPaintSelect3D::VPToolPaintSelect3D() {
  m_depthShader =
      getShaderResource("data/shader/paint/selection/viewdepth.vert", "data/shader/paint/selection/viewdepth.frag");
  cpr::DepthStencilStateDesc depth;
  depth.depthTest = depth.depthWrite = 1;
  // With the buffer cleared to 1.0 and LESS as the test, the surface nearest to the camera is the
  // one left: fragments at 0.6 and then 0.4 both pass, while one at 0.5 after them is dropped.
  depth.depthTestFunc = cpr::COMPARE_LESS;
  m_depthState.create(depth);
}

VPToolPaintSelect3D::~VPToolPaintSelect3D() = default;

VPToolPaintSelect::SettingsMaker VPToolPaintSelect3D::settingsMaker() const { return &makePaintSelect3DSettings; }

PaintSelect3DSettings& VPToolPaintSelect3D::settings3D() { return settingsAs<PaintSelect3DSettings>(); }

bool VPToolPaintSelect3D::isCanvas(const Viewport* p_viewport) {
  return p_viewport && p_viewport->typeCode() == controlCode("VPCV");
}

void VPToolPaintSelect3D::setActive(bool p_on) {
  VPToolPaintSelect::setActive(p_on);
  dragging = false;
  if (!p_on) gestureViewport = nullptr;
}

void VPToolPaintSelect3D::viewportDestroyed(Viewport* p_viewport) {
  // gestureViewport is not owned, so it has to be cleared when its viewport goes, or a later use
  // would read a dead object. Other viewports leave the running gesture alone.
  if (p_viewport != gestureViewport) return;
  gestureViewport = nullptr;
  dragging = false;
}

void VPToolPaintSelect3D::drawSceneOverlay(const SceneRenderOptions&) { drawOutline(viewportLink().drawingViewport); }

void VPToolPaintSelect3D::drawCanvasOverlay(const CanvasOverlayContext& p_context) { drawOutline(p_context.viewport); }

// ---- Panels ----

void VPToolPaintSelect3D::addSelectionOptions(AutoWindow& r_window, bool) {
  // The argument is false because this override adds its own Anti-Aliased box below; passing true
  // would show the option twice.
  VPToolPaintSelect::addSelectionOptions(r_window, false);
  PaintSelect3DSettings& s = settings3D();
  addShapeCheckBox(r_window, "Viewport Shadowing", "painttool_select_viewport_shadowing", &s.viewportShadowing);
  r_window.addStretchSpace();
  addShapeCheckBox(r_window, "Anti-Aliased", "painttool_select_anti_aliased", &s.antiAliased);
  r_window.add(nullptr);
  r_window.layout();
}

void VPToolPaintSelect3D::placeToolbarOptions(AutoWindow& r_strip) {
  addToolbarSelectionOptions(r_strip, false);
  PaintSelect3DSettings& s = settings3D();
  addShapeCheckBox(r_strip, "Viewport Shadowing", "painttool_select_viewport_shadowing", &s.viewportShadowing);
  addShapeCheckBox(r_strip, "Anti-Aliased", "painttool_select_anti_aliased", &s.antiAliased);
  const Function<void(Control*)> none;
  for (SmartReference<Slider> slider :
       {FalloffWidget::addBoundedSliderPair(r_strip, "Backface Culling", "painttool_backface_culling", &s.maxAngle, 0.01f, 180.0f,
                                     1.0f, none, true),
        FalloffWidget::addBoundedSliderPair(r_strip, "Backface Falloff", "painttool_backface_falloff", &s.falloff, 0.0f, 1.0f,
                                     1.0f, none, true)}) {
    slider->setQuad(GUIQuad::rect(0.0f, 0.0f, 120.0f, 20.0f));
    slider->setStretch(false, false);
  }
  addIsolationRows(r_strip, true);
  r_strip.addStretchSpace();
  r_strip.layout();
}

// ---- Rendering ----

bool VPToolPaintSelect3D::renderViewDepth(Viewport* p_viewport, const float* p_viewProjection, const float* p_view) {
  ShaderResource* shader = m_depthShader.get();
  Scene* scene = viewportScene();
  // A collapsed viewport still gets a one by one target, as a texture can't have a zero side. The
  // fraction is cut off: a width of 800.7 gives 800.
  const uint32_t w = uint32_t(std::max(1.0f, p_viewport->getQuad().width()));
  const uint32_t h = uint32_t(std::max(1.0f, p_viewport->getQuad().height()));
  if (!shader || !m_depthState.valid()) return false;
  const cpr::TextureDesc& had = m_depth.getDesc();
  // Both targets are kept between calls while the size stays, and they are made together because
  // the colour and depth attachments must match in size.
  if (!m_depth.valid() || had.width != w || had.height != h) {
    cpr::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = cpr::R_FLOAT32;
    desc.renderTarget = 1;
    // Point sampling keeps each stored depth as written; blending a near 2 with a far 100 at a
    // silhouette would give a depth where no surface lies.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
    cpr::RenderBufferDesc depth;
    depth.width = uint16_t(w);
    depth.height = uint16_t(h);
    depth.pixelFormat = cpr::DEPTH24_STENCIL8;
    if (!m_depth.createWithData(desc, nullptr) || !m_depthBuffer.create(depth)) return false;
  }
  cpr::Output output;
  if (!output.createFromTexture(&m_depth, &m_depthBuffer)) return false;
  cpr::RenderStateScope scope(true);
  cpr::Render::setOutput(&output);
  wholeShapeTarget(w, h);
  // Cleared far: nothing there hides anything.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0 | cpr::Render::CLEAR_DEPTH, 1e30f, 1e30f, 1e30f, 1e30f, 1.0f, 0);
  if (!shader->waitForShader()) return false;
  cpr::Render::pushDepthStencilState(&m_depthState);
  cpr::Render::pushRasterState(&rasterState);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::setMatrix("uViewProjectionMatrix", p_viewProjection);
  cpr::Render::setMatrix("uViewMatrix", p_view);
  std::vector<SubMeshSceneObject*> meshes;
  if (scene)
    scene->visitSceneObjects([&meshes](SceneObject& r_object) {
      // The type code is what makes the static_cast valid, so it is tested before the cast. Hidden
      // objects are left out and therefore don't shadow the selection.
      if (r_object.getTypeCode() == fourCC("SMHO") && !r_object.isEffectivelyHidden())
        meshes.push_back(static_cast<SubMeshSceneObject*>(&r_object));
    });
  for (SubMeshSceneObject* subMesh : meshes) {
    const MeshDrawRecord* record = subMesh->drawItem.drawRecord;
    if (!record || !record->meshBuffer) continue;
    cpr::Render::setMatrix("uModelMatrix", record->world.m);
    record->meshBuffer->bind();
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    cpr::Render::drawIndexedFrom(subMesh->drawItem.currentRange.indexCount, subMesh->drawItem.currentRange.indexStart);
  }
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  return true;
}

void VPToolPaintSelect3D::renderTextureSpace(Viewport* p_viewport,
                                             const std::function<void(bool p_canvas)>& p_setUniforms) {
  if (!p_viewport) return;
  const PaintSelect3DSettings& s = settings3D();
  const bool canvas = isCanvas(p_viewport);
  ShaderResource* shader = canvas ? canvasShader.get() : sceneShader.get();
  SmartReference<TextureResource> target = makeSelectionTexture(s.antiAliased);
  if (!target) return;
  matrix viewProjection = matrix::identity(), view = matrix::identity();
  bool depth = false;
  if (!canvas) {
    view = p_viewport->getViewMatrix();
    viewProjection = multiplyMatrix(p_viewport->getProjectionMatrix(), view);
    // This pass sets its own output, so it runs before the mask target is bound below. If it
    // fails, depth stays false and the selection is made without shadowing.
    depth = s.viewportShadowing && renderViewDepth(p_viewport, viewProjection.m, view.m);
  }
  {
    cpr::Output output;
    if (!output.createFromTexture(&target->texture(), nullptr)) return;
    cpr::RenderStateScope scope(true);
    cpr::Render::pushRasterState(&rasterState);
    // Surfaces that share texels keep the stronger coverage whatever the draw order: 0.3 and 0.8
    // on one texel leave 0.8.
    cpr::Render::pushBlendState(&maximumBlend);
    cpr::Render::setOutput(&output);
    wholeShapeTarget(target->desc().width, target->desc().height);
    cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    // The target is already cleared here, so a missing or failed shader leads to an empty
    // selection instead of leaving the former one.
    if (shader && shader->waitForShader()) {
      cpr::Render::setShader(&shader->shader());
      // uVPSize is the mask's size on a canvas but the viewport's size in a scene view, where the
      // shape is given in viewport coordinates.
      int32_t size[2] = {int32_t(target->desc().width), int32_t(target->desc().height)};
      if (!canvas) {
        size[0] = int32_t(p_viewport->getQuad().width());
        size[1] = int32_t(p_viewport->getQuad().height());
        cpr::Render::setTexture("tDepth", depth ? &m_depth : &target->texture());
        cpr::Render::setMatrix("uViewProjectionMatrix", viewProjection.m);
        cpr::Render::setMatrix("uViewMatrix", view.m);
        cpr::Render::setFloat("uShadowing", depth ? 1.0f : 0.0f);
      }
      cpr::Render::setInt2Array("uVPSize", size, 1);
      cpr::Render::setInt("uAA", s.antiAliased ? 1 : 0);
      if (p_setUniforms) p_setUniforms(canvas);
      drawProjectSubMeshes();
    }
    cpr::Render::popBlendState();
    cpr::Render::popRasterState();
  }
  // Assigned last: the early returns above leave the former working selection in place.
  workingSelection = target;
}

}  // namespace orvo
