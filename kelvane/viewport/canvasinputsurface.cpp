/*
 * Shows a texture as a canvas that can be panned and zoomed inside a GUI control, converts pointer
 * positions to canvas fractions, and lays a UV wireframe over it. The view state (zoom and pan)
 * and the control's size give one canvas rectangle, and drawing, conversions, pan limits and the
 * overlay all work from it. Input handlers store the pointer state first, then change the view
 * through the clamping setters and report it through onViewChanged. Drawing makes the GPU objects
 * on first use, draws checkers, then canvas, then wire, and keeps the wire in a cached texture
 * while the view holds still.
 */
#include "viewport/canvasinputsurface.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/cursor.h"
#include "cpr/mat.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "gui/guidraw.h"
#include "mesh/meshbuffer.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// Reads the keys held at this moment, so the mouse handlers and processKeyboard derive their
// modifiers the same way.
uint16_t canvasHeldModifiers(const Input& p_input) {
  uint16_t mask = 0;
  if (p_input.key(Input::KEY_SHIFT).down) mask |= MODIFIER_SHIFT;
  if (p_input.key(Input::KEY_CTRL).down) mask |= MODIFIER_CTRL;
  if (p_input.key(Input::KEY_ALT).down) mask |= MODIFIER_ALT;
  if (p_input.key(Input::KEY_CMD).down) mask |= MODIFIER_CMD;
  return mask;
}

// Zero for zero input (and for NaN), which makes the zoom factors below pow(1, 0) = 1 and leaves
// the zoom alone.
float canvasSign(float p_value) { return p_value > 0.0f ? 1.0f : (p_value < 0.0f ? -1.0f : 0.0f); }

constexpr int kHandCursor = 12;

}  // namespace

CanvasInputSurface::CanvasInputSurface() = default;

// A hand cursor still shown is popped here, so the push made in processKeyboard keeps its matching
// pop. The cache's output goes before the texture it was created from.
CanvasInputSurface::~CanvasInputSurface() {
  if (handCursorShown) popCursor();
  textureProvider = nullptr;
  uvMeshProvider = nullptr;
  onViewChanged = nullptr;
  texture = nullptr;
  checkerTexture = nullptr;
  uvOverlayShader = nullptr;
  canvasShader = nullptr;
  canvasGammaShader = nullptr;
  uvOverlayBlend.destroy();
  uvOverlayRaster.destroy();
  canvasSampler.destroy();
  wireCompositeShader = nullptr;
  wireBuffers.clear();
  wireCacheOutput.destroy();
  wireCache.destroy();
  wireCacheBlend.destroy();
  wireCompositeBlend.destroy();
}

// Runs its body once. While GUIDraw is not initialised it returns false without setting gpuMade,
// so the next draw tries again; afterwards it returns true at once. Shaders are only requested
// here, and the drawing code waits for them before use.
bool CanvasInputSurface::ensureGpuObjects() {
  if (gpuMade) return true;
  if (!GUIDraw::isInitialized()) return false;
  gpuMade = true;
  checkerTexture = getTextureResource("data/gui/control/checkers_bg.png", cpr::TextureDesc(), 0, true);
  uvOverlayShader = getShaderResource("data/shader/editor/uvoverlay.vert", "data/shader/editor/uvoverlay.frag");
  canvasShader = getShaderResource("data/shader/ui/canvas.vert", "data/shader/ui/canvas.frag");
  ShaderDefines gammaDefines;
  gammaDefines.addDefine({"GAMMA_ADJUSTMENT", "1", ""});
  canvasGammaShader = getShaderResource("data/shader/ui/canvas.vert", "data/shader/ui/canvas.frag", gammaDefines);
  cpr::BlendStateDesc blend;
  blend.blendEnable = 1;
  blend.srcColor = cpr::BLEND_SRC_ALPHA;
  blend.dstColor = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  // Colour is mixed by source alpha, while the target's alpha is replaced by the source's.
  blend.srcAlpha = cpr::BLEND_ONE;
  blend.dstAlpha = cpr::BLEND_ZERO;
  blend.blendOpColor = blend.blendOpAlpha = cpr::BLEND_OP_ADD;
  uvOverlayBlend.create(blend);
  // Lines into the cleared cache: premultiplied colour and coverage, so that compositing the
  // cache gives what drawing the lines over the target one by one gives.
  blend.srcAlpha = cpr::BLEND_ONE;
  // Alpha accumulates as coverage: two crossing lines of alpha 0.5 leave 0.5 + 0.5 x 0.5 = 0.75.
  blend.dstAlpha = cpr::BLEND_ONE_MINUS_SRC_ALPHA;
  wireCacheBlend.create(blend);
  // The cache already holds colour times alpha, so compositing takes it with factor one;
  // multiplying by alpha again would darken the lines.
  blend.srcColor = cpr::BLEND_ONE;
  wireCompositeBlend.create(blend);
  wireCompositeShader = getShaderResource("data/shader/editor/uvoverlaycache.vert", "data/shader/editor/uvoverlaycache.frag");
  cpr::RasterStateDesc raster;
  raster.cullMode = cpr::CULL_NONE;
  raster.scissorTest = 1;
  uvOverlayRaster.create(raster);
  cpr::SamplerDesc sampler;
  sampler.minifyFilter = cpr::FILTER_LINEAR;
  sampler.mipFilter = cpr::FILTER_LINEAR;
  sampler.magnifyFilter = cpr::FILTER_POINT;
  sampler.wrap[0] = sampler.wrap[1] = cpr::WRAP_CLAMP;
  // A bias given to setMipBias before the GPU objects existed takes effect here.
  sampler.lodBias = samplerBias;
  canvasSampler.create(sampler);
  return true;
}

