// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The material surface's fill pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "material/materialsurface.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "resource/layerpassbinding.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Draws one channel of a material surface, over the current output or into a texture. drawFill
// calls render, which uses either the material's shader variant or the shared fill shader, then
// draws the quad and calls endFill. For the shared shader, fillUniforms turns the channel's
// settings into a shift from its default colour to its chosen one. render pushes its matrices
// before it checks anything, so each call needs one endFill even when it returns null. fillChannel
// wraps drawFill in its own output and puts the render state back.
constexpr const char* kFillVertex = "data/shader/paint/layer/materialsurfacefill.vert";
constexpr const char* kFillFragment = "data/shader/paint/layer/materialsurfacefill.frag";
constexpr uint32_t kLayerFillPass = 7;

void pushIdentities() {
  float identity[16];
  cpr::Mat::identity(identity);
  // The current matrix mode is saved and restored, so the caller's later matrix calls still reach
  // the stack it had selected.
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pushMatrix(identity);
  cpr::Mat::setMode(mode);
}

void setVec3(float r_v[3], float p_x, float p_y, float p_z) {
  r_v[0] = p_x;
  r_v[1] = p_y;
  r_v[2] = p_z;
}

// The pass of fillChannel: the channel only, with the default UV projection.
class ChannelFillPass : public LayerPassBinding {
 public:
  explicit ChannelFillPass(int32_t p_channel) : m_channel(p_channel) {}
  int32_t passChannel() const override { return m_channel; }
  // drawFill calls this after render, so the value goes to the shader that render has just bound.
  void bindUniforms() const override { cpr::Render::setInt("uChannel", m_channel); }

 private:
  int32_t m_channel;
};

}  // namespace

// Hue is in degrees from 0 to 360, saturation and value follow the input range. For (0.2, 0.4,
// 0.8) the spread is 0.6 and blue is largest, so hue is 60 * (-0.2 / 0.6 + 4) = 220, saturation
// 0.75 and value 0.8.
void fillRgbToHsv(const float p_rgb[3], float r_hsv[3]) {
  const float r = p_rgb[0], g = p_rgb[1], b = p_rgb[2];
  const float maxc = std::max(r, std::max(g, b)), minc = std::min(r, std::min(g, b));
  const float delta = maxc - minc;
  float h = 0.0f;
  // Greys have no spread; they keep hue 0 and avoid a division by zero.
  if (delta > 0.0f) {
    if (maxc == r)
      h = 60.0f * ((g - b) / delta);
    else if (maxc == g)
      h = 60.0f * ((b - r) / delta + 2.0f);
    else
      h = 60.0f * ((r - g) / delta + 4.0f);
  }
  // Hue is negative when red is largest and blue exceeds green: (1, 0, 0.5) gives -30, which
  // becomes 330.
  if (h < 0.0f) h += 360.0f;
  r_hsv[0] = h;
  r_hsv[1] = maxc > 0.0f ? delta / maxc : 0.0f;
  r_hsv[2] = maxc;
}

