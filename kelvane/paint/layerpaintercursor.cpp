// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/layerpaintercursor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/actionnames.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/sampler.h"
#include "mesh/meshbuffer.h"
#include "paint/activepaintsurfacetexture.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/paintmeshlist.h"
#include "paint/paintsurfacecontext.h"
#include "paint/stickerpaint.h"
#include "paint/surfacemath.h"
#include "paint/surfacesample.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {
namespace LayerPainter {

using namespace surf;

namespace {

// Draws the brush's footprint at the surface point under the pointer. A single dab built from the
// hovered sample goes through the same splot passes as paint into a texture of the stroke buffer's
// size, and the overlay then redraws the paint meshes reading that texture. A key over the brush
// and the sample skips the pass when neither has changed. The passes work on the painter's shared
// state, so the global stroke's brush and the stroke's boxes are borrowed and put back around
// them. GPU resources are made on first use and have to be released while the device is still
// there. The same hovered point also serves to frame a camera on the brush.
struct CursorGpu {
  cpr::Texture footprint;
  cpr::Output footprintOutput;
  cpr::RasterState overlayRaster, canvasRaster;
  cpr::Sampler nearSampler, linearSampler;
  SmartReference<ShaderResource> overlayShader;
  std::unique_ptr<Stroke> footprintStroke;
  // Where the footprint texture may hold other than zero (whole: anywhere, as when it is made).
  bool drawnWhole = true;
  // In texels of the footprint texture; read only while drawnWhole is false, and empty when the
  // last pass drew nothing.
  cpr::Rect drawn;
  bool made = false;
};

CursorGpu& cursorGpu() {
  static CursorGpu s_gpu;
  return s_gpu;
}

// Multiplies before the xor, the FNV-1 order. The result can be passed back in as p_hash, which is
// how a key is chained over several values.
uint64_t cursorFnv1(uint64_t p_hash, const void* p_data, size_t p_bytes) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
  for (size_t i = 0; i < p_bytes; ++i) {
    p_hash *= 0x100000001b3ull;
    p_hash ^= bytes[i];
  }
  return p_hash;
}

// The vector is hashed on its own first and the eight bytes of that hash, low byte first, are
// folded into the key. Bit patterns count, not values: 0.0 and -0.0 give different keys, which
// costs at most one extra redraw.
uint64_t foldVector(uint64_t p_key, const Vector4& p_vector) {
  const float values[4] = {p_vector.x, p_vector.y, p_vector.z, p_vector.w};
  const uint64_t inner = cursorFnv1(0xcbf29ce484222325ull, values, sizeof(values));
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(inner >> (8 * i));
  return cursorFnv1(p_key, bytes, 8);
}

// Before the renderer is initialised this returns with made still false, so a later call tries
// again.
void makeCursorResources() {
  CursorGpu& g = cursorGpu();
  if (g.made || !cpr::Render::isInitialized()) return;
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  // The overlay redraws triangles that already lie in the depth buffer at the same depth; the
  // offset keeps the two from fighting.
  raster.depthOffset = -1.01f;
  raster.depthSlopeOffset = -2.0f;
  g.overlayRaster.create(raster);
  // The flat canvas draws the meshes at their texture coordinates, either winding.
  cpr::RasterStateDesc canvas;
  canvas.cullMode = cpr::CULL_NONE;
  g.canvasRaster.create(canvas);
  cpr::SamplerDesc nearDesc;
  nearDesc.minifyFilter = nearDesc.magnifyFilter = cpr::FILTER_POINT;
  nearDesc.mipFilter = cpr::FILTER_POINT;
  nearDesc.wrap[0] = nearDesc.wrap[1] = nearDesc.wrap[2] = cpr::WRAP_CLAMP;
  g.nearSampler.create(nearDesc);
  // Only the minify and magnify filters change; clamping and the point mip filter carry over from
  // the near sampler.
  cpr::SamplerDesc linearDesc = nearDesc;
  linearDesc.minifyFilter = linearDesc.magnifyFilter = cpr::FILTER_LINEAR;
  g.linearSampler.create(linearDesc);
  g.overlayShader =
      getShaderResource("data/shader/paint/ui/brushoverlay.vert", "data/shader/paint/ui/brushoverlay.frag");
  g.made = true;
}

// The footprint texture at the stroke buffer's size (one channel, 16-bit).
bool ensureFootprint() {
  CursorGpu& g = cursorGpu();
  const cpr::Texture* flow = flowBuffer(0);
  if (!flow || !flow->valid()) return false;
  const uint16_t w = flow->getDesc().width, h = flow->getDesc().height;
  // Only the size is compared, so the texture is kept from frame to frame and made again when the
  // stroke buffer is resized.
  if (g.footprint.valid() && g.footprint.getDesc().width == w && g.footprint.getDesc().height == h &&
      g.footprintOutput.valid())
    return true;
  // The output was created from the texture, so it goes first.
  g.footprintOutput.destroy();
  g.footprint.destroy();
  cpr::TextureDesc desc = flow->getDesc();
  desc.format = cpr::R16;
  desc.renderTarget = 1;
  if (!g.footprint.create(desc, nullptr, 0)) return false;
  if (!g.footprintOutput.createFromTexture(&g.footprint, nullptr)) {
    // Other methods test only footprint.valid(), so a texture without its output must not stay
    // behind.
    g.footprint.destroy();
    return false;
  }
  // A new texture has no defined contents, so the next pass must clear all of it. Dropping the key
  // makes that pass run even if brush and pointer have not moved.
  g.drawnWhole = true;
  cursorState().footprintKey = 0;
  return true;
}

// Kept apart from the global stroke, so the cursor's dab never joins the dabs being painted.
Stroke& footprintStroke() {
  CursorGpu& g = cursorGpu();
  if (!g.footprintStroke) g.footprintStroke.reset(new Stroke());
  return *g.footprintStroke;
}

}  // namespace