// Intersects an x, y, width, height rectangle with p_clip in place: {0, 0, 100, 50} cut by {80,
// 10, 40, 100} becomes {80, 10, 20, 40}. Rectangles that do not meet give width or height 0, not a
// negative size, and callers test for that.
void clipToRect(int32_t r_rect[4], const cpr::Rect& p_clip) {
  const int32_t x0 = std::max(r_rect[0], p_clip.x), y0 = std::max(r_rect[1], p_clip.y);
  const int32_t x1 = std::min(r_rect[0] + r_rect[2], p_clip.x + p_clip.width);
  const int32_t y1 = std::min(r_rect[1] + r_rect[3], p_clip.y + p_clip.height);
  r_rect[0] = x0;
  r_rect[1] = y0;
  r_rect[2] = std::max(0, x1 - x0);
  r_rect[3] = std::max(0, y1 - y0);
}

// ---- view state

GUIQuad CanvasInputSurface::canvasQuadFor(float p_aspect, const float p_uvRect[4]) const {
  // The result is in control-local units, origin at the bottom-left corner. Pan is a fraction of
  // the zoomed canvas: the canvas point at 0.5 + pan lies at the control's centre. With w 400, a
  // fitted width of 200, zoom 2 and panX 0.25, cw is 400 and left is 200 - 400 x 0.75 = -100, so u
  // 0.75 lands at 200.
  const float w = quad.width(), h = quad.height();
  const float du = p_uvRect[2] - p_uvRect[0], dv = p_uvRect[3] - p_uvRect[1];
  // Corrects the aspect for a partial UV rectangle: an aspect of 2 showing u 0 to 0.5 and v 0 to 1
  // becomes 1. A zero dv keeps the aspect as given, and a result that is not finite and positive
  // falls back to 1.
  const float a = dv != 0.0f ? p_aspect * du / dv : p_aspect;
  GUIQuad fitted = GUIQuad::rect(0.0f, 0.0f, std::isfinite(a) && a > 0.0f ? a : 1.0f, 1.0f);
  fitted.setUV(p_uvRect[0], p_uvRect[1], p_uvRect[2], p_uvRect[3]);
  fitted.fitAspect(GUIQuad::rect(0.0f, 0.0f, w, h));
  // A control without area gets a canvas of size 0, which is why the conversions test the canvas
  // size before dividing.
  const float fw = w > 0.0f && h > 0.0f ? fitted.width() : 0.0f, fh = w > 0.0f && h > 0.0f ? fitted.height() : 0.0f;
  const float cw = fw * view.zoom, ch = fh * view.zoom;
  const float left = w / 2.0f - cw * (0.5f + view.panX), bottom = h / 2.0f - ch * (0.5f + view.panY);
  GUIQuad q = fitted;
  q.setPositions(left, bottom, left + cw, bottom + ch);
  return q;
}

GUIQuad CanvasInputSurface::getCanvasQuad() {
  float uv[4];
  getUVRect(uv);
  return canvasQuadFor(getCanvasAspect(), uv);
}

void CanvasInputSurface::getUVRect(float r_rect[4]) const {
  r_rect[0] = r_rect[1] = 0.0f;
  r_rect[2] = r_rect[3] = 1.0f;
}

// Width over height; a missing texture or one with a zero dimension counts as square, which also
// keeps the division defined.
float CanvasInputSurface::getCanvasAspect() {
  SmartReference<TextureResource> t = getCanvasTexture();
  if (!t) return 1.0f;
  const cpr::TextureDesc& desc = t->desc();
  if (desc.width == 0 || desc.height == 0) return 1.0f;
  return float(desc.width) / float(desc.height);
}

// A provider takes precedence over the texture given to setTexture, and is asked again on each
// call.
SmartReference<TextureResource> CanvasInputSurface::getCanvasTexture() {
  if (!textureProvider.empty()) return textureProvider.invokeWithSender(this);
  return texture;
}

