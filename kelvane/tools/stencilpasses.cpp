// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/stencilpasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/preferences.h"
#include "cpr/blendstate.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "gui/guiclock.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "resource/shaderresource.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// Prepares the brush stencil for painting and draws it over the viewport. preprocessStencil
// publishes either the source texture or a padded, blurred copy to the paint surface context, and
// drawStencilOverlay shows that same result with a short fade-in. Both work on one static state,
// whose key tells whether the blurred copy still matches the settings; a key of 0 marks that there
// is none to reuse. The shaders and the blend state are made on first use and kept until
// releaseStencilPasses.
constexpr uint64_t kStencilKeyPrime = 1099511628211ull;

// The two flags record that creation was attempted, not that it succeeded, so the shaders are
// requested once and their readiness is checked at each use.
struct StencilPassResources {
  SmartReference<ShaderResource> preprocess;
  SmartReference<ShaderResource> overlay;
  cpr::BlendState overlayBlend;
  bool made = false;
  bool blendMade = false;
};

StencilPassResources& stencilPassResources() {
  static StencilPassResources s_resources;
  return s_resources;
}

// The blur the passes use: the brush model clamps it when the owner validates, but a stencil
// reaching the passes unvalidated must not shrink the padded size below the source.
float stencilBlur(float p_blur) {
  // Written as a negated comparison so that NaN also becomes 0.
  if (!(p_blur > 0.0f)) return 0.0f;
  return p_blur > 1.0f ? 1.0f : p_blur;
}

// Counts the levels down to a single texel of the longer side: 300 x 200 halves through 150, 75,
// 37, 18, 9, 4 and 2 to 1, which makes 9 levels unless the cap is lower.
uint8_t stencilMipCount(uint32_t p_width, uint32_t p_height) {
  uint32_t side = std::max(p_width, p_height);
  uint8_t levels = 1;
  while (side > 1 && levels < cpr::TEXTURE_MAX_MIP_LEVELS) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

// Publishes the result where the painting engine reads it.
void publishStencil(const SmartReference<TextureResource>& p_texture) {
  // The context gets a bare pointer, and the reference in the state is what keeps the texture
  // alive. Whoever replaces or resets state.processed must therefore publish again.
  paintSurfaceContext().processedStencil = p_texture ? &p_texture->texture() : nullptr;
}

}  // namespace

StencilPassState& stencilPassState() {
  static StencilPassState s_state;
  return s_state;
}

const SmartReference<TextureResource>& processedStencilTexture() { return stencilPassState().processed; }

// Applies the same blur limit as preprocessStencil, on a copy, so the padding reported here agrees
// with the one the passes use.
int32_t stencilPaddingPixels(const BrushStencilSettings& p_stencil) {
  BrushStencilSettings copy = p_stencil;
  copy.blur = stencilBlur(copy.blur);
  return copy.paddingPixels();
}

