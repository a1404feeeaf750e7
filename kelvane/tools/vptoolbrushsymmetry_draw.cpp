// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The symmetry tool's drawing: the guides, the hovered object's outline, the wireframe around
// the cursor, the mirror pattern over the painted meshes and the gizmo or snapping preview.
#include <cmath>

#include "cpr/mat.h"
#include "cpr/render.h"
#include "mesh/meshbuffer.h"
#include "render/scenerenderoptions.h"
#include "renderer/scenerender.h"
#include "resource/shaderresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "tools/painttooltarget.h"
#include "tools/symmetryguides.h"
#include "tools/vptoolbrushsymmetry.h"
#include "viewport/selectioncontour.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// Yields the viewport being drawn only when its type code says it is a scene viewport, which is
// what makes the static cast valid. With no viewport, or one of another type, the result is null,
// and the callers then skip whatever needs it.
ViewportScene* drawingSceneViewport() {
  Viewport* viewport = viewportLink().drawingViewport;
  return viewport && viewport->typeCode() == ViewportScene::kTypeCode ? static_cast<ViewportScene*>(viewport) : nullptr;
}

// Plain alpha-over blending, for colour and coverage alike.
cpr::BlendStateDesc symmetryDrawAlphaOver() {
  cpr::BlendStateDesc b;
  b.blendEnable = 1;
  // The new colour is weighted by its alpha and the old one by the rest: at alpha 0.7 a pixel
  // becomes 70% new colour and 30% of what was there.
  b.srcColor = b.srcAlpha = cpr::BLEND_SRC_ALPHA;
  b.dstColor = b.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  return b;
}

// The outline pass's process-wide states and shader.
struct OutlineResources {
  cpr::BlendState blend;
  cpr::RasterState raster;
  cpr::DepthStencilState depth;
  SmartReference<ShaderResource> shader;
  OutlineResources() {
    blend.create(symmetryDrawAlphaOver());
    cpr::RasterStateDesc r;
    r.cullMode = cpr::CULL_NONE;
    r.depthOffset = -1.0f;
    r.depthSlopeOffset = -0.1f;
    raster.create(r);
    // The contour is one full-screen triangle at a fixed depth (0.5): tested against the scene it
    // was dropped wherever the scene lies in the nearer half of the depth range, which in an
    // orthographic view is everywhere.
    cpr::DepthStencilStateDesc d;
    d.depthTest = 0;
    d.depthWrite = 0;
    depth.create(d);
    // The reference may be null, so drawObjectOutline tests it before drawing.
    shader = getShaderResource("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/selection.frag");
  }
};

// The resources are created on the first outline, not during static initialisation, and are never
// deleted. The style built in drawObjectOutline can therefore hold plain pointers to these states.
OutlineResources& outlineResources() {
  static OutlineResources* s_resources = new OutlineResources();
  return *s_resources;
}

struct WireframeResources {
  cpr::BlendState blend;
  SmartReference<ShaderResource> shader;
  WireframeResources() {
    blend.create(symmetryDrawAlphaOver());
    shader = getShaderResource("data/shader/paint/ui/scenewireframeoverlay.vert",
                               "data/shader/paint/ui/scenewireframeoverlay.frag");
  }
};

// Same lifetime as the outline's resources: made on the first wireframe and kept until the process
// ends.
WireframeResources& wireframeResources() {
  static WireframeResources* s_resources = new WireframeResources();
  return *s_resources;
}

// Returns the list by value, empty without an active project. Callers still test each entry for
// null before using it.
std::vector<SubMeshSceneObject*> projectMeshes() {
  PaintToolTarget* project = PaintToolTarget::active();
  return project ? project->subMeshes() : std::vector<SubMeshSceneObject*>();
}

}  // namespace