// At the largest pan the canvas's right edge stands kPanMargin inside the control's left edge, and
// the other sides mirror this. With w 400, cw 200 and a margin of 12, maxX is (200 + 100 - 12) /
// 200 = 1.44; left is then 200 - 200 x 1.94 = -188 and the right edge is 12.
CanvasInputSurface::CanvasPanLimits CanvasInputSurface::getPanLimits() {
  const GUIQuad q = getCanvasQuad();
  const float w = quad.width(), h = quad.height(), cw = q.width(), ch = q.height();
  CanvasPanLimits limits;
  limits.maxX = cw > 0.0f ? (w / 2.0f + cw / 2.0f - kPanMargin) / cw : 0.0f;
  limits.maxY = ch > 0.0f ? (h / 2.0f + ch / 2.0f - kPanMargin) / ch : 0.0f;
  // A canvas smaller than the margin cannot keep 12 units inside: it stays centred.
  limits.maxX = std::max(limits.maxX, 0.0f);
  limits.maxY = std::max(limits.maxY, 0.0f);
  limits.minX = -limits.maxX;
  limits.minY = -limits.maxY;
  return limits;
}

// Clamps to kMinZoom..kMaxZoom, ignores a non-finite value and returns the zoom in force. The pan
// is not touched here although its limits depend on the zoom, so callers follow up with panBy(0,
// 0).
float CanvasInputSurface::setZoom(float p_zoom) {
  if (std::isfinite(p_zoom)) view.zoom = std::min(std::max(p_zoom, kMinZoom), kMaxZoom);
  return view.zoom;
}

// The limits are those of the current zoom, so a caller changing both sets the zoom first. If
// either value is not finite, neither axis changes.
void CanvasInputSurface::setPan(float p_x, float p_y) {
  if (!std::isfinite(p_x) || !std::isfinite(p_y)) return;
  const CanvasPanLimits limits = getPanLimits();
  view.panX = std::min(std::max(p_x, limits.minX), limits.maxX);
  view.panY = std::min(std::max(p_y, limits.minY), limits.maxY);
}

void CanvasInputSurface::panBy(float p_du, float p_dv) { setPan(view.panX + p_du, view.panY + p_dv); }

void CanvasInputSurface::setZoomAndClamp(float p_zoom) {
  setZoom(p_zoom);
  // A zero pan re-applies the limits, which tighten as the canvas grows: for a 400 wide control
  // and a margin of 12, maxX drops from 1.44 at canvas width 200 to 0.97 at 400.
  panBy(0.0f, 0.0f);
}

// Zooms while keeping the canvas point (p_u, p_v) where it is on screen, as long as the pan limits
// allow. A point's offset from the control's centre is cw x (u - 0.5 - pan), so the pan must take
// up the share 1 - before / after of that distance. Going from zoom 1 to 2 at u 1 with pan 0 gives
// pan 0.25, and the offset stays 0.5 of the old width.
void CanvasInputSurface::zoomAt(float p_u, float p_v, float p_zoom) {
  if (!std::isfinite(p_u) || !std::isfinite(p_v) || !std::isfinite(p_zoom)) return;
  const float before = view.zoom;
  setZoom(p_zoom);
  // Uses the clamped zoom, not p_zoom: at a zoom limit k is 0 and the pan does not drift.
  const float k = 1.0f - before / view.zoom;
  view.panX += (p_u - 0.5f - view.panX) * k;
  view.panY += (p_v - 0.5f - view.panY) * k;
  panBy(0.0f, 0.0f);
}

// Like the setters above, this does not fire onViewChanged; the drag and wheel paths do that
// themselves.
void CanvasInputSurface::resetView() {
  view.zoom = 1.0f;
  view.panX = view.panY = 0.0f;
}

// ---- conversions

CanvasInputSurface::CanvasInputParams CanvasInputSurface::getCanvasInputParamsAt(float p_x, float p_y) {
  // Button, pens, wheel, modifiers and the deltas come from the last stored event, so a handler
  // has to store its values before it calls this.
  CanvasInputParams p;
  p.button = button;
  p.currentPen = currentPen;
  p.previousPen = previousPen;
  p.wheel = wheel;
  p.modifiers = modifiers;
  float lx = p_x, ly = p_y;
  toParentLocal(lx, ly);
  // From the parent's space to the control's own, in which getCanvasQuad answers.
  lx -= quad.left();
  ly -= quad.bottom();
  const GUIQuad q = getCanvasQuad();
  const float cw = q.width(), ch = q.height();
  // Fractions of the canvas, below 0 or above 1 when the point lies off it. The deltas are only
  // scaled, since a movement has no origin to subtract.
  p.x = cw != 0.0f ? (lx - q.left()) / cw : 0.0f;
  p.y = ch != 0.0f ? (ly - q.bottom()) / ch : 0.0f;
  p.dx = cw != 0.0f ? dx / cw : 0.0f;
  p.dy = ch != 0.0f ? dy / ch : 0.0f;
  return p;
}