// Takes the settings by value because the limited blur is written back into them before
// paddingPixels is asked. The new texture is published only once both passes have been drawn.
void preprocessStencil(BrushStencilSettings p_stencil) {
  StencilPassState& state = stencilPassState();
  if (!p_stencil.enabled || !p_stencil.texture) {
    state.key = 0;
    state.processed.reset();
    state.padding = 0;
    publishStencil(state.processed);
    return;
  }
  const float blur = stencilBlur(p_stencil.blur);
  p_stencil.blur = blur;
  // Without blur the source itself is the result, so state.processed may be the caller's own
  // texture. The code below and the overlay both test for that case.
  if (blur == 0.0f) {
    state.processed = p_stencil.texture;
    state.key = 0;
    state.padding = 0;
    publishStencil(state.processed);
    return;
  }
  TextureResource& source = *p_stencil.texture;
  uint64_t key = uint64_t(source.settingsHash());
  uint32_t bits = 0;
  std::memcpy(&bits, &blur, 4);
  // Mixes in the blur's bit pattern a byte at a time, lowest first: a blur of 1.0 is 0x3F800000
  // and goes in as 00, 00, 80, 3F.
  for (int i = 0; i < 4; ++i) key = (key * kStencilKeyPrime) ^ uint64_t((bits >> (8 * i)) & 0xFFu);
  key = (key * kStencilKeyPrime) ^ uint64_t(p_stencil.repeat ? 1 : 0);
  if (key == state.key && state.processed) return;
  // Leaves before the key is stored, so a later call with the renderer running still does the
  // work.
  if (!cpr::Render::isInitialized()) return;

  const int32_t padding = p_stencil.paddingPixels();
  const cpr::TextureDesc& sourceDesc = source.desc();
  cpr::TextureDesc desc = sourceDesc;
  // Padding goes on both sides: a 512 texel width with a padding of 32 becomes 576.
  const uint32_t width = uint32_t(sourceDesc.width) + 2u * uint32_t(padding);
  const uint32_t height = uint32_t(sourceDesc.height) + 2u * uint32_t(padding);
  // Checked before the sizes are narrowed to 16 bits, where 65600 would wrap to 64.
  if (width > 65535u || height > 65535u) return;
  desc.width = uint16_t(width);
  desc.height = uint16_t(height);
  desc.format = cpr::R16;
  desc.renderTarget = 1;
  desc.allowMipGeneration = 1;
  desc.mipLevels = stencilMipCount(width, height);
  desc.type = cpr::TEXTURE_2D;
  desc.depth = 1;
  // Stored ahead of the work, so every failure exit below has to set it back to 0 for the next
  // call to try again.
  state.key = key;

  StencilPassResources& r = stencilPassResources();
  if (!r.made) {
    r.made = true;
    r.preprocess = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/stencilpreprocess.frag");
  }
  ShaderResource* shader = r.preprocess.get();
  if (!shader || !shader->waitForShader()) {
    state.key = 0;
    return;
  }

  SmartReference<TextureResource>& processed = state.processed;
  // The source must never be reused as the target: after a call without blur, processed is the
  // source, and the passes would draw over it.
  const bool reusable = processed && processed.get() != &source && processed->desc().width == desc.width &&
                        processed->desc().height == desc.height && processed->desc().sRGB == desc.sRGB &&
                        processed->desc().format == cpr::R16;
  if (!reusable) processed = createTextureResource(desc, ImageHandle(), 0);
  SmartReference<TextureResource> intermediate = createTextureResource(desc, ImageHandle(), 0);
  if (!processed || !intermediate) {
    state.key = 0;
    processed.reset();
    publishStencil(processed);
    return;
  }

  bool drawn = false;
  {
    cpr::RenderStateScope scope(true);
    // Local to this block, so both outputs are gone before the intermediate texture is released.
    cpr::Output first, second;
    const cpr::Rect rect{0, 0, int32_t(width), int32_t(height)};
    if (first.createFromTexture(&intermediate->texture(), nullptr) &&
        second.createFromTexture(&processed->texture(), nullptr)) {
      drawn = true;
      // Pass 1, along rows, from the source into the padded intermediate.
      cpr::Render::setOutput(&first);
      cpr::Render::setViewport(rect);
      cpr::Render::setScissor(rect);
      cpr::Render::setShader(&shader->shader());
      cpr::Render::setVertexLayout(nullptr);
      cpr::Render::setInt("uWrapping", p_stencil.repeat ? 1 : 0);
      cpr::Render::setInt("uPaddingPixels", padding);
      const float sourceSize[2] = {float(sourceDesc.width), float(sourceDesc.height)};
      const float sourceInverse[2] = {1.0f / sourceSize[0], 1.0f / sourceSize[1]};
      cpr::Render::setVec2Array("uTexSize", sourceSize, 1);
      cpr::Render::setVec2Array("uTexSizeInv", sourceInverse, 1);
      cpr::Render::setFloat("uBlurAmount", blur);
      const float across[2] = {1.0f, 0.0f};
      cpr::Render::setVec2Array("uSampDir", across, 1);
      cpr::Render::setTexture("tStencilTex", &source.texture());
      cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL |
                             cpr::Render::CLEAR_LOAD_STORE_ALL,
                         1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
      cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
      cpr::Render::draw(6);
      // Pass 2, along columns, from the intermediate into the processed texture.
      cpr::Render::setOutput(&second);
      // The shader, vertex layout and primitive type set for pass 1 are still in use here, so the
      // two passes must stay together and in this order.
      cpr::Render::setViewport(rect);
      cpr::Render::setScissor(rect);
      cpr::Render::setInt("uWrapping", p_stencil.repeat ? 1 : 0);
      // The intermediate already contains the padding; adding it again would shift the image.
      cpr::Render::setInt("uPaddingPixels", 0);
      const float paddedSize[2] = {float(width), float(height)};
      const float paddedInverse[2] = {1.0f / paddedSize[0], 1.0f / paddedSize[1]};
      cpr::Render::setVec2Array("uTexSize", paddedSize, 1);
      cpr::Render::setVec2Array("uTexSizeInv", paddedInverse, 1);
      // The blur is relative to the texture size, so it is scaled down for the taller padded
      // texture. With a blur of 0.1, a source height of 500 and a padded height of 600 it becomes
      // 0.0833, and blur times height stays 50.
      cpr::Render::setFloat("uBlurAmount", blur * sourceSize[1] / paddedSize[1]);
      const float down[2] = {0.0f, 1.0f};
      cpr::Render::setVec2Array("uSampDir", down, 1);
      cpr::Render::setTexture("tStencilTex", &intermediate->texture());
      cpr::Render::draw(6);
      cpr::Render::setOutput(nullptr);
      cpr::Render::setShader(nullptr);
    }
  }
  intermediate.reset();
  if (!drawn) {
    // No render target: nothing half made is painted with; the next frame tries again.
    state.key = 0;
    processed.reset();
    publishStencil(processed);
    return;
  }
  // Only now does the top level hold the final image the smaller levels are made from.
  processed->texture().generateMipmaps();
  state.padding = padding;
  // Counts finished renders only; cached, unblurred and failed calls don't reach it.
  ++state.renders;
  publishStencil(processed);
}

