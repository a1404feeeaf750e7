/*
 * Shows a news picture once the update check has delivered one. The constructor starts the check
 * and builds the picture box, repeated poll calls carry it to a loaded texture and a visible
 * frame, and a click opens the link and ends in the same onHidden as other ways of hiding.
 */
#include "app/updatewindow.h"

#include <string>

#include "core/log.h"
#include "gui/imagebox.h"
#include "gui/shell.h"
#include "gui/uiframe.h"
#include "imagefile/imagefile.h"
#include "net/printmessage.h"
#include "resource/textureresource.h"

namespace orvo {

UpdateWindow::UpdateWindow(const std::string& p_host) : Window("Pellivar Kelvane News") {
  setMinWidth(400.0f);
  setMinHeight(360.0f);
  setPreferredWidth(400.0f);
  setPreferredHeight(360.0f);
  picture = new ImageBox(false);
  picture->setDragPick(false);
  picture->getQuad().setRect(8.0f, 8.0f, 392.0f, 352.0f);
  picture->onPick = [this] { onPictureClicked(); };
  addChild(SmartReference<Control>(picture.get()));
  check = dovrel::startUpdateCheck(p_host);
}

// The callback holds a raw this, so it is cleared in case another reference keeps the picture
// alive longer than the window.
UpdateWindow::~UpdateWindow() { picture->onPick = nullptr; }

void UpdateWindow::poll() {
  if (!check) return;
  if (!dovrel::checkForUpdate(check, result)) return;
  if (result.imagePath.empty()) return;
  std::string error;
  ImageHandle image = loadImageFile(result.imagePath.c_str(), true, &error);
  SmartReference<TextureResource> texture;
  if (image) texture = createTextureResource(cpr::TextureDesc(), std::move(image), 0);
  if (!texture) {
    dovrel::printMessage("update check: picture could not be loaded");
    return;
  }
  picture->setTexture(std::move(texture));
  UIFrame::showWindow(SmartReference<Window>(this));
  shown = true;
}

void UpdateWindow::onHidden() {
  closed = true;
  picture->setTexture(nullptr);
}

void UpdateWindow::onPictureClicked() {
  // No installer is ever started here (result.patchPath stays empty): the news link, when the
  // check kept one, is opened in the browser.
  if (result.newsLink.rfind("https://", 0) != 0) return;
  if (!openWebPage(result.newsLink.c_str())) return;
  UIFrame::hideWindow("update");
  // Hiding may already have come here through onHide; a second call only repeats the same two
  // assignments.
  onHidden();
}

}  // namespace orvo