CursorState& cursorState() {
  static CursorState s_cursor;
  return s_cursor;
}

// A sample without a sub-mesh means the pointer is off the surface: picked becomes null and
// drawBrushOverlay then draws nothing.
void setCursorSample(const PaintSample& p_sample) {
  CursorState& c = cursorState();
  c.sample = p_sample;
  c.picked = p_sample.subMesh;
  state().cursorOnSurface = p_sample.subMesh != nullptr;
}

// Evaluates the brush for one fixed pen sample with the jitter the global stroke holds now, so the
// footprint does not depend on how the pen is held.
PaintDab makeCursorDab() {
  const BrushSettings brush = getBrushSettings();
  const Stroke& stroke = globalStroke();
  const CursorState& c = cursorState();
  const BrushPenSample pen{1.0f, 1.0f, 0.0f};
  auto value = [&](int32_t p_param) { return brush.tip.param(p_param).effectiveValue(pen, stroke.jitter[p_param]); };
  PaintDab dab;
  dab.angle = value(BRUSH_ANGLE);
  dab.flow = value(BRUSH_FLOW);
  dab.hardness = value(BRUSH_HARDNESS);
  dab.squish = value(BRUSH_SQUISH);
  dab.warp = value(BRUSH_WARP);
  dab.opacity = value(BRUSH_OPACITY);
  const float maxOpacity = brush.tip.param(BRUSH_OPACITY).effectiveValue(pen, 1.0f);
  // Moves the opacity's variation into the flow and keeps their product. With flow 0.8, opacity
  // 0.3 and a maximum of 0.6, flow becomes 0.4 and opacity 0.6, and both products are 0.24. Near a
  // zero maximum the division is skipped and both values stay as evaluated.
  if (maxOpacity > 0.001f) {
    dab.flow = dab.flow * dab.opacity / maxOpacity;
    dab.opacity = maxOpacity;
  }
  dab.textureFrame = stroke.textureFrame;
  // The size unit follows the brush the next stroke will take.
  Stroke& global = globalStroke();
  // sizeUnit() takes no brush and works from the global stroke's, so that one is swapped for the
  // call and must be restored before returning.
  const BrushSettings kept = global.brush;
  global.brush = brush;
  // The size is a diameter: a size of 40 at a unit of 1 gives a radius of 20.
  dab.radius = value(BRUSH_SIZE) * sizeUnit() * 0.5f;
  global.brush = kept;
  dab.frame = c.sample.frame;
  dab.uv = c.sample.uv;
  dab.subMesh = c.sample.subMesh;
  dab.triangle = c.sample.triangle;
  dab.refNormal = c.sample.refNormal;
  // Modes 2 and 3 read the normal from the normal map and mode 4 takes the reversed third row of
  // the dab's frame; other modes keep the sample's own normal.
  if (brush.projection.refNormal == 2 || brush.projection.refNormal == 3) {
    dab.refNormal = sampleNormalMap(c.sample, brush.projection.refNormal, paintSurfaceContext().normalMap);
  } else if (brush.projection.refNormal == 4) {
    const Vector4 z = row(dab.frame, 2);
    const Vector4 n = normalized(z);
    dab.refNormal = {-n.x, -n.y, -n.z, -z.w};
  }
  return dab;
}