// Gives the world length that covers 160 pixels of the view's height at the origin's distance.
// With height 800, a 90 degree field of view and a distance of 10, the view spans 20 units there,
// and 320 / 800 * 10 * tan(45) = 4, which is 160 of the 800 pixels. A zero height returns 1
// instead of dividing by it.
float VPToolBrushSymmetry::overlayScale(const CameraView& p_view, const Vector3& p_origin) {
  if (p_view.height == 0) return 1.0f;
  const float h = float(p_view.height);
  // Distance plays no part in an orthographic view. Height 800 and orthoHeight 20 give 0.4 * 20 *
  // 0.5 = 4, the same as the matching perspective view.
  if (p_view.projection == PROJECTION_ORTHOGRAPHIC) return 320.0f / h * p_view.orthoHeight * 0.5f;
  const float* c = p_view.cameraMatrix;
  const float dx = c[12] - p_origin.x, dy = c[13] - p_origin.y, dz = c[14] - p_origin.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The field of view is held in degrees, so half of it is converted to radians for the tangent.
  return 320.0f / h * distance * std::tan(p_view.fieldOfView * 0.5f * 3.14159265f / 180.0f);
}

// Looks the object up by id on each draw, so an id whose object has left the scene simply draws
// nothing. The collected draw items, not the object itself, are what the contour renderer
// receives.
void VPToolBrushSymmetry::drawObjectOutline(const SceneRenderOptions& p_view, uint64_t p_object) {
  ViewportScene* viewport = drawingSceneViewport();
  Scene* scene = viewportScene();
  if (!viewport || !scene || !viewport->sceneRender) return;
  SceneObject* object = scene->findObjectById(p_object);
  if (!object) return;
  std::vector<SubMeshDrawItem*> items;
  collectContourItems(*object, items, nullptr);
  OutlineResources& resources = outlineResources();
  if (!resources.shader) return;
  SceneRender& renderer = *viewport->sceneRender;
  SelectionContourStyle style;
  style.blend = &resources.blend;
  style.depth = &resources.depth;
  style.raster = &resources.raster;
  // A width or height of zero is replaced by 1 so that the divisions for the pixel size stay
  // finite.
  const float width = float(renderer.auxMaskColor.getDesc().width > 0 ? renderer.auxMaskColor.getDesc().width : 1);
  const float height = float(renderer.auxMaskColor.getDesc().height > 0 ? renderer.auxMaskColor.getDesc().height : 1);
  // One and a half mask texels as a fraction of the mask: about 0.00078 for a mask 1920 wide. It
  // must follow the mask's own size, which is why it is worked out on each call.
  style.pixelSize[0] = 1.5f / width;
  style.pixelSize[1] = 1.5f / height;
  const float green[4] = {0.5764706f, 0.8509804f, 0.23921569f, 1.0f};
  std::copy(green, green + 4, style.colour);
  drawSelectionContour(renderer, p_view, items, *resources.shader, style);
}

