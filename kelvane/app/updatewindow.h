// orvo::UpdateWindow: the news window, registered as "update". Its construction starts the news
// and update check (net/updatecheck.h); the editor polls it once per frame. When the check
// brings a picture that loads, the window shows it in a floating frame titled "Pellivar Kelvane
// News"; otherwise it is never shown. Clicking the picture opens the news link (an "https://"
// address) in the browser and hides the window; there is no installer to start on this
// platform. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "gui/window.h"
#include "net/updatecheck.h"

namespace orvo {

class ImageBox;

class UpdateWindow : public Window {
 public:
  static constexpr uint32_t kTypeCode = controlCode("UPDW");

  // Starts the check against p_host (see dovrel::startUpdateCheck).
  explicit UpdateWindow(const std::string& p_host = dovrel::kUpdateHost);
  ~UpdateWindow() override;

  uint32_t typeCode() const override { return kTypeCode; }
  void onHide() override { onHidden(); }

  // Advances the check; when it has ended, loads the picture and shows the window.
  void poll();
  // The window was hidden: closed, and the picture's texture released.
  void onHidden();
  void onPictureClicked();

  bool checkPending() const { return check != nullptr; }
  const dovrel::UpdateResult& getResult() const { return result; }
  bool isClosed() const { return closed; }
  // Whether the window was shown with a picture.
  bool wasShown() const { return shown; }

 private:
  dovrel::UpdateResult result;
  SmartReference<ImageBox> picture;
  std::unique_ptr<dovrel::UpdateCheck> check;
  bool closed = false;
  bool shown = false;
};

}  // namespace orvo