// Covers the brush hash and the sample's position and UV, nothing else. After a change to anything
// else the footprint depends on, forgetFootprintKey has to be called for it to be redrawn.
uint64_t footprintKey() {
  const uint64_t brushHash = getBrushSettings().hash();
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(brushHash >> (8 * i));
  uint64_t key = cursorFnv1(0xcbf29ce484222325ull, bytes, 8);
  const CursorState& c = cursorState();
  key = foldVector(key, c.sample.position);
  key = foldVector(key, c.sample.uv);
  // 0 is the forgotten key: a real key never equals it.
  return key ? key : 1;
}

void forgetFootprintKey() { cursorState().footprintKey = 0; }

// True only when a new footprint was drawn. False means either that nothing could be drawn or that
// the texture is already current, so callers look at the texture, not at this result.
bool renderCursorFootprint() {
  State& s = state();
  if (!s.resourcesAllocated || !hasTarget()) return false;
  makeCursorResources();
  // Has to come before the key is compared, since making a new texture resets the stored key.
  if (!ensureFootprint()) return false;
  BrushSettings brush = getBrushSettings();
  // Changes the local copy only; footprintKey fetches the brush settings anew, so this white tip
  // is not part of the key.
  if (usesFitToBrush() && !s.previewMode && !brush.tip.tipTexture)
    brush.tip.tipTexture = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  const uint64_t key = footprintKey();
  CursorState& c = cursorState();
  if (key == c.footprintKey) return false;
  CursorGpu& g = cursorGpu();
  const cpr::Output& global0 = globalStroke().outputs[0];
  // Width over height of the stroke buffer, 2 for 2048 x 1024, and 1 while there is no valid
  // buffer.
  const float aspect = global0.valid() && global0.getHeight() > 0 ? float(global0.getWidth()) / float(global0.getHeight()) : 1.0f;
  Stroke& stroke = footprintStroke();
  stroke.brush = brush;
  // The same seeds as the global stroke give the splots the same random choices, while anything
  // buildSplots changes on the stroke it is given stays on this one.
  stroke.startSeed = globalStroke().startSeed;
  stroke.seed = globalStroke().seed;
  stroke.newDabs.clear();
  stroke.committedDabs.clear();
  PaintDab dab = makeCursorDab();
  if (brush.projection.contiguousOnly) dab.subMesh = c.picked;
  stroke.newDabs.push_back(dab);
  // The splots convert the dab's radius with the size unit of the brush it was sized with,
  // not that of the last stroke (another alignment scales the unit).
  Stroke& global = globalStroke();
  const BrushSettings kept = global.brush;
  global.brush = brush;
  const std::vector<Splot> splots = buildSplots(stroke, true, aspect);
  global.brush = kept;

  // The footprint is not part of the stroke: what the stroke has drawn stays as it was.
  const bool boxed = s.strokeBoxed;
  // The composite takes these boxes as the texels it has to redraw, and the splot pass writes to
  // them; they are copied here and put back after the pass.
  float strokeBox[4], dirtyBox[4];
  std::copy(s.strokeBox, s.strokeBox + 4, strokeBox);
  std::copy(s.dirtyBox, s.dirtyBox + 4, dirtyBox);
  {
    cpr::RenderStateScope scope(true);
    cpr::Render::setOutput(&g.footprintOutput);
    const int32_t w = int32_t(g.footprint.getDesc().width), h = int32_t(g.footprint.getDesc().height);
    cpr::Render::setViewport({0, 0, w, h});
    cpr::Render::setScissor({0, 0, w, h});
    // Only what the last footprint drew is cleared: a whole clear of a layer-sized target on
    // every move of the pointer would cost more than the footprint itself.
    if (g.drawnWhole || !zeroOutputRect(g.footprintOutput, g.drawn)) {
      cpr::Render::setOutput(&g.footprintOutput);
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
      ++c.footprintWholeClears;
    }
    // Bound again because the partial clear runs a pass of its own.
    cpr::Render::setOutput(&g.footprintOutput);
    cpr::Render::setViewport({0, 0, w, h});
    cpr::Render::setScissor({0, 0, w, h});
    // The splot pass keeps the box it drew in as the stroke's: from an empty one it is the
    // footprint's. Stickers and preview draws lie anywhere.
    s.strokeBoxed = true;
    // An inverted box is the neutral start for a min/max union: joined with u from 0.25 to 0.5 it
    // gives exactly 0.25 to 0.5. If nothing is drawn the minimum stays above the maximum, and the
    // test after the pass leaves the drawn rectangle empty.
    s.strokeBox[0] = s.strokeBox[1] = 1e30f;
    s.strokeBox[2] = s.strokeBox[3] = -1e30f;
    s.overlayMode = true;
    const bool stickers = brush.projection.mode == PROJECTION_STICKER;
    if (stickers) drawStickers(splots, brush, 0, -1);
    else drawSplots(splots, brush, 0, -1, false);
    s.overlayMode = false;
    // strokeBoxed was set just before the pass, so finding it false here means the pass drew over
    // whole meshes and the box does not bound the result.
    g.drawnWhole = stickers || s.previewMode || !s.strokeBoxed;
    g.drawn = {};
    if (!g.drawnWhole && s.strokeBox[0] <= s.strokeBox[2] && s.strokeBox[1] <= s.strokeBox[3])
      g.drawn = scissorForUVBox(s.strokeBox, w, h);
    cpr::Render::setOutput(nullptr);
  }
  s.strokeBoxed = boxed;
  std::copy(strokeBox, strokeBox + 4, s.strokeBox);
  std::copy(dirtyBox, dirtyBox + 4, s.dirtyBox);
  // The dab points at a sub-mesh, so it is not kept beyond this call.
  stroke.newDabs.clear();
  // Stored only after drawing, so a call that returned early leaves the old key and the next one
  // tries again.
  c.footprintKey = key;
  ++c.footprintRenders;
  return true;
}

