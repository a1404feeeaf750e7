/*
 * Supplies a 2D canvas with the current project's channel texture and draws the paint-selection
 * outline and brush cursor over it. One resolved channel decides the texture, its cache key and
 * the preview gamma, so a change of the project's channel mask or editing channel shows up without
 * a new call to setChannel. Drawing the surface runs the base pass first, then leaves the GUI
 * batch for the outline. The cursor is a separate entry point with its own saving and restoring of
 * render state. Both passes share blend and raster states that are created on first use, once
 * GUIDraw is initialised.
 */
#include "viewport/layerpaintersurface.h"

#include <algorithm>
#include <cmath>

#include "core/matrix.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/paintlayercontent.h"
#include "layers/projectchannels.h"
#include "layers/sparseimage.h"
#include "paint/layerpainter.h"
#include "paint/layerpaintercursor.h"
#include "scene/fourcc.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/vptool.h"
#include "viewport/viewportlink.h"

namespace orvo {

namespace {

// The order in which the first enabled channel is looked for when neither the chosen nor the
// edited channel can be shown.
constexpr int kPreviewOrder[24] = {2, 11, 5, 4, 3, 6, 1, 12, 7, 10, 8, 9, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};

// Feeds the value in byte by byte, lowest byte first, XOR before multiply. The result depends on
// order, so the same values mixed in another sequence give another key.
uint64_t fnvMix(uint64_t p_hash, uint64_t p_value) {
  for (int i = 0; i < 8; ++i) {
    p_hash ^= (p_value >> (8 * i)) & 0xffu;
    p_hash *= 0x100000001b3ull;
  }
  return p_hash;
}

// Without a project the overlay shows the selected meshes: every sub-mesh below a selected
// object that is not hidden itself or through an ancestor below that object.
std::vector<SubMeshSceneObject*> selectedSubMeshes() {
  std::vector<SubMeshSceneObject*> list;
  Scene* scene = viewportScene();
  if (!scene) return list;
  // Each selected object is searched separately and nothing removes duplicates, so a sub-mesh
  // found below two nested selected objects is listed twice.
  for (const SmartReference<SceneObject>& selected : scene->selection) {
    if (!selected) continue;
    std::vector<SmartReference<SceneObject>> found;
    scene->collectObjectsOfType(found, fourCC("SMHO"), selected.get());
    for (const SmartReference<SceneObject>& object : found) {
      bool hidden = false;
      // The walk stops before the selected object, so a hidden flag on that object itself does not
      // drop its sub-meshes.
      for (SceneObject* o = object.get(); o && o != selected.get(); o = o->getParent())
        if (o->flags & SOF_HIDDEN) hidden = true;
      if (!hidden) list.push_back(static_cast<SubMeshSceneObject*>(object.get()));
    }
  }
  return list;
}

}  // namespace

LayerPainterSurface::LayerPainterSurface() {
  LayerProject* project = currentProject();
  channel = project ? project->activeChannelForSelection() : -1;
  grayAlphaPreview = true;
  setQuad(GUIQuad::rect(0.0f, 0.0f, 250.0f, 250.0f));
  // The lambda looks the project up on each call and captures nothing, so the UV overlay follows a
  // project that is opened, switched or closed after construction.
  uvMeshProvider = []() {
    LayerProject* p = currentProject();
    if (!p) return selectedSubMeshes();
    std::vector<SubMeshSceneObject*> list;
    for (const SmartReference<SubMeshSceneObject>& subMesh : collectProjectSubMeshes(p))
      if (subMesh) list.push_back(subMesh.get());
    return list;
  };
}

LayerPainterSurface::~LayerPainterSurface() {
  channelTexture = nullptr;
  selectionOutlineShader = nullptr;
  cursorBlend.destroy();
  selectionBlend.destroy();
  overlayRaster.destroy();
}

// One function shared by all surfaces, empty until somebody assigns through the returned
// reference. Being a local static, it is constructed on first use and does not depend on the
// initialisation order of other globals.
std::function<float()>& LayerPainterSurface::maskOpacitySource() {
  static std::function<float()> source;
  return source;
}

bool LayerPainterSurface::ensurePainterGpuObjects() {
  if (painterGpuMade) return true;
  // Returning before the flag is set lets a later draw try again once the GUI renderer is up.
  if (!GUIDraw::isInitialized()) return false;
  painterGpuMade = true;
  cpr::BlendStateDesc cursor;
  cursor.blendEnable = 1;
  cursor.srcColor = cursor.srcAlpha = cpr::BLEND_SRC_ALPHA;
  cursor.dstColor = cursor.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  cursor.blendOpColor = cursor.blendOpAlpha = cpr::BLEND_OP_ADD;
  cursorBlend.create(cursor);
  cpr::BlendStateDesc selection;
  selection.blendEnable = 1;
  selection.srcColor = cpr::BLEND_SRC_ALPHA;
  selection.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  // Only the colour is blended; with one and zero as factors the outline's alpha replaces the
  // alpha in the target.
  selection.srcAlpha = cpr::BLEND_ONE;
  selection.dstAlpha = cpr::BLEND_ZERO;
  selection.blendOpColor = selection.blendOpAlpha = cpr::BLEND_OP_ADD;
  selectionBlend.create(selection);
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  // Without the scissor test the rectangle set in drawSelectionOutline would not cut the outline
  // to the control.
  raster.scissorTest = 1;
  overlayRaster.create(raster);
  selectionOutlineShader =
      getShaderResource("data/shader/paint/ui/selectionoutline.vert", "data/shader/paint/ui/selectionoutline.frag");
  return true;
}

// ---- channel

void LayerPainterSurface::setChannel(int p_channel) {
  if (p_channel >= -1 && p_channel < kNoChannel) channel = p_channel;
}

int LayerPainterSurface::displayedChannel() const {
  LayerProject* project = currentProject();
  if (!project) return channel;
  const uint32_t mask = project->channelMask;
  // The test for -1 must come first, because shifting by a negative count is undefined. Channel 0
  // is accepted even when its mask bit is clear.
  if (channel != -1 && (channel == 0 || (mask & (1u << channel)))) return channel;
  const int editing = project->activeChannelForEditing();
  if (editing != -1) return editing;
  // The table's order decides, not the bit order: with only bits 3 and 5 set, 5 is returned
  // because it stands before 3.
  for (int c : kPreviewOrder)
    if (mask & (1u << c)) return c;
  return kNoChannel;
}

void LayerPainterSurface::getUVRect(float r_rect[4]) const { CanvasInputSurface::getUVRect(r_rect); }

float LayerPainterSurface::getCanvasAspect() {
  LayerProject* project = currentProject();
  if (!project) return 1.0f;
  const int32_t w = project->mapOptions.projectWidth, h = project->mapOptions.projectHeight;
  if (w <= 0 || h <= 0) return 1.0f;
  return float(w) / float(h);
}

SmartReference<TextureResource> LayerPainterSurface::getCanvasTexture() {
  LayerProject* project = currentProject();
  if (!project) return SmartReference<TextureResource>();
  const int d = displayedChannel();
  // With no channel to show, the last cached texture is returned as it stands and the key is left
  // alone.
  if (d < 0 || d >= kNoChannel) return channelTexture;
  // The composite of the channel, or with the composite off the selected paint layer's own
  // content of it (the composite when the selection paints nothing there).
  SmartReference<TextureResource> source;
  if (!showComposite)
    if (PaintLayerContent* paint = asPaintEffect(currentProjectEffect())) source = paint->contentTexture(d);
  if (!source) source = project->getChannelTexture(uint32_t(d));
  // The key starts again from the basis on each call and chains everything that can change the
  // picture. A new input that affects the preview must be mixed in here too, or the cached texture
  // stays.
  uint64_t key = fnvMix(kKeyBasis, project->channelHash(d));
  key = fnvMix(key, uint64_t(d));
  key = fnvMix(key, showComposite ? 1u : 0u);
  // The buffer behind the channel is replaced when the project's GPU data comes back.
  key = fnvMix(key, uint64_t(reinterpret_cast<uintptr_t>(source.get())));
  if (key != channelTextureKey) {
    channelTexture = source;
    channelTextureKey = key;
  }
  return channelTexture;
}

bool LayerPainterSurface::useLinearPreviewGamma() {
  LayerProject* project = currentProject();
  if (!project) return false;
  const int d = displayedChannel();
  // The range check comes before formats[d] is indexed, since displayedChannel can return 24.
  // Colour channels never use the linear preview, whatever their buffer format.
  if (d < 0 || d >= kNoChannel || isColorChannel(d)) return false;
  const ChannelFormat format = channelBufferFormat(project->mapOptions.formats[d], 0);
  return !format.sRGB && !format.manualSRGB;
}

// Captions the chosen channel, not the displayed one, so -1 is passed on while the choice is
// automatic.
std::string LayerPainterSurface::getCanvasTitle() { return channelCaption(channel); }

// ---- framing

bool LayerPainterSurface::selectionFrame(const SparseImage& p_selection, uint32_t p_maskWidth, uint32_t p_maskHeight,
                                         float& r_panX, float& r_panY, float& r_zoom) {
  float box[4];
  p_selection.paddedBounds(box);
  const float w = box[2] - box[0], h = box[3] - box[1];
  // Written as a negated comparison so that a NaN extent is rejected along with empty and inverted
  // boxes.
  if (!(w > 0.0f) || !(h > 0.0f) || p_maskWidth == 0 || p_maskHeight == 0) return false;
  // Pan is the box centre as a fraction of the mask, measured from the middle; zoom fits the
  // larger relative side. On a 1000 by 1000 mask, a box from (200, 100) to (400, 200) gives pan
  // (-0.2, -0.35) and zoom 1 / max(0.1, 0.2) = 5.
  r_panX = (box[0] + box[2]) / 2.0f / float(p_maskWidth) - 0.5f;
  r_panY = (box[1] + box[3]) / 2.0f / float(p_maskHeight) - 0.5f;
  r_zoom = 1.0f / std::max(h / float(p_maskHeight), w / float(p_maskWidth));
  return std::isfinite(r_panX) && std::isfinite(r_panY) && std::isfinite(r_zoom);
}

void LayerPainterSurface::frameView() {
  LayerProject* project = currentProject();
  if (!project || !project->selectionTexture) {
    resetView();
    return;
  }
  // The stored form of the selection follows the texture; a stale one is captured again here.
  if (project->selectionImageStale && project->selectionTexture->texture().valid()) {
    // A recapture keeps the tile size the selection already had; 128 applies only when it is zero.
    const uint32_t chunk = project->selectionImage.chunkSize ? project->selectionImage.chunkSize : 128u;
    project->selectionImage = SparseImage(&project->selectionTexture->texture(), int32_t(chunk));
    project->selectionImageStale = false;
  }
  float panX = 0.0f, panY = 0.0f, zoom = 1.0f;
  const cpr::TextureDesc& desc = project->selectionTexture->desc();
  if (!selectionFrame(project->selectionImage, desc.width, desc.height, panX, panY, zoom)) {
    resetView();
    return;
  }
  setPan(panX, panY);
  setZoom(zoom);
}

// ---- drawing

void LayerPainterSurface::selectionScissor(float p_rootX, float p_rootY, float p_width, float p_height, float p_scale,
                                           int32_t p_outputWidth, int32_t p_outputHeight, int32_t r_rect[4]) {
  // Casting a float outside the int32 range is undefined, so values are limited to a billion
  // either way first. That limit also keeps the sums w + x and h + y below from overflowing.
  const auto trunc = [](float p_value) {
    if (!std::isfinite(p_value)) return int32_t(0);
    return int32_t(std::max(-1.0e9f, std::min(1.0e9f, p_value)));
  };
  int32_t x = trunc(p_rootX * p_scale), y = trunc(p_rootY * p_scale);
  int32_t w = std::max(0, trunc(p_width * p_scale)), h = std::max(0, trunc(p_height * p_scale));
  // Moving the left edge to zero must also shorten the width, or the right edge would shift. With
  // x = -30 and w = 100 the result is x = 0 and w = 70, so the right edge stays at 70.
  if (x < 0) {
    w = std::max(0, w + x);
    x = 0;
  }
  if (y < 0) {
    h = std::max(0, h + y);
    y = 0;
  }
  // Past the output's right and top edges as well: the scissor never leaves the target.
  const int32_t ow = std::max(0, p_outputWidth), oh = std::max(0, p_outputHeight);
  // The origin is limited before the size, so ow - x and oh - y cannot be negative. A control
  // wholly past the output ends with zero size.
  x = std::min(x, ow);
  y = std::min(y, oh);
  w = std::min(w, ow - x);
  h = std::min(h, oh - y);
  r_rect[0] = x;
  r_rect[1] = y;
  r_rect[2] = w;
  r_rect[3] = h;
}

void LayerPainterSurface::drawSelf() {
  CanvasInputSurface::drawSelf();
  LayerProject* project = currentProject();
  if (project && quad.width() > 0.0f && quad.height() > 0.0f && ensurePainterGpuObjects()) {
    // As for the overlay: the outline keeps to the GUI's clip, which comes back afterwards.
    drawClip = cpr::Render::getScissor();
    drawClipSet = true;
    // The outline sets shader, blend and scissor directly through cpr::Render, so the GUI batch is
    // ended before it and begun again after it.
    GUIDraw::end();
    drawSelectionOutline(*project);
    GUIDraw::begin(true);
    cpr::Render::setScissor(drawClip);
    drawClipSet = false;
  }
}

void LayerPainterSurface::drawSelectionOutline(LayerProject& r_project) {
  // Both early exits come before any render state is touched, so nothing needs undoing when the
  // texture or shader is not ready.
  if (!r_project.selectionTexture || !r_project.selectionTexture->texture().valid()) return;
  if (!selectionOutlineShader || !selectionOutlineShader->waitForShader()) return;
  const float s = GUIDraw::getScale();
  float rx = quad.left(), ry = quad.bottom();
  toRoot(parent, rx, ry);
  const cpr::Rect output = cpr::Render::getOutputRect();
  selectionScissor(rx, ry, quad.width(), quad.height(), s, output.width, output.height, scissor);
  // Within the clip of the controls around it too (a scroll box showing part of the surface).
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  clipToRect(scissor, savedScissor);
  if (drawClipSet) clipToRect(scissor, drawClip);
  scissorSet = true;
  cpr::Render::setScissor({scissor[0], scissor[1], scissor[2], scissor[3]});
  cpr::Render::pushBlendState(&selectionBlend);
  cpr::Render::pushRasterState(&overlayRaster);
  const GUIQuad q = getCanvasQuad();
  cpr::Render::setShader(&selectionOutlineShader->shader());
  cpr::Render::setTexture("tSelection", &r_project.selectionTexture->texture());
  const float shift[2] = {0.0f, 0.0f};
  cpr::Render::setVec2Array("uUVShift", shift, 1);
  cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? -1.0f : 1.0f);
  // Row by row with the translation in the last row: the unit quad's corners onto the canvas
  // quad in the viewport's clip space.
  const cpr::Rect viewport = cpr::Render::getViewport();
  const float vw = float(std::max(1, viewport.width)), vh = float(std::max(1, viewport.height));
  const float x0 = rx + q.left(), y0 = ry + q.bottom(), W = q.width(), H = q.height();
  // Scale and offset send corner -1 to the canvas quad's left or bottom edge and +1 to the
  // opposite one. With s = 1, vw = 800, x0 = 200 and W = 400, the scale is 0.5 and the offset 0,
  // so the edges land at -0.5 and 0.5, which are pixels 200 and 600.
  const float transform[16] = {s * W / vw, 0.0f, 0.0f, 0.0f, 0.0f, s * H / vh, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                               2.0f * s * x0 / vw - 1.0f + s * W / vw, 2.0f * s * y0 / vh - 1.0f + s * H / vh, 0.5f,
                               1.0f};
  cpr::Render::setMatrix("uTransform", transform);
  const double now = guiCurrentTime();
  // The whole seconds are removed while the value is still a double, so a long-running clock does
  // not lose precision in the float. The time passed on wraps each second: 12.75 becomes 0.75.
  outlineTime = float(now - std::floor(now));
  cpr::Render::setFloat("uTime", outlineTime);
  cpr::Render::setFloat("uLowThreshold", 0.0f);
  const std::function<float()>& opacity = maskOpacitySource();
  cpr::Render::setFloat("uMaskAlpha", opacity ? std::min(1.0f, std::max(0.0f, opacity())) : 0.5f);
  const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  ++outlineCount;
  cpr::Render::setVertexLayout(layout);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::setScissor(savedScissor);
}

