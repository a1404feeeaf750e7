#include "app/aboutwindow.h"

#include <cstring>
#include <string>

#include "gui/aboutimage.h"
#include "gui/inputsurface.h"
#include "gui/text.h"
#include "gui/uiframe.h"
#include "gui/windowregistry.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The year the program was built, from the compiler's date ("Mmm dd yyyy").
std::string buildYear() { return std::string(__DATE__ + std::strlen(__DATE__) - 4); }

// A grey text right-aligned 7 units left of the window's right edge, its top at p_top.
SmartReference<Text> placedText(const std::string& p_text, float p_windowWidth, float p_top) {
  SmartReference<Text> text(new Text(p_text.c_str()));
  text->getTextStyle().setColor(0.7f, 0.7f, 0.7f, 1.0f);
  float w = 0.0f, h = 0.0f;
  bool sx = false, sy = false;
  text->getLayoutSize(w, h, sx, sy);
  const float right = p_windowWidth - 7.0f;
  text->setQuad(GUIQuad::rect(right - w, p_top - h, right, p_top));
  return text;
}

}  // namespace

AboutWindow::AboutWindow() : Window("") {
  // A splash: it is never docked or tabbed, so its stack shows no tab bar above the picture.
  clearDockingFlags();
  // 1.
  setMinWidth(640.0f);
  setMinHeight(360.0f);
  setPreferredWidth(640.0f);
  setPreferredHeight(360.0f);
  // 2. The artwork is drawn at half its pixel size; the window takes the picture's geometry.
  m_image = new AboutImage();
  SmartReference<TextureResource> picture =
      getTextureResource(kAboutPicturePath, cpr::TextureDesc(), TEXTURE_FLAG_SRGB, true);
  float w = 640.0f, h = 360.0f;
  if (picture) {
    w = static_cast<float>(picture->desc().width / 2);
    h = static_cast<float>(picture->desc().height / 2);
    m_image->setTexture(std::move(picture));
  }
  m_image->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  addChild(SmartReference<Control>(m_image.get()));
  setMinWidth(w);
  setMinHeight(h);
  setPreferredWidth(w);
  setPreferredHeight(h);
  setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  // 3-4.
  m_version = placedText(kAboutVersionText, w, 36.0f);
  addChild(SmartReference<Control>(m_version.get()));
  m_notice = placedText("\xC2\xA9 " + buildYear() + " Pellivar. All rights reserved.", w, 20.0f);
  addChild(SmartReference<Control>(m_notice.get()));
  // 5.
  m_surface = new InputSurface();
  m_surface->setQuad(GUIQuad::rect(0.0f, 0.0f, w, h));
  m_surface->onUp = [this] { onSurfaceUp(); };
  addChild(SmartReference<Control>(m_surface.get()));
}

AboutWindow::~AboutWindow() { m_surface->onUp = nullptr; }

void AboutWindow::onSurfaceUp() {
  if (m_surface->button == Control::LEFT) {
    UIFrame* frame = UIFrame::findFrameOfWindow("about");
    if (!frame) return;
    UIFrame::scheduleDestroy(frame);
    WindowRegistry::unregisterWindow("about");
  } else if (m_surface->button == Control::RIGHT) {
    m_image->shakeFromGenerator();
  }
}

}  // namespace orvo