CanvasInputSurface::CanvasInputParams CanvasInputSurface::getCanvasInputParams() { return getCanvasInputParamsAt(x, y); }

// Takes control-local units, whereas getCanvasInputParamsAt first converts its point. A canvas
// with no width or height answers 0 on that axis.
void CanvasInputSurface::controlToCanvas(float p_x, float p_y, float r_uv[4]) {
  const GUIQuad q = getCanvasQuad();
  r_uv[0] = q.width() != 0.0f ? (p_x - q.left()) / q.width() : 0.0f;
  r_uv[1] = q.height() != 0.0f ? (p_y - q.bottom()) / q.height() : 0.0f;
  r_uv[2] = 0.0f;
  r_uv[3] = 1.0f;
}

// The inverse of controlToCanvas: with left -100 and width 400, u 0.75 gives x 200.
void CanvasInputSurface::canvasToControl(float p_u, float p_v, float r_xy[4]) {
  const GUIQuad q = getCanvasQuad();
  r_xy[0] = q.left() + p_u * q.width();
  r_xy[1] = q.bottom() + p_v * q.height();
  r_xy[2] = r_xy[3] = 0.0f;
}

bool CanvasInputSurface::getPixelRect(int32_t& r_x, int32_t& r_y, int32_t& r_width, int32_t& r_height) const {
  float rx = quad.left(), ry = quad.bottom();
  toRoot(parent, rx, ry);
  // Only the bottom-left corner is tested; on false the outputs are left unwritten. Positions and
  // sizes are truncated to whole numbers.
  if (rx < 0.0f || ry < 0.0f) return false;
  r_x = int32_t(rx);
  r_y = int32_t(ry);
  r_width = int32_t(quad.width());
  r_height = int32_t(quad.height());
  return true;
}

// The const_cast is needed because getCanvasQuad is not const: finding the aspect may invoke the
// texture provider.
void CanvasInputSurface::getCanvasToClipMatrix(float r_m[16]) const {
  // M = S(1/w, 1/h, 1) · T(2·left − w + W, 2·bottom − h + H, 0) · S(2W, 2H, 1) · T(−0.5, −0.5, 0),
  // which maps (u, v) to (2·(left + W·u)/w − 1, 2·(bottom + H·v)/h − 1).
  CanvasInputSurface* self = const_cast<CanvasInputSurface*>(this);
  const GUIQuad q = self->getCanvasQuad();
  const float w = quad.width() > 0.0f ? quad.width() : 1.0f, h = quad.height() > 0.0f ? quad.height() : 1.0f;
  const float W = q.width(), H = q.height();
  for (int i = 0; i < 16; ++i) r_m[i] = 0.0f;
  // Translation sits in elements 12 and 13. For w 400, left 100 and W 200 the scale is 1 and the
  // translation -0.5, so u 0 to 1 covers -0.5 to 0.5 in clip space.
  r_m[0] = 2.0f * W / w;
  r_m[5] = 2.0f * H / h;
  r_m[10] = 1.0f;
  r_m[15] = 1.0f;
  r_m[12] = 2.0f * q.left() / w - 1.0f;
  r_m[13] = 2.0f * q.bottom() / h - 1.0f;
}

// ---- input

void CanvasInputSurface::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  const uint16_t held = canvasHeldModifiers(p_input);
  const bool alt = (held & MODIFIER_ALT) != 0;
  // Alt with the middle button pans, Alt with the right button zooms, and while the hand cursor is
  // shown any button pans. These presses are kept from the base class.
  if ((p_button == MIDDLE && alt) || handCursorShown || (p_button == RIGHT && alt)) {
    modifiers = held;
    x = p_x;
    y = p_y;
    // Clears the motion of an earlier drag, so parameters read now report no movement.
    dx = dy = 0.0f;
    currentPen = previousPen = p_input.pen.sample;
    button = p_button;
    // The hand cursor is tested before the zoom gesture, so Alt+Shift with the right button pans.
    if ((p_button == MIDDLE && alt) || handCursorShown) panning = true;
    else zooming = true;
    return;
  }
  InputSurface::onMouseDown(p_button, p_x, p_y, p_input);
}

void CanvasInputSurface::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  // The flags decide, not the button or the modifiers: releasing Alt in mid-gesture does not hand
  // the mouse-up to the base class. With both flags set, one release ends the pan and the next the
  // zoom.
  if (panning || zooming) {
    modifiers = canvasHeldModifiers(p_input);
    x = p_x;
    y = p_y;
    dx = dy = 0.0f;
    button = p_button;
    if (panning) panning = false;
    else zooming = false;
    return;
  }
  InputSurface::onMouseUp(p_button, p_x, p_y, p_input);
}