void drawStencilOverlay(Viewport* p_viewport, BrushStencilSettings p_stencil) {
  StencilPassState& state = stencilPassState();
  const Preferences& prefs = preferences();
  if (!p_stencil.texture || !p_stencil.enabled ||
      (prefs.paint_hideStencilWhenPainting && LayerPainter::state().strokeInProgress)) {
    // Forgetting the viewport makes the fade start over when the stencil is shown again.
    state.lastViewport = nullptr;
    return;
  }
  // The preference's number box takes any number; an opacity outside 0 to 1 would brighten the
  // view past the stencil or, below 0, darken it (at -2 the fade divided by 0).
  const float preferred = prefs.paint_stencilOpacity;
  const float opacity = std::isfinite(preferred) ? std::clamp(preferred, 0.0f, 1.0f) : 0.5f;
  // A stronger overlay fades in for longer: 0.125 s at opacity 0.5, 0.15 s at 1.
  const double duration = 0.1 + 0.05 * double(opacity);
  const double now = std::floor(guiCurrentTime() * 1000.0) / 1000.0;
  // The pointer is only compared, so moving to another viewport restarts the fade there.
  if (p_viewport != state.lastViewport) {
    state.lastViewport = p_viewport;
    state.fadeStart = now;
  }
  // At opacity 1, 0.06 s after the start, this is 0.06 / 0.15 = 0.4. The clamp holds it at 1 once
  // the duration has passed.
  const float fade = float(std::clamp((now - state.fadeStart) / duration, 0.0, 1.0));
  StencilPassResources& r = stencilPassResources();
  if (!r.blendMade) {
    r.blendMade = true;
    cpr::BlendStateDesc blend;
    blend.blendEnable = 1;
    // The stencil's colour times its alpha is added to the view, while the target's alpha is
    // replaced.
    blend.srcColor = cpr::BLEND_SRC_ALPHA;
    blend.dstColor = cpr::BLEND_ONE;
    blend.srcAlpha = cpr::BLEND_ONE;
    blend.dstAlpha = cpr::BLEND_ZERO;
    r.overlayBlend.create(blend);
    r.overlay = getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/ui/stenciloverlay.frag");
  }
  ShaderResource* shader = r.overlay.get();
  // Returns before the blend state is pushed, so push and pop stay paired.
  if (!shader || !shader->waitForShader()) return;
  cpr::RenderStateScope scope(false);
  cpr::Render::setShader(&shader->shader());
  cpr::Render::pushBlendState(&r.overlayBlend);
  const cpr::Rect& viewport = cpr::Render::getViewport();
  const TextureResource* shown = state.processed ? state.processed.get() : p_stencil.texture.get();
  cpr::Render::setTexture("tStencilTex", &shown->texture());
  // The processed texture carries its padding; the source itself has none.
  if (!state.processed || state.processed.get() == p_stencil.texture.get()) p_stencil.blur = 0.0f;
  // A viewport of zero height gets an aspect of 1 instead of a division by zero.
  p_stencil.bindShader(viewport.height > 0 ? float(viewport.width) / float(viewport.height) : 1.0f);
  const float size[2] = {float(viewport.width), float(viewport.height)};
  cpr::Render::setVec2Array("uViewportSize", size, 1);
  state.overlayAlpha = opacity * fade;
  cpr::Render::setFloat("uAlpha", state.overlayAlpha);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  // quad.vert covers the target with two triangles.
  cpr::Render::draw(6);
  cpr::Render::setShader(nullptr);
  cpr::Render::popBlendState();
}

// Publishes null right after dropping the texture, so the context keeps no pointer to it. Clearing
// both flags lets the next use request the shaders and create the blend state again.
void releaseStencilPasses() {
  StencilPassState& state = stencilPassState();
  state.processed.reset();
  state.key = 0;
  publishStencil(state.processed);
  StencilPassResources& r = stencilPassResources();
  r.preprocess.reset();
  r.overlay.reset();
  r.made = r.blendMade = false;
}

}  // namespace orvo
