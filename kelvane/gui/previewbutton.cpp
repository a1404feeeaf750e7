#include "gui/previewbutton.h"

#include <cmath>

#include "cpr/pixelformat.h"
#include "gui/guiclock.h"
#include "gui/guidraw.h"
#include "gui/input.h"

namespace orvo {

namespace {

SmartReference<TextureResource>& whiteTexture() {
  static SmartReference<TextureResource> s_white;
  return s_white;
}

// The selected outline's colour, the theme's green made linear once at start-up.
const float* defaultOutlineColor() {
  static const float s_color[4] = {std::pow(0.5985503f, 2.4f), std::pow(0.8587492f, 2.4f), std::pow(0.2788774f, 2.4f),
                                   1.0f};
  return s_color;
}

}  // namespace

void releasePreviewButtonTextures() { whiteTexture() = nullptr; }

PreviewButton::PreviewButton() {
  if (!whiteTexture()) whiteTexture() = getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
  for (int i = 0; i < 4; ++i) outlineColor[i] = defaultOutlineColor()[i];
}

PreviewButton::~PreviewButton() {
  closePopup();
  previewSource.reset();
}

void PreviewButton::closePopup() {
  if (!popup) return;
  popup->close();
  popup = nullptr;
}

void PreviewButton::animateSelf() {
  if (!hovered || !popupEnabled) {
    closePopup();
    return;
  }
  hoverTime += guiFrameTime();
  if (hoverTime <= kHoverTime || popup) return;
  popup = new PopupImagePreview();
  SmartReference<TextureResource> picture;
  if (previewSource) picture = previewSource();
  if (!picture) picture = icon;
  const float scale = GUIDraw::getScale() > 0.0f ? GUIDraw::getScale() : 1.0f;
  const float w = picture ? static_cast<float>(picture->desc().width) : 0.0f;
  const float h = picture ? static_cast<float>(picture->desc().height) : 0.0f;
  showImagePopup(popup.get(), -w / 2.0f / scale, -h / 2.0f / scale, this, picture);
}

void PreviewButton::onMouseMove(float, float, float, float, const Input&) {
  hoverTime = 0.0f;
  closePopup();
}

GUIQuad PreviewButton::pictureQuad() const {
  GUIQuad q = quad;
  if (!icon) return q;
  const float pw = static_cast<float>(icon->desc().width), ph = static_cast<float>(icon->desc().height);
  const float W = quad.width(), H = quad.height();
  if (ph <= 0.0f || H <= 0.0f) return q;
  const float a = pw / ph;
  if (W / H <= a) {
    const float h = W / a, y = quad.bottom() + (H - h) / 2.0f;
    q.setPositions(quad.left(), y, quad.right(), y + h);
  } else {
    const float w = H * a, x = quad.left() + (W - w) / 2.0f;
    q.setPositions(x, quad.bottom(), x + w, quad.top());
  }
  return q;
}

void PreviewButton::drawSelf() {
  if (!icon) {
    Button::drawSelf();
    return;
  }
  if (whiteBackground && whiteTexture()) {
    GUIQuad q = GUIQuad::rect(quad.left(), quad.bottom(), quad.right(), quad.top());
    q.setUV(0.0f, 0.0f, quad.width() / static_cast<float>(whiteTexture()->desc().width),
            quad.height() / static_cast<float>(whiteTexture()->desc().height));
    GUIDraw::bindProgram(&whiteTexture()->texture(), 1);
    GUIDraw::addQuad(q);
    GUIDraw::flush();
  }
  const bool straight = !iconPremultiplied;
  if (straight) GUIDraw::setBlendMode(2);
  const uint8_t format = icon->desc().format;
  const int program = cpr::isSingleChannelFormat(format) ? 2 : cpr::isTwoChannelFormat(format) ? 4 : 0;
  GUIQuad q = pictureQuad();
  if (fullImage) {
    // The whole picture, upright as the GUI's unit texture coordinates show it.
    q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  } else {
    for (int i = 0; i < 4; ++i) {
      q.v[i][2] = quad.v[i][2];
      q.v[i][3] = quad.v[i][3];
    }
  }
  if (enabled) {
    for (int i = 0; i < 4; ++i)
      for (int k = 4; k < 8; ++k) q.v[i][k] = quad.v[i][k];
  } else {
    q.setColour(0.3f, 0.3f, 0.3f, 0.5f);
  }
  GUIDraw::bindProgram(&icon->texture(), program);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  GUIDraw::bindProgram(nullptr, 0);
  if (highlighted) {
    GUIQuad outline = GUIQuad::rect(quad.left(), quad.bottom(), quad.right(), quad.top());
    outline.inflate(1.0f);
    GUIDraw::addRectOutline(outline, 1.0f, outlineColor[0], outlineColor[1], outlineColor[2], outlineColor[3]);
  }
  GUIDraw::flush();
  if (straight) GUIDraw::setBlendMode(1);
}

void PreviewButton::onMouseDown(MouseButton p_button, float, float, const Input& p_input) {
  SmartReference<Control> keep(this);
  const double now = std::floor(p_input.pressTime(p_button) * 1000.0) / 1000.0;
  if (now - lastPressTime < kDoubleClickTime) {
    // A third press does not count as another double click.
    lastPressTime = now - kDoubleClickTime;
    if (onDoubleClick && p_button == LEFT) {
      onDoubleClick.invokeWithSender(this, this);
      return;
    }
  } else {
    lastPressTime = now;
  }
  if (p_button == LEFT && p_input.key(Input::KEY_SHIFT).down && onShiftClick) {
    onShiftClick.invokeWithSender(this, this);
    return;
  }
  if (p_button == MIDDLE) {
    onMiddleClick.invokeWithSender(this, this);
    return;
  }
  if (p_button == RIGHT && onRightPress) {
    onRightPress.invokeWithSender(this, this);
    return;
  }
  onClick.invokeWithSender(this, this);
  if (p_button == LEFT && enabled) pressed = true;
}

}  // namespace orvo
