// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vpguidescaleref.h"

#include <cmath>

#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/documentsceneobject.h"
#include "scene/scene.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Indexed by the document's unit number, so the order is fixed: millimetre, centimetre, metre,
// kilometre, inch, foot, yard, mile. metresPerUnit tests against the same count of 8.
constexpr double kUnitMetres[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};

// The viewport looks through a camera of the scene the user named, rather than its own view
// camera or the scene's main camera.
bool looksThroughNamedCamera(ViewportScene& r_viewport, const Scene* p_scene) {
  CameraSceneObject* camera = r_viewport.getCamera();
  if (!camera || camera == r_viewport.viewCamera.get()) return false;
  if (p_scene && camera == p_scene->mainCamera) return false;
  // The name is compared exactly, so a camera called "Perspective" gets the upright figure even
  // when it is neither of the two cameras ruled out above.
  return camera->name != "Perspective";
}

}  // namespace

VPGuideScaleRef::VPGuideScaleRef() {
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  // Premultiplied blending: the source colour is added unscaled, so the shader's output has to
  // carry its alpha already.
  blend.srcColor = blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstColor = blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  m_blend.create(blend);
  cpr::DepthStencilStateDesc depth;
  depth.depthWrite = 0;
  depth.depthTest = 0;
  m_depth.create(depth);
  // The quad faces the view whichever way the projection turns its winding.
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  m_raster.create(raster);
}

VPGuideScaleRef::~VPGuideScaleRef() {
  m_layout.destroy();
  m_quad.destroy();
}

double VPGuideScaleRef::metresPerUnit(int32_t p_unit) {
  return p_unit >= 0 && p_unit < 8 ? kUnitMetres[p_unit] : 1.0;
}

// t is the length of one centimetre in scene units and u is 204.8 of them. In metres t = 0.01 and
// u = 2.048; in centimetres t = 1 and u = 204.8, with a width of 102.4 at aspect 0.5.
void VPGuideScaleRef::quadScale(int32_t p_unit, float p_aspect, float r_scale[4]) {
  const float t = float(0.01 / metresPerUnit(p_unit));
  const float u = 204.8f * t;
  r_scale[0] = u * p_aspect;
  r_scale[1] = u;
  r_scale[2] = u;
  r_scale[3] = t;
}

const VPGuideScaleRef::LastDraw* VPGuideScaleRef::lastDraw(const Viewport* p_viewport) const {
  // A lookup with find adds no entry, so a viewport that drawUI never accepted gives null.
  auto found = m_lastDraws.find(p_viewport);
  return found == m_lastDraws.end() ? nullptr : &found->second;
}

void VPGuideScaleRef::initialise() {
  // Set before the loading, so the setup runs once even if a step fails; drawUI then stops at its
  // own resource checks.
  initialised = true;
  cpr::TextureDesc desc;
  desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = cpr::WRAP_CLAMP;
  desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_LINEAR;
  m_image = getTextureResource("data/gui/viewport/scaleref.dds", desc, 1, true);
  m_shader = getShaderResource("data/shader/ui/quad.vert", "data/shader/ui/quad.frag");
  // Two triangles over -1 to 1 in the z = 0 plane, the six vertices that drawUI draws.
  const float quad[18] = {-1, -1, 0, 1, 1, 0, -1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0};
  cpr::BufferDesc quadDesc;
  quadDesc.data = quad;
  quadDesc.size = sizeof(quad);
  // The layout is matched to the shader's inputs, so the shader must be ready first.
  if (m_quad.create(quadDesc) && m_shader && m_shader->waitForShader()) {
    cpr::VertexLayoutDesc layout;
    layout.add(0, cpr::ATTRIB_FORMAT_FLOAT3, 0);
    m_layout.createFromVertexBuffer(layout, &m_shader->shader(), &m_quad);
  }
}

void VPGuideScaleRef::drawUI(const VPDrawRecord& p_view) {
  // The type code is checked before the cast below, which does no check itself.
  if (p_view.viewportType != ViewportScene::kTypeCode || !p_view.viewport) return;
  auto* viewport = static_cast<ViewportScene*>(p_view.viewport);
  LastDraw& last = m_lastDraws[p_view.viewport];
  // Cleared before the early returns, so a view with the option off reports drawn as false rather
  // than its previous result.
  last = LastDraw();
  if (!viewport->showScaleReference) return;
  if (!initialised) initialise();

  const float* view = p_view.camera.cameraMatrix;
  matrix m = matrix::identity();
  if (looksThroughNamedCamera(*viewport, p_view.scene)) {
    for (int k = 0; k < 3; ++k) {
      m.m[k] = view[k];
      m.m[4 + k] = view[4 + k];
      m.m[8 + k] = view[8 + k];
    }
  } else {
    // Only the x and z of the view's third axis count, so pitch is ignored: an axis of (1, 0, 0)
    // gives 90 degrees. The division turns radians into degrees.
    setRotationAboutAxis(m, std::atan2(view[8], view[10]) / float(kDegreesToRadians), 1);
  }
  // Without a document the unit is 2, metres.
  const int32_t unit = p_view.scene && p_view.scene->document ? p_view.scene->document->sceneUnits : 2;
  const float aspect =
      m_image && m_image->desc().height > 0 ? float(m_image->desc().width) / float(m_image->desc().height) : 0.5f;
  quadScale(unit, aspect, last.scale);
  const float u = last.scale[1], t = last.scale[3];
  if (p_view.camera.projection == PROJECTION_ORTHOGRAPHIC) {
    float forward[3] = {view[8], view[9], view[10]}, up[3] = {view[4], view[5], view[6]};
    normalize3(forward);
    normalize3(up);
    for (int k = 0; k < 3; ++k) m.m[12 + k] = 0.9f * forward[k] * view[12 + k] + 0.5f * u * up[k];
    m.m[13] += -1.7f * t;
  } else {
    // Lifts the quad's centre by half its height, less 1.7 cm: 1.024 - 0.017 = 1.007 in metres.
    m.m[13] = 0.5f * u - 1.7f * t;
  }
  // Comes before any state is pushed, so returning leaves nothing to undo; the scale stays
  // recorded with drawn false.
  if (!m_image || !m_shader || !m_shader->waitForShader() || !m_layout.valid()) return;

  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pushMatrix(m.m);
  cpr::Render::pushBlendState(&m_blend);
  cpr::Render::pushDepthStencilState(&m_depth);
  cpr::Render::pushRasterState(&m_raster);
  cpr::Shader* shaderBefore = cpr::Render::getShader();
  cpr::Render::setShader(&m_shader->shader());
  // Read after the push, so that it includes the figure's placement.
  cpr::Render::setMatrix("uModelViewProjectionMatrix", cpr::Mat::getModelViewProjection());
  cpr::Render::setVertexLayout(&m_layout);
  cpr::Render::setVec4Array("uScale", last.scale, 1);
  cpr::Render::setVec4Array("uColor", viewport->scaleReferenceColor, 1);
  cpr::Render::setTexture("tImage", &m_image->texture());
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setShader(shaderBefore);
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
  // Popped while the model stack is still current; only then is the caller's matrix mode restored.
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
  last.drawn = true;
}

}  // namespace orvo