void CanvasInputSurface::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy,
                                     const Input& p_input) {
  if (!panning && !zooming) {
    InputSurface::onMouseDrag(p_button, p_x, p_y, p_dx, p_dy, p_input);
    return;
  }
  button = p_button;
  x = p_x;
  y = p_y;
  dx = p_dx;
  dy = p_dy;
  previousPen = p_input.previousPen.sample;
  currentPen = p_input.pen.sample;
  if (panning) {
    const CanvasInputParams p = getCanvasInputParams();
    // Negated because a larger pan moves the canvas left and down. The delta is a fraction of the
    // zoomed canvas, so the canvas follows the pointer one to one at any zoom.
    panBy(-p.dx, -p.dy);
  } else {
    // GUI y grows upwards: up zooms in by 1.005 per unit, down out by 0.995 per unit.
    setZoom(view.zoom * std::pow(1.0f + 0.005f * canvasSign(p_dy), std::fabs(p_dy)));
    // The pan value is kept, so this zooms about the control's centre, unlike the wheel, until the
    // limits step in. Ten units up multiply the zoom by 1.005^10, about 1.051.
    panBy(0.0f, 0.0f);
  }
  // Fires for each drag step, also when the limits left the view as it was.
  fireViewChanged();
}

// The event brings no position: the zoom centres on the x and y stored by an earlier handler or by
// wheelZoomAt. A delta of 10 zooms by 1.01^10, about 1.105, and -10 by 0.99^10, about 0.904.
bool CanvasInputSurface::onMouseWheel(float p_delta, const Input&) {
  wheel = p_delta;
  const CanvasInputParams p = getCanvasInputParams();
  zoomAt(p.x, p.y, view.zoom * std::pow(1.0f + 0.01f * canvasSign(p_delta), std::fabs(p_delta)));
  fireViewChanged();
  return true;
}

// The wheel zoom for callers that know the pointer position; it stays stored and serves a later
// onMouseWheel too.
void CanvasInputSurface::wheelZoomAt(float p_wheel, float p_x, float p_y) {
  x = p_x;
  y = p_y;
  wheel = p_wheel;
  const CanvasInputParams p = getCanvasInputParams();
  zoomAt(p.x, p.y, view.zoom * std::pow(1.0f + 0.01f * canvasSign(p_wheel), std::fabs(p_wheel)));
  fireViewChanged();
}

// Alt+Shift shows the hand cursor, which also arms panning in onMouseDown. handCursorShown makes
// the push and the pop happen once per change, not once per call.
void CanvasInputSurface::processKeyboard(const Input& p_input) {
  modifiers = canvasHeldModifiers(p_input);
  const bool both = (modifiers & MODIFIER_ALT) && (modifiers & MODIFIER_SHIFT);
  if (both && !handCursorShown) {
    pushCursor(kHandCursor);
    handCursorShown = true;
  } else if (!both && handCursorShown) {
    popCursor();
    handCursorShown = false;
  }
}

void CanvasInputSurface::fireViewChanged() {
  if (!onViewChanged.empty()) onViewChanged.invokeWithSender(this, this);
}

// ---- settings

void CanvasInputSurface::setMipBias(float p_bias) {
  // NaN compares unequal to everything, so it needs the separate finite test.
  if (p_bias == samplerBias || !std::isfinite(p_bias)) return;
  samplerBias = p_bias;
  if (!gpuMade) return;
  // These settings repeat those of ensureGpuObjects and must stay equal to them, or the first
  // change of bias would change the filtering as well.
  cpr::SamplerDesc sampler;
  sampler.minifyFilter = cpr::FILTER_LINEAR;
  sampler.mipFilter = cpr::FILTER_LINEAR;
  sampler.magnifyFilter = cpr::FILTER_POINT;
  sampler.wrap[0] = sampler.wrap[1] = cpr::WRAP_CLAMP;
  sampler.lodBias = samplerBias;
  canvasSampler.destroy();
  canvasSampler.create(sampler);
}

void CanvasInputSurface::setTexture(SmartReference<TextureResource> p_texture) {
  if (texture.get() != p_texture.get()) texture = p_texture;
}

void CanvasInputSurface::setCanvasColor(float p_r, float p_g, float p_b, float p_a) {
  canvasColor[0] = p_r;
  canvasColor[1] = p_g;
  canvasColor[2] = p_b;
  canvasColor[3] = p_a;
}

// ---- drawing

