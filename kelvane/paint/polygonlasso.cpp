// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/polygonlasso.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "cpr/blendstate.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "gui/input.h"
#include "renderer/quickdraw.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Gathers pointer and key input into an outline and turns that outline into pixels. The input
// methods append to points, and a finishing gesture runs onComplete; the points themselves stay
// until reset or Escape clears them. drawOverlay and renderMask both thin and triangulate the
// outline, then draw it as white triangles: the first for a preview on screen, the second for a
// mask that a shader pass may feather. The GPU states are shared by all outlines and made on first
// use.
float lassoDistance(const OutlinePoint& a, const OutlinePoint& b) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return std::sqrt(x * x + y * y + z * z);
}

double lassoClock() {
  using namespace std::chrono;
  // A steady clock never steps back, so the time between two presses cannot turn negative when the
  // system time is changed.
  return double(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

struct LassoGpu {
  cpr::RasterState raster;
  cpr::BlendState unionBlend, featherBlend;
  SmartReference<ShaderResource> featherShader;
  bool made = false;
};

LassoGpu& lassoGpu() {
  static LassoGpu s_gpu;
  // Before the renderer is initialised the empty struct is returned and made stays false, so a
  // later call tries again.
  if (!s_gpu.made && cpr::Render::isInitialized()) {
    cpr::RasterStateDesc raster;
    raster.cullMode = cpr::CULL_NONE;
    s_gpu.raster.create(raster);
    cpr::BlendStateDesc blend;
    blend.blendEnable = 1;
    blend.srcColor = blend.srcAlpha = cpr::BLEND_ONE;
    blend.dstColor = blend.dstAlpha = cpr::BLEND_ONE;
    // With MAX the larger value wins, so a pixel covered by two triangles stays at full white
    // instead of adding up.
    blend.blendOpColor = blend.blendOpAlpha = cpr::BLEND_OP_MAX;
    blend.writeMask = cpr::COLOR_WRITE_ALL;
    s_gpu.unionBlend.create(blend);
    // The description is reused: the destination factor stays ONE, so a pixel becomes the source
    // times its alpha plus what was there.
    blend.srcColor = blend.srcAlpha = cpr::BLEND_SRC_ALPHA;
    blend.blendOpColor = blend.blendOpAlpha = cpr::BLEND_OP_ADD;
    s_gpu.featherBlend.create(blend);
    s_gpu.featherShader = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/lassofeather.frag");
    s_gpu.made = true;
  }
  return s_gpu;
}

SmartReference<TextureResource> makeTarget(cpr::TextureDesc p_desc, uint32_t p_width, uint32_t p_height) {
  // Clamped before the cast, since 16 bits would wrap: a width of 70000 would become 4464. Zero
  // becomes 1.
  p_desc.width = uint16_t(std::clamp<uint32_t>(p_width, 1u, 16384u));
  p_desc.height = uint16_t(std::clamp<uint32_t>(p_height, 1u, 16384u));
  p_desc.renderTarget = 1;
  p_desc.depth = 1;
  SmartReference<TextureResource> texture(new TextureResource());
  if (!texture->texture().create(p_desc, nullptr, 0)) return SmartReference<TextureResource>();
  return texture;
}

// White triangles in a drawer whose pixels are the output's, the view's units scaled to them.
void drawTriangles(const OutlinePoints& p_triangles, float p_scaleX, float p_scaleY, float p_flipHeight) {
  if (p_triangles.empty()) return;
  QuickDraw draw(QuickDraw::Pixels);
  draw.unscaled = true;
  draw.depthMode = 0;
  draw.setColor(1, 1, 1, 1);
  draw.begin(QuickDraw::Triangles);
  for (const OutlinePoint& p : p_triangles) {
    // A positive height mirrors y, so 30 in a height of 100 is drawn at 70; zero leaves y as it
    // is.
    const float y = p_flipHeight > 0.0f ? p_flipHeight - p[1] : p[1];
    draw.addVertex(p[0] * p_scaleX, y * p_scaleY, 0.0f);
  }
  draw.end();
}

}  // namespace

void PolygonLasso::complete() {
  if (onComplete) onComplete();
}

void PolygonLasso::press(float p_x, float p_y) { press(p_x, p_y, lassoClock()); }

void PolygonLasso::press(float p_x, float p_y, double p_now) {
  buttonDown = 1;
  const double previous = lastClickTime;
  // Stored on every press, even one that finishes the outline, so presses at 1.0, 1.2 and 1.4 s
  // make both the second and the third count as double.
  lastClickTime = p_now;
  // A double press closes a polygon; every lasso press starts an outline, however soon it
  // follows the last one.
  if (!freehand && p_now - previous < kDoubleClickSeconds) {
    if (points.empty()) return;
    // The cursor still holds its position from before this press; it is overwritten only below.
    // When it is 2 pixels or more from the last point, the quick press falls through and adds an
    // ordinary corner.
    if (lassoDistance(cursor, points.back()) < 2.0f) {
      complete();
      // Tells the release of this same press to do nothing; otherwise it could finish the outline
      // a second time or append a stray corner.
      closedByDoubleClick = 1;
      return;
    }
  }
  cursor = {p_x, p_y, 0, 0};
  points.push_back(cursor);
}

void PolygonLasso::release() {
  if (!freehand) {
    if (closedByDoubleClick) {
      closedByDoubleClick = 0;
    } else if (points.size() >= 3 && lassoDistance(cursor, points.front()) < 4.0f) {
      complete();
    } else if (!points.empty() && cursor != points.back()) {
      // The press stored its own corner and a polygon drag moves only the cursor, so pressing at
      // (10, 10) and releasing at (50, 10) places both ends of a side.
      points.push_back(cursor);
    }
  } else if (!points.empty()) {
    // Escape during the drag dropped the outline: the release has nothing to close.
    complete();
  }
  buttonDown = 0;
}

void PolygonLasso::drag(float p_x, float p_y) {
  cursor[0] = p_x;
  cursor[1] = p_y;
  // The test for an empty outline keeps a drag that continues after Escape from starting a new
  // one; only a press does that.
  if (freehand && !points.empty() && cursor != points.back()) points.push_back(cursor);
}

void PolygonLasso::setCursor(float p_x, float p_y) {
  cursor[0] = p_x;
  cursor[1] = p_y;
}

bool PolygonLasso::handleKey(const Input& p_keys) {
  return handleKeys(p_keys.key(Input::KEY_RETURN).pressed, p_keys.key(Input::KEY_ESCAPE).pressed);
}

bool PolygonLasso::handleKeys(bool p_enter, bool p_escape) {
  // Refused while the button is down, because the release still to come would act on the outline
  // again.
  if (!freehand && !buttonDown && p_enter && !points.empty()) {
    points.push_back(cursor);
    complete();
    return true;
  }
  if (p_escape && !points.empty()) {
    points.clear();
    buttonDown = 0;
    return true;
  }
  return false;
}

void PolygonLasso::reset() {
  // closedByDoubleClick and lastClickTime are kept: onComplete may reset in the middle of a press,
  // and the release that follows must still be ignored.
  points.clear();
  buttonDown = 0;
}

OutlinePoints PolygonLasso::thinned(OutlinePoints p_points) {
  // 200,000 points become 100,000, then 50,000. The first point survives every round, the last
  // only when the count is odd.
  while (p_points.size() > kMaxFillPoints) {
    OutlinePoints half;
    half.reserve(p_points.size() / 2 + 1);
    for (size_t i = 0; i < p_points.size(); i += 2) half.push_back(p_points[i]);
    p_points.swap(half);
  }
  return p_points;
}

OutlinePoints PolygonLasso::fillTriangles() const { return triangulatePolygon(thinned(points)); }

float PolygonLasso::clampFeather(float p_feather) {
  // Infinity and NaN mean no feather rather than the largest one, so the casts to an integer
  // radius only see 0 to 64.
  if (!std::isfinite(p_feather) || p_feather <= 0.0f) return 0.0f;
  return std::min(p_feather, kMaxFeather);
}

double PolygonLasso::featherWeightSum(float p_feather) {
  const float feather = clampFeather(p_feather);
  const int32_t r = int32_t(feather);
  double sum = 0.0;
  for (int32_t k = -r; k < r; ++k)
    for (int32_t j = -r; j < r; ++j) {
      // For a feather of 2 the centre gives 1, the four neighbours at distance 1 give 0.25 each
      // and the four diagonals about 0.086 each, a sum of about 2.34.
      const double w = 1.0 - std::sqrt(double(j * j + k * k)) / double(feather);
      if (w > 0.0) sum += w * w;
    }
  return sum;
}

void PolygonLasso::drawOverlay(const LassoView& p_view, SmartReference<TextureResource>& r_mask) {
  if (!p_view.active || points.empty() || !cpr::Render::isInitialized()) return;
  const uint32_t w = uint32_t(std::max(1.0f, p_view.width * p_view.guiScale));
  const uint32_t h = uint32_t(std::max(1.0f, p_view.height * p_view.guiScale));
  if (!r_mask || r_mask->texture().getDesc().width != w || r_mask->texture().getDesc().height != h) {
    r_mask = makeTarget(cpr::TextureDesc(), w, h);
    if (!r_mask) return;
  }
  {
    // The scope closes before the strokes are drawn, so that they go to the caller's output and
    // not into the mask.
    cpr::RenderStateScope scope(true);
    cpr::Output output;
    if (!output.createFromTexture(&r_mask->texture(), nullptr)) return;
    cpr::Render::setOutput(&output);
    cpr::Render::setViewport({0, 0, int32_t(w), int32_t(h)});
    cpr::Render::setScissor({0, 0, int32_t(w), int32_t(h)});
    cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
    OutlinePoints outline;
    if (freehand && points.size() >= 4) outline = thinned(points);
    if (!freehand && points.size() >= 2) {
      outline = thinned(points);
      // The cursor stands in for the next corner, so two placed points already preview a triangle.
      // It is added after thinning, which could drop it; renderMask fills the placed points alone.
      outline.push_back(cursor);
    }
    if (!outline.empty()) drawTriangles(triangulatePolygon(outline), p_view.guiScale, p_view.guiScale, 0.0f);
    cpr::Render::setOutput(nullptr);
  }
  QuickDraw view(QuickDraw::Screen);
  view.setColor(1.0f, 0.25f, 0.125f, 0.1f);
  // The mask is in device pixels, so it is scaled back: at a guiScale of 1.5 a view 800 wide has a
  // mask of 1200.
  view.drawImage({p_view.width * 0.5f, p_view.height * 0.5f, 0, 1}, r_mask, false, 0.0f, 1.0f / p_view.guiScale);
  // The same test as in release, so the line thickens where letting go would close the polygon.
  const bool closing = !freehand && points.size() >= 3 && lassoDistance(cursor, points.front()) < 4.0f;
  view.size = closing ? 3.5f : 2.0f;
  // A black line, then a white one shifted a pixel left, so the outline shows on both light and
  // dark content.
  for (int pass = 0; pass < 2; ++pass) {
    view.pushTransform();
    if (pass == 1) view.translate(-1.0f, 0.0f);
    view.setColor(float(pass), float(pass), float(pass), 1.0f);
    view.begin(QuickDraw::LineStrip);
    for (const OutlinePoint& p : points) view.addVertex(p[0], p[1], 0.0f);
    view.addVertex(cursor[0], cursor[1], 0.0f);
    view.end();
    view.popTransform();
  }
}

SmartReference<TextureResource> PolygonLasso::renderMask(const LassoView& p_view, float p_feather,
                                                         const cpr::TextureDesc& p_description) {
  if (!cpr::Render::isInitialized()) return SmartReference<TextureResource>();
  const OutlinePoints triangles = fillTriangles();
  LassoGpu& g = lassoGpu();
  const uint32_t w = uint32_t(std::max(1.0f, p_view.width)), h = uint32_t(std::max(1.0f, p_view.height));
  SmartReference<TextureResource> mask = makeTarget(p_description, w, h);
  if (!mask) return mask;
  cpr::RenderStateScope scope(true);
  cpr::Render::pushRasterState(&g.raster);
  cpr::Render::pushBlendState(&g.unionBlend);
  {
    cpr::Output output;
    if (output.createFromTexture(&mask->texture(), nullptr)) {
      cpr::Render::setOutput(&output);
      cpr::Render::setViewport({0, 0, int32_t(w), int32_t(h)});
      cpr::Render::setScissor({0, 0, int32_t(w), int32_t(h)});
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      // The size was cut to whole pixels, so a view 800.5 wide is scaled by 800 / 800.5 to fit its
      // mask.
      drawTriangles(triangles, float(w) / std::max(1.0f, p_view.width), float(h) / std::max(1.0f, p_view.height), 0.0f);
      cpr::Render::setOutput(nullptr);
    }
  }
  const float feather = clampFeather(p_feather);
  const int32_t r = int32_t(feather);
  const double sum = featherWeightSum(feather);
  // A feather of 0.5 has radius 0 and a sum of 0; testing the sum keeps 1 / sum from dividing by
  // zero.
  if (feather > 0.0f && sum > 0.0) {
    cpr::TextureDesc wide = p_description;
    wide.format = cpr::R16;
    wide.sRGB = 0;
    SmartReference<TextureResource> feathered = makeTarget(wide, w + 2u * uint32_t(r), h + 2u * uint32_t(r));
    ShaderResource* shader = g.featherShader.get();
    cpr::Output output;
    // If the target, the shader or the output cannot be had, the sharp mask is returned at the
    // view's size, so callers must read the size from the texture they get.
    if (feathered && shader && shader->waitForShader() && output.createFromTexture(&feathered->texture(), nullptr)) {
      const int32_t fw = int32_t(feathered->texture().getDesc().width), fh = int32_t(feathered->texture().getDesc().height);
      cpr::Render::pushBlendState(&g.featherBlend);
      cpr::Render::setOutput(&output);
      cpr::Render::setViewport({0, 0, fw, fh});
      cpr::Render::setScissor({0, 0, fw, fh});
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
      cpr::Render::setShader(&shader->shader());
      cpr::Render::setTexture("tMask", &mask->texture());
      cpr::Render::setInt("uRadius", r);
      cpr::Render::setFloat("uFeather", feather);
      cpr::Render::setFloat("uInvWeightSum", float(1.0 / sum));
      const int32_t size[2] = {int32_t(w), int32_t(h)};
      cpr::Render::setInt2Array("uMaskSize", size, 1);
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setPrimitive(0);
      cpr::Render::draw(6);
      cpr::Render::setShader(nullptr);
      cpr::Render::setOutput(nullptr);
      cpr::Render::popBlendState();
      // Replaced only after the draw, which still samples the sharp mask.
      mask = feathered;
    }
  }
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  return mask;
}

}  // namespace orvo