FillUniforms MaterialSurface::fillUniforms(int p_channel, const FillSwitches& p_switches) const {
  FillUniforms u;
  if (p_channel < 0 || p_channel >= MATERIAL_SURFACE_CHANNELS) return u;
  const MaterialChannel& ch = channels[p_channel];
  const ChannelSettings& r = ch.record();
  const int s = channelSource(p_channel);
  u.source = s;
  u.metalWorkflow = p_switches.metalWorkflow ? 1.0f : 0.0f;
  // Sources other than a texture sample white. Channels 10 and 12 take gray instead whenever they
  // have no texture, which the reference value below allows for.
  TextureResource* fill = s == CHANNEL_SOURCE_TEXTURE ? ch.texture.get() : whiteTexture.get();
  if ((p_channel == 10 || p_channel == 12) && !ch.texture) fill = grayTexture.get();
  u.fillTexture = fill;
  // A texture with one or two components counts as grey even on a colour channel, as it cannot
  // hold a full colour.
  const bool oneOrTwo = fill && (cpr::isSingleChannelFormat(fill->desc().format) ||
                                 cpr::isTwoChannelFormat(fill->desc().format));
  u.grayScale = oneOrTwo || (ch.flags & CHANNEL_KIND_GRAYSCALE) ? 1 : 0;
  const float* d = r.defaultColor;
  // The value shift is a ratio, and no ratio lifts black to another colour. A default that sums to
  // zero therefore asks for replacement.
  u.replaceColor = p_switches.applyAdjustments && d[0] + d[1] + d[2] <= 0.0f ? 1 : 0;
  u.invert = p_switches.applyAdjustments && r.invert ? 1 : 0;
  if (!p_switches.applyAdjustments) return u;  // the neutral values of the record's defaults

  float reference[3];
  // This is the flat normal (0.5, 0.5, 1) in HSV: blue is largest, the spread is 0.5, so hue is
  // 240, saturation 0.5 and value 1.
  if (p_channel == 1)
    setVec3(reference, 240.0f, 0.5f, 1.0f);
  else if (s == CHANNEL_SOURCE_COLOR)
    // The grey substitute of Displacement and Bump holds 0.5, not the white texture's 1: shifting
    // from 1 would halve every flat value.
    setVec3(reference, 0.0f, 0.0f, fill && fill == grayTexture.get() ? 0.5f : 1.0f);
  else
    fillRgbToHsv(d, reference);
  float g[4];
  ch.getColor(g);
  // A flat channel takes its custom colour flag from record 0; the others take it from the record
  // in use.
  const bool flat = ch.mode == 0 && (!ch.texture || !ch.textureEnabled);
  const bool custom = flat ? ch.settings[0].hasCustomColor : r.hasCustomColor;
  float goal[3];
  // A grey channel keeps the reference's hue and saturation, so only the value can shift.
  if (ch.flags & CHANNEL_KIND_GRAYSCALE)
    setVec3(goal, reference[0], reference[1], g[0]);
  else
    fillRgbToHsv(g, goal);
  // Hue and saturation shift by a difference, value by a factor: from (30, 0.5, 0.8) to (90, 0.75,
  // 0.4) gives (60, 0.25, 0.5). A grey goal has no meaningful hue, so its hue shift is 0. The
  // lower bound of 0.001 avoids dividing by zero.
  float shift[3] = {goal[1] > 0.0f ? goal[0] - reference[0] : 0.0f, goal[1] - reference[1],
                    goal[2] / std::max(reference[2], 0.001f)};
  // An infinite or NaN colour would otherwise reach the shader; a factor of 1 leaves the value
  // alone.
  if (!std::isfinite(shift[2])) shift[2] = 1.0f;
  // The kinds are tested in order, so a channel with several flags is handled by the first that
  // matches.
  if (ch.flags & CHANNEL_KIND_COLOR) {
    u.useRecolor = custom ? 1 : 0;
    std::memcpy(u.hsvShift, shift, 12);
    std::memcpy(u.goal, g, 12);
  } else if (ch.flags & CHANNEL_KIND_VECTOR) {
    setVec3(u.hsvShift, 0, 0, 1);
    // A vector is never shifted in HSV, which would bend its direction. A flat source is replaced
    // by the goal; other sources keep their own vectors.
    if (s == CHANNEL_SOURCE_COLOR) {
      u.useRecolor = 1;
      std::memcpy(u.goal, g, 12);
    } else {
      u.useRecolor = 0;
      setVec3(u.goal, 0.5f, 0.5f, 1.0f);
    }
  } else if (ch.flags & CHANNEL_KIND_GRAYSCALE) {
    u.useRecolor = custom ? 1 : 0;
    std::memcpy(u.hsvShift, shift, 12);
    setVec3(u.goal, g[0], g[0], g[0]);
  } else {
    u.useRecolor = 0;
    setVec3(u.hsvShift, 0, 0, 1);
    std::memcpy(u.goal, g, 12);
  }
  // Channels without the contrast kind get the neutral 1, flat sources get 0, and only the rest
  // use the record's contrast.
  u.contrast = !(ch.flags & CHANNEL_KIND_CONTRAST) ? 1.0f : (s == CHANNEL_SOURCE_COLOR ? 0.0f : r.contrast);
  u.normalChannel = p_channel == 1 ? 1 : 0;
  u.leftHanded = r.leftHandedNormals ? 1.0f : 0.0f;
  return u;
}

cpr::Shader* MaterialSurface::render(const LayerPassBinding& p_pass, const FillSwitches& p_switches,
                                     const StrokeInputs* p_stroke) {
  // Comes before every early return, so endFill can pop without knowing whether a shader was
  // bound.
  pushIdentities();
  const int n = p_pass.passChannel();
  if (n < 0 || n >= MATERIAL_SURFACE_CHANNELS) return nullptr;
  if (channelSource(n) == CHANNEL_SOURCE_MATERIAL) {
    SceneRenderOptions options;
    SceneRenderContext context(options);
    if (!m_material->getShaderVariant(kLayerFillPass, context, nullptr)) return nullptr;
  } else {
    // Fetched on first use and then kept, so later fills skip the lookup.
    if (!m_fillShader) m_fillShader = getShaderResource(kFillVertex, kFillFragment);
    if (!m_fillShader || !m_fillShader->waitForShader()) {
      logError("material surface fill shader (%s, %s) is not usable\n", kFillVertex, kFillFragment);
      return nullptr;
    }
    // The shader is set before its uniforms, which apply to the shader currently bound.
    cpr::Render::setShader(&m_fillShader->shader());
    const FillUniforms u = fillUniforms(n, p_switches);
    cpr::Render::setTexture("tFillTexture", u.fillTexture ? &u.fillTexture->texture() : nullptr);
    cpr::Render::setInt("uFillGrayScale", u.grayScale);
    cpr::Render::setFloat("uUseMetalWorkflow", u.metalWorkflow);
    cpr::Render::setInt("uReplaceColor", u.replaceColor);
    cpr::Render::setInt("uInvert", u.invert);
    cpr::Render::setInt("uNormalChannel", u.normalChannel);
    cpr::Render::setInt("uSurfaceUseRecolor", u.useRecolor);
    cpr::Render::setVec3Array("uSurfaceHSVRecolor", u.hsvShift, 1);
    cpr::Render::setVec3Array("uSurfaceRecolorGoalRGB", u.goal, 1);
    cpr::Render::setFloat("uSurfaceContrast", u.contrast);
    cpr::Render::setFloat("uSurfaceLeftHandedNormals", u.leftHanded);
  }
  // Applies to both branches, so a material's shader receives the stroke inputs as well.
  if (p_stroke && p_pass.passIsPaintStroke()) {
    cpr::Render::setTexture("tStroke", p_stroke->stroke ? &p_stroke->stroke->texture() : nullptr);
    cpr::Render::setTexture("tExisting", p_stroke->existing ? &p_stroke->existing->texture() : nullptr);
    cpr::Render::setVec4Array("uColor", p_stroke->color, 1);
    cpr::Render::setInt("uErasing", p_stroke->erasing ? 1 : 0);
    cpr::Render::setInt("uSingleChannel", p_stroke->singleChannel ? 1 : 0);
    TextureResource* uv = p_stroke->uv ? p_stroke->uv : whiteTexture.get();
    cpr::Render::setTexture("tUV", uv ? &uv->texture() : nullptr);
  }
  return cpr::Render::getShader();
}

