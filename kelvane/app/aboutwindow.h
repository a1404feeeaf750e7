// AboutWindow: the borderless splash-like window with the program's title picture (drawn at
// half its pixel size), the version "v4.06 (4064)" and a notice line with the build year. The
// editor's about command (Editor::toggleAboutWindow) makes it on demand under the name "about"
// and shows it in a floating frame without caption or border. A left click anywhere closes it
// (its frame destroyed, "about" unregistered, so the next command builds a fresh one); a right
// click shakes the picture (AboutImage).
#pragma once

#include "core/smartreference.h"
#include "gui/window.h"

namespace orvo {

class AboutImage;
class InputSurface;
class Text;

constexpr const char* kAboutPicturePath = "data/gui/title/aboutwindow.png";
constexpr const char* kAboutVersionText = "v4.06 (4064)";

class AboutWindow : public Window {
 public:
  AboutWindow();
  ~AboutWindow() override;

  AboutImage* getImage() const { return m_image.get(); }
  Text* getVersionText() const { return m_version.get(); }
  Text* getNoticeText() const { return m_notice.get(); }

 private:
  void onSurfaceUp();

  SmartReference<AboutImage> m_image;
  SmartReference<Text> m_version;
  SmartReference<Text> m_notice;
  SmartReference<InputSurface> m_surface;
};

}  // namespace orvo