void CanvasInputSurface::drawSelf() {
  if (quad.width() <= 0.0f || quad.height() <= 0.0f || !ensureGpuObjects()) return;
  SmartReference<TextureResource> t = getCanvasTexture();
  float uvRect[4];
  getUVRect(uvRect);
  float aspect = 1.0f;
  if (t && t->desc().width != 0 && t->desc().height != 0) aspect = getCanvasAspect();
  GUIQuad q = canvasQuadFor(aspect, uvRect);
  // canvasQuadFor answers in control-local units; drawing happens in the parent's space, like quad
  // itself.
  q.translate(quad.left(), quad.bottom());
  const GUIQuad bounds = GUIQuad::rect(quad.left(), quad.bottom(), quad.right(), quad.top());
  // Strict comparisons: a canvas that merely touches the control's edge is not drawn.
  const bool overlaps = q.right() > bounds.left() && q.left() < bounds.right() && q.top() > bounds.bottom() &&
                        q.bottom() < bounds.top();
  if (checkerTexture && checkerTexture->texture().valid() && overlaps) {
    GUIQuad background = q;
    const float cw = float(std::max<uint16_t>(checkerTexture->desc().width, 1));
    const float ch = float(std::max<uint16_t>(checkerTexture->desc().height, 1));
    // Counts in checker texels, so the checks keep their size at any zoom: a canvas 512 units wide
    // over a 64 texel image runs u to 8.
    background.setUV(0.0f, 0.0f, q.width() / cw, q.height() / ch);
    background.setColour(1.0f, 1.0f, 1.0f, 1.0f);
    background.clipTo(bounds);
    GUIDraw::bindProgram(&checkerTexture->texture(), 1);
    GUIDraw::addQuad(background);
    // The canvas is drawn directly through cpr::Render, so the queued background has to go out
    // first to lie beneath it.
    GUIDraw::flush();
  }
  if (t && t->texture().valid() && overlaps) {
    GUIQuad clipped = q;
    clipped.clipTo(bounds);
    const uint32_t format = t->desc().format;
    const bool single = cpr::isSingleChannelFormat(format);
    const bool grayAlpha = grayAlphaPreview && cpr::isTwoChannelFormat(format);
    // The canvas texels carry straight alpha: blended with the straight-alpha GUI state.
    GUIDraw::setBlendMode(blendCanvas ? 2 : 0);
    ShaderResource* program = gamma == 1.0f ? canvasShader.get() : canvasGammaShader.get();
    if (program && program->waitForShader()) {
      cpr::Render::setShader(&program->shader());
      if (gamma != 1.0f) cpr::Render::setFloat("uGammaAdjust", gamma);
      // A texture viewed as sRGB is decoded by the sampler: its values are linear colour too.
      const bool linear = useLinearPreviewGamma() || t->desc().sRGB != 0;
      cpr::Render::setFloat("uLinearPreviewGamma", linear ? 1.0f : 0.0f);
      // Single-channel textures show as grey without any setting; two-channel ones do so only with
      // grayAlphaPreview on.
      cpr::Render::setFloat("uGray", single || grayAlpha ? 1.0f : 0.0f);
      cpr::Render::setFloat("uGrayAlpha", grayAlpha ? 1.0f : 0.0f);
      cpr::Render::setMatrix("uModel", cpr::Mat::getTop(cpr::Mat::MODEL));
      cpr::Render::setMatrix("uViewProjection", cpr::Mat::getViewProjection());
      cpr::Render::setTexture("tTexture", &t->texture());
      cpr::Render::setVec4Array("uColor", canvasColor, 1);
      cpr::Render::setSampler("uSampler", &canvasSampler);
      float verts[16];
      for (int i = 0; i < 4; ++i) {
        verts[i * 4 + 0] = clipped.v[i][0];
        verts[i * 4 + 1] = clipped.v[i][1];
        verts[i * 4 + 2] = clipped.v[i][2];
        verts[i * 4 + 3] = clipped.v[i][3];
      }
      cpr::Render::setVec4Array("uVerts", verts, 4);
      const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
      // No vertex layout is bound: the six vertices are built from the four corners in uVerts. The
      // previous layout is put back for the GUI drawing that follows.
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::draw(6);
      cpr::Render::setVertexLayout(layout);
    }
    GUIDraw::setBlendMode(1);
  }
  if (!uvMeshProvider.empty()) {
    // Leaving GUI drawing pops the GUI's top scissor, which may be the clip of a scroll box
    // around the surface: the overlay is cut to the clip taken before, and the GUI drawing that
    // follows gets it back.
    drawClip = cpr::Render::getScissor();
    // Marks drawClip as valid for drawUVOverlay, for the length of this call only.
    drawClipSet = true;
    GUIDraw::end();
    drawUVOverlay();
    GUIDraw::begin(true);
    cpr::Render::setScissor(drawClip);
    drawClipSet = false;
  }
}