// Undoes the two pushes of render and keeps the selected matrix mode. A call without a matching
// render would pop matrices that belong to the caller.
void MaterialSurface::endFill() {
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::pop();
  cpr::Mat::setMode(cpr::Mat::VIEW);
  cpr::Mat::pop();
  cpr::Mat::setMode(mode);
}

bool MaterialSurface::drawFill(const LayerPassBinding& p_pass, const FillSwitches& p_switches,
                               const StrokeInputs* p_stroke) {
  const int32_t mode = p_pass.passSurfaceMode();
  // Returns before render has pushed anything, so endFill must not run here.
  if (mode == 2 || mode == 4 || mode == 16) return false;
  const bool drawn = render(p_pass, p_switches, p_stroke) != nullptr;
  if (drawn) {
    const float scaleBias[4] = {1, 1, 0, 0};
    const float quad[4] = {0, 0, 1, 1};
    cpr::Render::setVec4Array("uViewportScaleBias", scaleBias, 1);
    cpr::Render::setVec4Array("uQuads", quad, 1);
    // Called after the full-target defaults are set, so a pass can replace them with its own
    // values.
    p_pass.bindUniforms();
    cpr::Render::setVertexLayout(nullptr);
    // Six vertices make the two triangles of the quad. No vertex layout is set, so the vertex
    // shader has to work out the corners itself.
    cpr::Render::draw(6);
  }
  // Runs even when render returned null, because the matrices were pushed all the same.
  endFill();
  return drawn;
}

bool MaterialSurface::fillChannel(int p_channel, SmartReference<TextureResource>& r_target,
                                  const FillSwitches& p_switches, int p_size) {
  // The upper limit also keeps the size within the 16-bit width and height used below.
  if (texturesDeferred || p_channel < 0 || p_channel >= MATERIAL_SURFACE_CHANNELS || p_size < 1 || p_size > 16384)
    return false;
  if (!r_target || r_target->desc().width != p_size || r_target->desc().height != p_size ||
      r_target->desc().format != cpr::BGRA8 || !r_target->desc().renderTarget) {
    cpr::TextureDesc desc;
    desc.width = uint16_t(p_size);
    desc.height = uint16_t(p_size);
    desc.format = cpr::BGRA8;
    desc.renderTarget = 1;
    SmartReference<TextureResource> made = createTextureResource(desc, ImageHandle(), 0);
    if (!made) return false;
    // Assigned only once creation has succeeded, so a failure leaves the caller's texture in
    // place.
    r_target = made;
  }
  // Comparing addresses is enough, because the kept reference stops the old texture from being
  // freed and its address reused.
  if (!m_fillTarget || m_fillTarget->texture.get() != r_target.get()) {
    auto made = std::make_unique<FillTarget>();
    made->texture = r_target;
    if (!made->output.createFromTexture(&r_target->texture(), nullptr)) return false;
    m_fillTarget = std::move(made);
  }
  cpr::Output& output = m_fillTarget->output;
  // Output, layer and viewport are saved before setOutput changes the target, and are put back
  // after the draw whether or not anything was drawn.
  cpr::Output* previous = cpr::Render::getOutput();
  const int64_t previousLayer = cpr::Render::getOutputLayer();
  const cpr::Rect previousViewport = cpr::Render::getViewport();
  cpr::Render::setOutput(&output);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::pushDepthStencilState(nullptr);
  cpr::Render::pushRasterState(nullptr);
  const ChannelFillPass pass(p_channel);
  const bool drawn = drawFill(pass, p_switches, nullptr);
  // The states are popped in the reverse of the order they were pushed.
  cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
  cpr::Render::setOutput(previous, previousLayer);
  // Follows setOutput, so the saved viewport has the last word; with no earlier output there is
  // none to restore.
  if (previous) cpr::Render::setViewport(previousViewport);
  return drawn;
}

}  // namespace orvo