// Null until a footprint texture exists. The texture stays owned here, and later renders overwrite
// it in place.
const cpr::Texture* footprintTexture() {
  const CursorGpu& g = cursorGpu();
  return g.footprint.valid() ? &g.footprint : nullptr;
}

void drawBrushOverlay(bool p_in3D, const matrix& p_viewProjection, float p_pixelScale) {
  CursorGpu& g = cursorGpu();
  const CursorState& c = cursorState();
  if (!c.picked) return;
  // A cursor that came to rest before the painter's buffers existed has no footprint yet.
  if (!g.footprint.valid()) renderCursorFootprint();
  if (!g.footprint.valid()) return;
  makeCursorResources();
  cpr::Render::pushRasterState(p_in3D ? &g.overlayRaster : &g.canvasRaster);
  // Catches a brush or sample that changed since the last render; with an equal key it returns
  // without drawing.
  renderCursorFootprint();
  ShaderResource* shader = g.overlayShader.get();
  // Without a usable shader the drawing is skipped, but the raster state pushed above is still
  // popped at the end.
  if (shader && shader->waitForShader()) {
    const BrushSettings brush = getBrushSettings();
    cpr::Render::setShader(&shader->shader());
    cpr::Render::setSampler("sNearSampler", &g.nearSampler);
    cpr::Render::setSampler("sLinearSampler", &g.linearSampler);
    const float color[4] = {0.6f, 0.85f, 0.25f, 0.15f};
    cpr::Render::setVec4Array("uOverlayColor", color, 1);
    const int32_t size[2] = {int32_t(g.footprint.getDesc().width), int32_t(g.footprint.getDesc().height)};
    cpr::Render::setInt2Array("uTargetSize", size, 1);
    cpr::Render::setFloat("uPixelScale", p_pixelScale);
    cpr::Render::setTexture("uSplotTexture", &g.footprint);
    cpr::Render::setMatrix("uViewProjectionMatrix", p_viewProjection.m);
    cpr::Render::setInt("uPixelMode", brush.tip.pixelMode ? 1 : 0);
    cpr::Render::setFloat("uOutput3D", p_in3D ? 1.0f : 0.0f);
    const bool stencil = brush.stencil.enabled && bool(brush.stencil.texture);
    cpr::Render::setFloat("uBrightening", stencil ? 1.0f : 0.0f);
    const cpr::Rect& viewport = cpr::Render::getViewport();
    cpr::Render::setFloat("uViewAspect", viewport.height > 0 ? float(viewport.width) / float(viewport.height) : 1.0f);
    cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f);
    brush.stencil.bindShader(1.0f);
    cpr::Render::setTexture("tStencilTex", activePaintSurfaceTexture(0));
    for (SubMeshSceneObject* sub : paintSubMeshes()) {
      MeshSceneObject* object = paintParentMesh(sub);
      if (!object) continue;
      const matrix model = object->getWorldTransform();
      // The inverse transpose keeps normals perpendicular to the surface under uneven scaling: a
      // model stretched by 2 along x scales a normal's x by 0.5. The inversion works in place,
      // hence the copy.
      matrix inverse = model;
      invertAffineMatrix(inverse);
      const matrix normalMatrix = transposedMatrix(inverse);
      SmartReference<MeshBuffer> buffer = object->staging.getMeshBuffer(object->mesh, object->drawRecord.meshBuffer);
      if (!buffer) continue;
      cpr::Render::setMatrix("uNormalMatrix", normalMatrix.m);
      cpr::Render::setMatrix("uModelMatrix", model.m);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      buffer->bind();
      const SubMeshRange& range = sub->drawItem.currentRange;
      // The subtraction is unsigned, so a range that starts past the end must be caught first or
      // it would wrap to a huge count.
      const uint32_t available = buffer->numIndices() > range.indexStart ? buffer->numIndices() - range.indexStart : 0;
      // Cut to what the buffer holds and to whole triangles: a range of 100 indices from 950 in a
      // buffer of 1000 leaves 50, of which 48 are drawn.
      const uint32_t count = std::min(range.indexCount, available) / 3 * 3;
      if (count) cpr::Render::drawIndexedFrom(count, range.indexStart);
    }
    cpr::Render::setVertexLayout(nullptr);
    cpr::Render::setShader(nullptr);
  }
  cpr::Render::popRasterState();
}