// Draws the wire straight onto the target while the view moves, and from the cached texture once
// it rests. The early returns come before any render state is changed; past that point both ways
// out restore viewport and scissor.
void CanvasInputSurface::drawUVOverlay() {
  if (uvMeshProvider.empty() || !view.showUVOverlay) return;
  const std::vector<SubMeshSceneObject*> list = uvMeshProvider.invokeWithSender(this);
  if (list.empty() || !uvOverlayShader || !uvOverlayShader->waitForShader()) return;
  if (!wireCompositeShader || !wireCompositeShader->waitForShader()) return;
  const cpr::Rect savedViewport = cpr::Render::getViewport();
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  float rx = quad.left(), ry = quad.bottom();
  toRoot(parent, rx, ry);
  const float s = GUIDraw::getScale();
  const float w = quad.width(), h = quad.height();
  // The viewport is the control's whole rectangle even where it reaches past the target, so the
  // wire keeps its place and scale; only the scissor is cut, to the target, the saved viewport
  // and the clip of the controls around the surface (a scroll box showing part of it).
  const cpr::Rect area = {int32_t(rx * s), int32_t(ry * s), int32_t(w * s), int32_t(h * s)};
  // The upper bound exists because renderWireCache stores the size in 16-bit fields.
  if (area.width <= 0 || area.height <= 0 || area.width > 0xFFFF || area.height > 0xFFFF) return;
  int32_t clip[4] = {area.x, area.y, area.width, area.height};
  clipToRect(clip, savedViewport);
  clipToRect(clip, savedScissor);
  clipToRect(clip, cpr::Render::getOutputRect());
  if (drawClipSet) clipToRect(clip, drawClip);
  if (clip[2] <= 0 || clip[3] <= 0) return;
  const GUIQuad q = getCanvasQuad();
  // Scale and bias as fractions of the control, drawn in by half a unit so that lines on the
  // canvas border stay inside it. For w 400, left 100 and canvas width 200, u 0 gives 100.5 / 400
  // and u 1 gives 299.5 / 400.
  const float scaleBias[4] = {(q.width() - 1.0f) / w, (q.height() - 1.0f) / h, (q.left() + 0.5f) / w,
                              (q.bottom() + 0.5f) / h};
  // The key: the cache's size, where the canvas lies in it, the wire's colour and strength,
  // and each sub-mesh's buffer and line range.
  uint64_t key = 0xcbf29ce484222325ull;
  // XORs each byte before multiplying, the reverse of the order documented for fnv1Continue, so
  // the two hashes are not interchangeable. The clip is left out on purpose of the cache: it holds
  // the whole control, and scrolling it behind a clip needs no new render.
  auto mix = [&key](const void* p_data, size_t p_size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
    for (size_t i = 0; i < p_size; ++i) key = (key ^ bytes[i]) * 0x100000001b3ull;
  };
  mix(&area.width, sizeof(area.width));
  mix(&area.height, sizeof(area.height));
  mix(scaleBias, sizeof(scaleBias));
  mix(view.uvWireColor, sizeof(view.uvWireColor));
  std::vector<SmartReference<MeshBuffer>> buffers;
  for (SubMeshSceneObject* subMesh : list) {
    MeshSceneObject* meshObject = subMesh ? subMesh->getParentMesh() : nullptr;
    SmartReference<MeshBuffer> buffer = meshObject ? meshObject->drawRecord.meshBuffer : SmartReference<MeshBuffer>();
    // The conditional yields a temporary whose life the const reference extends, so range is valid
    // for a null sub-mesh too.
    const SubMeshRange& range = subMesh ? subMesh->drawItem.currentRange : SubMeshRange();
    // drawWireLines skips by the same test; the two must agree, or the key would not describe what
    // is drawn.
    if (!buffer || range.lineCount == 0) continue;
    const MeshBuffer* address = buffer.get();
    mix(&address, sizeof(address));
    mix(&range.lineStart, sizeof(range.lineStart));
    mix(&range.lineCount, sizeof(range.lineCount));
    buffers.push_back(buffer);
  }
  if (buffers.empty()) return;
  cpr::Render::setViewport(area);
  cpr::Render::setScissor({clip[0], clip[1], clip[2], clip[3]});
  // For a view that stops at key A, the first frame draws directly, the second fills the cache and
  // composites it, and later frames only composite.
  if (key != wireKey || buffers != wireBuffers || !wireCacheOutput.valid()) {
    // A view still moving (a key unlike the last frame's) draws its lines straight onto the
    // target; the cache is drawn once the key holds for a second frame.
    const bool settled = key == wireLastKey;
    wireLastKey = key;
    // Drops the old match before trying: if the render fails, the empty list cannot equal the
    // non-empty buffers, and the next frame tries again.
    wireKey = 0;
    wireBuffers.clear();
    // The order matters: an unsettled view skips the cache render altogether.
    if (!settled || !renderWireCache(list, area.width, area.height, scaleBias)) {
      cpr::Render::pushBlendState(&uvOverlayBlend);
      cpr::Render::pushRasterState(&uvOverlayRaster);
      cpr::Render::setShader(&uvOverlayShader->shader());
      drawWireLines(list, scaleBias);
      cpr::Render::popRasterState();
      cpr::Render::popBlendState();
      // Returns the primitive to triangles after the line drawing, for whatever is drawn next.
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::setShader(nullptr);
      cpr::Render::setViewport(savedViewport);
      cpr::Render::setScissor(savedScissor);
      return;
    }
    wireKey = key;
    wireBuffers = std::move(buffers);
    // renderWireCache set both to the cache's own rectangle, so the composite needs its own again.
    cpr::Render::setViewport(area);
    cpr::Render::setScissor({clip[0], clip[1], clip[2], clip[3]});
  }
  cpr::Render::pushBlendState(&wireCompositeBlend);
  cpr::Render::pushRasterState(&uvOverlayRaster);
  cpr::Render::setShader(&wireCompositeShader->shader());
  cpr::Render::setTexture("tWire", &wireCache);
  cpr::Render::setFloat("uFlip", cpr::Render::getPlatformInfo().flipVertical ? 1.0f : 0.0f);
  const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // Six vertices without a vertex layout, as for the canvas. The viewport spans the whole control
  // and the scissor cuts it to the visible part.
  cpr::Render::draw(6);
  cpr::Render::setVertexLayout(layout);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::setShader(nullptr);
  cpr::Render::setViewport(savedViewport);
  cpr::Render::setScissor(savedScissor);
}

