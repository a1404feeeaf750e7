#include "gui/popupimagepreview.h"

#include "gui/guiclock.h"
#include "gui/guidraw.h"

namespace orvo {

PopupImagePreview::PopupImagePreview() {
  cpr::TextureDesc desc;
  desc.sampler.minifyFilter = cpr::FILTER_POINT;
  checkers = getTextureResource("data/gui/control/checkers_bg.png", desc, 0, true);
  hitTestable = false;
}

PopupImagePreview::~PopupImagePreview() {
  image = nullptr;
  checkers = nullptr;
}

void PopupImagePreview::animateSelf() {
  const float dt = guiFrameTime();
  openTime += dt;
  if (closing) closeTime += dt;
  if (closeTime > kFadeTime && parent) removeFromParent();
}

float PopupImagePreview::currentAlpha() const {
  float alpha = openTime < kFadeTime ? openTime / kFadeTime : 1.0f;
  if (closing) alpha *= 1.0f - closeTime / kFadeTime;
  return alpha;
}

void PopupImagePreview::drawSelf() {
  const float alpha = currentAlpha();
  if (alpha <= 0.0f || !image) return;
  GUIQuad q = quad;
  q.setColour(1.0f, 1.0f, 1.0f, alpha);
  GUIDraw::setBlendMode(2);
  if (checkers) {
    q.setUV(0.0f, 0.0f, quad.width() / static_cast<float>(checkers->desc().width),
            quad.height() / static_cast<float>(checkers->desc().height));
    GUIDraw::bindProgram(&checkers->texture(), 1);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  const uint8_t format = image->desc().format;
  const int program = (format == 13 || format == 14 || format == 17 || format == 19) ? 2
                      : (format == 15 || format == 16)                               ? 4
                                                                                      : 0;
  q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&image->texture(), program);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
}

void showImagePopup(PopupImagePreview* p_popup, float p_x, float p_y, Control* p_anchor,
                    SmartReference<TextureResource> p_texture) {
  if (!p_popup || !p_anchor) return;
  SmartReference<Control> keep(p_popup);
  p_popup->image = std::move(p_texture);
  p_popup->removeFromParent();
  Control* root = p_anchor;
  while (root->parentControl()) root = root->parentControl();
  root->addChild(SmartReference<Control>(p_popup));
  const float scale = GUIDraw::getScale() > 0.0f ? GUIDraw::getScale() : 1.0f;
  const float w = p_popup->image ? static_cast<float>(p_popup->image->desc().width) / scale : 0.0f;
  const float h = p_popup->image ? static_cast<float>(p_popup->image->desc().height) / scale : 0.0f;
  // The anchor's origin plus the offset, in the root's space.
  float x = p_anchor->getQuad().left() + p_x, y = p_anchor->getQuad().bottom() + p_y;
  Control::toRoot(p_anchor->parentControl(), x, y);
  x -= root->getQuad().left();
  y -= root->getQuad().bottom();
  GUIQuad q = GUIQuad::rect(x - w * 0.5f, y - h * 0.5f, x + w * 0.5f, y + h * 0.5f);
  q.clampInto(root->getQuad(), 8.0f);
  p_popup->setQuad(q);
}

}  // namespace orvo
