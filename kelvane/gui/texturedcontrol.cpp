/*
 * Draws a texture fitted into the control's rectangle over a tiled checkerboard. All controls
 * share one checkerboard reference, which is loaded when first needed and again if a control is
 * made or drawn after releaseCheckerboardTexture.
 */
#include "gui/texturedcontrol.h"

#include "gui/guidraw.h"

namespace orvo {

namespace {

SmartReference<TextureResource>& checkers() {
  static SmartReference<TextureResource> s_checkers;
  return s_checkers;
}

}  // namespace

TextureResource* checkerboardTexture() {
  // A failed load leaves the reference null, so the next call tries again and callers must test
  // the result.
  if (!checkers()) {
    // Sampled raw: the sRGB fill program decodes it.
    cpr::TextureDesc desc;
    desc.sampler.minifyFilter = cpr::FILTER_POINT;
    checkers() = getTextureResource("data/gui/control/checkers_bg.png", desc, 0, true);
  }
  return checkers().get();
}

void releaseCheckerboardTexture() { checkers() = nullptr; }

TexturedControl::TexturedControl() { checkerboardTexture(); }

TexturedControl::~TexturedControl() { texture = nullptr; }

GUIQuad TexturedControl::pictureQuad() const {
  GUIQuad q;
  if (!texture) return q;
  q.setRect(0.0f, 0.0f, static_cast<float>(texture->desc().width), static_cast<float>(texture->desc().height));
  q.fitAspect(quad);
  return q;
}

void TexturedControl::drawSelf() {
  if (!texture || texture->desc().height == 0 || quad.height() <= 0.0f) return;
  if (TextureResource* checkers = checkerboardTexture()) {
    GUIQuad q = quad;
    // Coordinates above 1 repeat the pattern at its own size: a width of 200 over a 16-texel
    // pattern gives 12.5 tiles.
    q.setUV(0.0f, 0.0f, quad.width() / static_cast<float>(checkers->desc().width),
            quad.height() / static_cast<float>(checkers->desc().height));
    GUIDraw::bindProgram(&checkers->texture(), 1);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  // The checkers are flushed before this change and the picture before the mode returns to 1, so
  // each is drawn in its own mode.
  GUIDraw::setBlendMode(2);
  GUIQuad q = pictureQuad();
  if (flipped)
    q.setUV(0.0f, 1.0f, 1.0f, 0.0f);
  else
    q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  const cpr::Texture* bound = texture->texture().valid() ? &texture->texture() : nullptr;
  GUIDraw::bindProgram(bound, srgbTexture ? 1 : 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
}

}  // namespace orvo