void LayerPainterSurface::drawBrushCursor() {
  if (!ensurePainterGpuObjects()) return;
  // STAND-IN: the canvas cursor is the layer painter's brush overlay over the paint meshes'
  // texture coordinates (its footprint texture), until the painter draws a cursor of its own.
  Scene* scene = viewportScene();
  SmartReference<VPTool> tool = scene ? scene->toolSlot.currentTool() : SmartReference<VPTool>();
  const uint32_t code = tool ? tool->getTypeCode() : 0;
  if (code != fourCC("LPNT") && code != fourCC("LPER")) return;
  if (!LayerPainter::hasTarget() || LayerPainter::targetHidden()) return;
  // Everything from here to the scissor is saved because the painter's overlay draws with its own
  // state in the middle of the canvas view's drawing.
  cpr::Output* output = cpr::Render::getOutput();
  const int64_t layer = cpr::Render::getOutputLayer();
  const uint32_t matrixMode = cpr::Mat::getMode();
  cpr::Shader* shader = cpr::Render::getShader();
  const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
  const cpr::Rect savedViewport = cpr::Render::getViewport();
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  const float s = GUIDraw::getScale();
  float rx = quad.left(), ry = quad.bottom();
  toRoot(parent, rx, ry);
  const cpr::Rect area = {int32_t(rx * s), int32_t(ry * s), int32_t(quad.width() * s), int32_t(quad.height() * s)};
  // The viewport covers just this surface, so the clip space of getCanvasToClipMatrix spans the
  // control and not the whole output.
  cpr::Render::setViewport(area);
  cpr::Render::pushBlendState(&cursorBlend);
  cpr::Render::pushRasterState(&overlayRaster);
  matrix m;
  getCanvasToClipMatrix(m.m);
  // The last argument is device pixels per GUI unit, taken from the truncated viewport width: 101
  // units at scale 1.5 give 151 pixels and about 1.495. A zero width falls back to 1 instead of
  // dividing by zero.
  LayerPainter::drawBrushOverlay(false, m, quad.width() > 0.0f ? float(area.width) / quad.width() : 1.0f);
  ++cursorCount;
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  // The output is bound again before the viewport and scissor are set, so the saved rectangles
  // have the last word over anything the binding does to them.
  cpr::Render::setOutput(output, layer);
  cpr::Mat::setMode(matrixMode);
  cpr::Render::setShader(shader);
  cpr::Render::setVertexLayout(layout);
  cpr::Render::setViewport(savedViewport);
  cpr::Render::setScissor(savedScissor);
}

}  // namespace orvo