// Draws the sub-mesh's line range five times: once in full colour, then four times shifted and
// fainter. All the early exits come before the first state change, so nothing has to be restored
// on them.
void VPToolBrushSymmetry::drawWireframeOverlay(SubMeshSceneObject& r_subMesh, const float p_colour[4],
                                               const float p_cursor[2]) {
  MeshSceneObject* mesh = r_subMesh.getParentMesh();
  const MeshBuffer* buffer = mesh ? mesh->drawRecord.meshBuffer.get() : nullptr;
  const SubMeshRange& range = r_subMesh.drawItem.currentRange;
  WireframeResources& resources = wireframeResources();
  if (!buffer || range.lineCount == 0 || !resources.shader || !resources.shader->waitForShader()) return;
  const cpr::Rect rect = cpr::Render::getViewport();
  const float w = float(rect.width > 0 ? rect.width : 1), h = float(rect.height > 0 ? rect.height : 1);
  // Measures the cursor's height from the opposite edge of the viewport: with h = 600, a y of 100
  // becomes 500. The caller must pass pixels, not GUI units.
  const float cursor[2] = {p_cursor[0], h - p_cursor[1]};
  // Shader and vertex layout have no push and pop here, so they are remembered by hand and put
  // back at the end, while the blend state uses its stack.
  cpr::Shader* shaderBefore = cpr::Render::getShader();
  const cpr::VertexLayout* layoutBefore = cpr::Render::getVertexLayout();
  cpr::Render::pushBlendState(&resources.blend);
  cpr::Render::setShader(&resources.shader->shader());
  const matrix world = r_subMesh.getWorldTransform();
  matrix viewProjection;
  std::copy(cpr::Mat::getViewProjection(), cpr::Mat::getViewProjection() + 16, viewProjection.m);
  // The sub-mesh's world matrix is folded in on the CPU, so this matrix has to be computed anew
  // for each sub-mesh.
  const matrix mvp = multiplyMatrix(viewProjection, world);
  cpr::Render::setMatrix("uModelViewProjectionMatrix", mvp.m);
  // A local copy, because the halo below lowers the alpha and the caller's array is const and
  // shared by all the sub-meshes it draws.
  float colour[4] = {p_colour[0], p_colour[1], p_colour[2], p_colour[3]};
  cpr::Render::setVec4Array("uWireframeColor", colour, 1);
  cpr::Render::setVec2Array("uCursorCoords", cursor, 1);
  cpr::Render::setFloat("uFalloffStart", 75.0f);
  cpr::Render::setFloat("uFalloffDistance", 75.0f);
  buffer->bindLines();
  const float none[2] = {0.0f, 0.0f};
  cpr::Render::setVec2Array("uSSOffset", none, 1);
  cpr::Render::drawIndexedFrom(range.lineCount, range.lineStart);
  // A faint halo one pixel around the lines.
  colour[3] *= 0.25f;
  cpr::Render::setVec4Array("uWireframeColor", colour, 1);
  const float offsets[4][2] = {{0.0f, 1.0f / h}, {0.0f, -1.0f / h}, {1.0f / w, 0.0f}, {-1.0f / w, 0.0f}};
  for (const auto& offset : offsets) {
    cpr::Render::setVec2Array("uSSOffset", offset, 1);
    cpr::Render::drawIndexedFrom(range.lineCount, range.lineStart);
  }
  // The lines were drawn with another primitive type. Triangles are set outright here, not
  // restored from a saved value.
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::setShader(shaderBefore);
  cpr::Render::setVertexLayout(layoutBefore);
  cpr::Render::popBlendState();
}

// During a press only the pressed object may be outlined, and only while the pointer is on it:
// press object 7, drag onto object 9, and no outline shows until the pointer returns to 7.
void VPToolBrushSymmetry::drawHoveredOutline(const SceneRenderOptions& p_options) {
  if (hoveredObject != 0 && (pressedObject == 0 || pressedObject == hoveredObject))
    drawObjectOutline(p_options, hoveredObject);
}

void VPToolBrushSymmetry::drawSceneUI(const SceneRenderOptions& p_options) {
  ViewportScene* viewport = drawingSceneViewport();
  const BrushSymmetrySettings& settings = getSettings();
  if (kind == KIND_OBJECT) {
    // The brush's own guides, as the painting tools draw them.
    if (viewport && viewport->showGuides && settings.enabled) drawSymmetryGuides(settings, 0.125f);
    drawHoveredOutline(p_options);
    return;
  }
  // Read from the shared record on each draw, so a change of alignment in the panel shows in the
  // next frame.
  const bool objectAlignment = symmetrySettings().alignment == 0;
  if (kind == KIND_ALIGN && objectAlignment) drawHoveredOutline(p_options);
  if (viewport && settings.enabled && kind != KIND_ALIGN) drawSymmetryGuides(settings, 0.25f);
  const std::vector<SubMeshSceneObject*> meshes = projectMeshes();
  // The stored cursor belongs to the viewport that received the last input; in another viewport
  // the same coordinates would light up an unrelated spot.
  if (kind == KIND_ALIGN && !objectAlignment && viewport == lastInput.viewport) {
    const float grey[4] = {0.4f, 0.4f, 0.4f, 0.5f};
    // Turns GUI units into pixels, as drawWireframeOverlay expects: 200 units at a pixel scale of
    // 1.5 are 300 pixels.
    const float cursor[2] = {lastInput.cursorX * lastInput.pixelScale, lastInput.cursorY * lastInput.pixelScale};
    for (SubMeshSceneObject* subMesh : meshes)
      if (subMesh) drawWireframeOverlay(*subMesh, grey, cursor);
  }
  drawOverlayPass(p_options);
}