// Turns the camera to the hovered point while keeping its distance from it. False, with the camera
// untouched, for a null camera, one with flag 0x10 set or a position that is not finite.
bool frameBrushWith(CameraSceneObject* p_camera) {
  if (!p_camera || (p_camera->flags & 0x10u)) return false;
  const Vector4 p = cursorState().sample.position;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  const matrix before = p_camera->getWorldTransform();
  const float e[3] = {before.m[12], before.m[13], before.m[14]};
  const float half[3] = {(p.x - e[0]) * 0.5f, (p.y - e[1]) * 0.5f, (p.z - e[2]) * 0.5f};
  // Doubling the half vector back gives the distance from eye to point. With the eye at (0, 0, 10)
  // and the point at the origin, half is (0, 0, -5), d is 10 and the box below runs from -5 to 5
  // in z.
  const float d = std::sqrt(4.0f * (half[0] * half[0] + half[1] * half[1] + half[2] * half[2]));
  const float box[6] = {std::min(p.x - half[0], p.x + half[0]), std::min(p.y - half[1], p.y + half[1]),
                        std::min(p.z - half[2], p.z + half[2]), std::max(p.x - half[0], p.x + half[0]),
                        std::max(p.y - half[1], p.y + half[1]), std::max(p.z - half[2], p.z + half[2])};
  // A camera sitting exactly on the point gives a box without extent, which is not framed.
  if (box[3] > box[0] || box[4] > box[1] || box[5] > box[2]) p_camera->frameBounds(box);
  // Back along the new line of sight to the old distance from the point.
  matrix w = p_camera->getWorldTransform();
  float away[3] = {w.m[12] - p.x, w.m[13] - p.y, w.m[14] - p.z};
  float length = std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
  // Written as a negation so that NaN is caught too. With no direction from the point to the eye,
  // the camera's own third axis is used, and a length of 1 avoids dividing by zero if that has
  // none either.
  if (!(length > 0.0f)) {
    away[0] = w.m[8], away[1] = w.m[9], away[2] = w.m[10];
    length = std::sqrt(away[0] * away[0] + away[1] * away[1] + away[2] * away[2]);
    if (!(length > 0.0f)) length = 1.0f;
  }
  // Framing may have picked another distance. If it left the eye of the example at (0, 0, 25),
  // away / 25 * 10 brings it back to (0, 0, 10).
  for (int k = 0; k < 3; ++k) w.m[12 + k] = (&p.x)[k] + away[k] / length * d;
  matrix local = w;
  // The matrix so far is in world space; under a parent it has to be taken through the parent's
  // inverse to become the local transform.
  if (SceneObject* parent = p_camera->getParent()) {
    matrix space = parent->getWorldTransform();
    if (invertMatrix(space)) local = applyThen(w, space);
  }
  p_camera->setLocalTransform(local);
  p_camera->propagateTransformChanged();
  // The orbit distance matches the distance to the point, so the point lies where the camera
  // orbits.
  p_camera->setOrbitDistance(std::max(d, 0.0f));
  setPendingActionNameIfNone("Frame Brush");
  return true;
}

// The camera comes from a callback that may be unset; without one nothing is framed and the result
// is false.
bool frameBrush() {
  const CursorState& c = cursorState();
  return frameBrushWith(c.activeCamera ? c.activeCamera() : nullptr);
}

// Call while the GPU device is still alive, as the holder itself is a static that lasts until the
// program ends. Clearing made lets the resources be built again on next use.
void releaseCursorResources() {
  CursorGpu& g = cursorGpu();
  g.footprintOutput.destroy();
  g.footprint.destroy();
  // The footprint's stroke holds the brush it last drew with, and so its tip and stencil
  // textures: they go with the device, not when the program's statics do.
  g.footprintStroke.reset();
  g.overlayShader.reset();
  g.overlayRaster.destroy();
  g.canvasRaster.destroy();
  g.nearSampler.destroy();
  g.linearSampler.destroy();
  g.made = false;
  forgetFootprintKey();
}

}  // namespace LayerPainter
}  // namespace orvo