// Shared by the direct path and the cache render; the caller sets shader, blend and raster state
// first. uvDraws counts the draw calls of both.
void CanvasInputSurface::drawWireLines(const std::vector<SubMeshSceneObject*>& p_list, const float p_scaleBias[4]) {
  for (SubMeshSceneObject* subMesh : p_list) {
    MeshSceneObject* meshObject = subMesh ? subMesh->getParentMesh() : nullptr;
    SmartReference<MeshBuffer> buffer = meshObject ? meshObject->drawRecord.meshBuffer : SmartReference<MeshBuffer>();
    const SubMeshRange& range = subMesh ? subMesh->drawItem.currentRange : SubMeshRange();
    if (!buffer || range.lineCount == 0) continue;
    cpr::Render::setVec4Array("uScaleBias", p_scaleBias, 1);
    cpr::Render::setVec4Array("uWireframeColor", view.uvWireColor, 1);
    buffer->bindLines();
    cpr::Render::drawIndexedFrom(range.lineCount, range.lineStart);
    ++uvDraws;
  }
}

bool CanvasInputSurface::renderWireCache(const std::vector<SubMeshSceneObject*>& p_list, int32_t p_width,
                                         int32_t p_height, const float p_scaleBias[4]) {
  const cpr::TextureDesc& had = wireCache.getDesc();
  // The texture is reused while its size fits, so a change of colour, pan or mesh only redraws it.
  if (!wireCacheOutput.valid() || had.width != p_width || had.height != p_height) {
    wireCacheOutput.destroy();
    wireCache.destroy();
    cpr::TextureDesc desc;
    desc.width = uint16_t(p_width);
    desc.height = uint16_t(p_height);
    // As the GUI's targets store colour: the lines blend in linear light as they would over
    // the target, and the premultiplied result keeps eight bits per channel.
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    // Point filtering suffices because the cache is composited into a viewport of its own size.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = cpr::FILTER_POINT;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = cpr::WRAP_CLAMP;
    if (!wireCache.createWithData(desc, nullptr) || !wireCacheOutput.createFromTexture(&wireCache, nullptr)) {
      // Leaves neither object half made, so a later attempt starts afresh; on false the caller
      // draws the lines directly.
      wireCacheOutput.destroy();
      wireCache.destroy();
      return false;
    }
  }
  cpr::RenderStateScope scope(true);
  const cpr::Rect rect{0, 0, p_width, p_height};
  cpr::Render::setOutput(&wireCacheOutput);
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
  // Zero colour and zero alpha: where no line falls, the premultiplied composite leaves the target
  // unchanged.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  cpr::Render::pushBlendState(&wireCacheBlend);
  cpr::Render::pushRasterState(&uvOverlayRaster);
  cpr::Render::setShader(&uvOverlayShader->shader());
  drawWireLines(p_list, p_scaleBias);
  cpr::Render::popRasterState();
  cpr::Render::popBlendState();
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(nullptr);
  ++wireRenders;
  return true;
}

}  // namespace orvo