// Draws the project's meshes again with the pattern shader, using the settings' pivot and axis.
// Pushes and pops must stay paired, so the tests that can leave the method early stand before the
// first push.
void VPToolBrushSymmetry::drawOverlayPass(const SceneRenderOptions& p_options) {
  if (!m_overlayShader || !m_overlayShader->waitForShader()) return;
  const BrushSymmetrySettings& settings = getSettings();
  float pivot[4];
  settings.pivot(pivot);
  const Vector3 axis = settings.axis();
  const float origin[3] = {pivot[0], pivot[1], pivot[2]};
  const float axisValues[3] = {axis.x, axis.y, axis.z};
  const float colour[4] = {0.4f, 0.6f, 0.3f, 0.7f};
  const std::vector<SubMeshSceneObject*> meshes = projectMeshes();
  if (meshes.empty()) return;
  cpr::Output* outputBefore = cpr::Render::getOutput();
  cpr::Shader* shaderBefore = cpr::Render::getShader();
  const cpr::VertexLayout* layoutBefore = cpr::Render::getVertexLayout();
  cpr::Render::pushDepthStencilState(&m_depth);
  cpr::Render::pushBlendState(&m_blend);
  cpr::Render::pushRasterState(&m_raster);
  cpr::Render::setShader(&m_overlayShader->shader());
  // Holds the view-projection only; the loop supplies each sub-mesh's world matrix separately as
  // uModel.
  cpr::Render::setMatrix("uModelViewProjection", cpr::Mat::getViewProjection());
  cpr::Render::setVec3Array("uOrigin", origin, 1);
  cpr::Render::setVec3Array("uAxis", axisValues, 1);
  // One scale, measured at the pivot, serves all the meshes, so the pattern runs on from mesh to
  // mesh without a change of size.
  cpr::Render::setFloat("uScale", overlayScale(p_options, {pivot[0], pivot[1], pivot[2]}));
  cpr::Render::setVec4Array("uColor", colour, 1);
  cpr::Render::setInt("uMirrorMode", settings.mode == SYMMETRY_RADIAL ? 0 : 1);
  for (SubMeshSceneObject* subMesh : meshes) {
    MeshSceneObject* mesh = subMesh ? subMesh->getParentMesh() : nullptr;
    const MeshBuffer* buffer = mesh ? mesh->drawRecord.meshBuffer.get() : nullptr;
    const SubMeshRange& range = subMesh ? subMesh->drawItem.currentRange : SubMeshRange();
    // This also covers a null sub-mesh, whose buffer is null as well, so the dereference below is
    // reached only with a real one.
    if (!buffer || range.indexCount == 0) continue;
    const matrix world = subMesh->getWorldTransform();
    cpr::Render::setMatrix("uModel", world.m);
    buffer->bind();
    cpr::Render::drawIndexedFrom(range.indexCount, range.indexStart);
  }
  cpr::Render::setShader(shaderBefore);
  cpr::Render::setVertexLayout(layoutBefore);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::popDepthStencilState();
  cpr::Render::setOutput(outputBefore);
}

// Draws nothing for the Object job, the inherited gizmo for Fine-Tune, and for Align a dry run of
// the click at the last cursor position, limited to the viewport that cursor belongs to.
void VPToolBrushSymmetry::drawSceneOverlay(const SceneRenderOptions& p_options) {
  if (kind == KIND_OBJECT) return;
  if (kind == KIND_FINE_TUNE) {
    VPToolTransform::drawSceneOverlay(p_options);
    return;
  }
  Viewport* viewport = viewportLink().drawingViewport;
  if (viewport && viewport == lastInput.viewport)
    placeAtCursor(viewport, lastInput.cursorX, lastInput.cursorY, true);
}

}  // namespace orvo
