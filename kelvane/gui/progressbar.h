// ProgressBar: a download's progress as a bar over a background with "Queued" or
// "Downloading" centred on it; drawn only while the download is active.
#pragma once

#include "gui/control.h"
#include "gui/librarydownloads.h"
#include "resource/textureresource.h"

namespace orvo {

class ProgressBar : public Control {
 public:
  ProgressBar();
  ~ProgressBar() override;
  // Takes the quad; the text style wraps at its width.
  void setQuad(const GUIQuad& p_quad) override;
  void drawSelf() override;
  void setTransfer(SmartReference<LibraryDownload> p_transfer) { transfer = std::move(p_transfer); }

  // The bar's whole percentage of received over total: round(received / total x 100), 0 while
  // nothing arrived or the total is unknown (0), at most 100.
  static int32_t percent(uint64_t p_received, uint64_t p_total);
  // "Queued" while nothing arrived, else "Downloading".
  static const char* label(uint64_t p_received);

  SmartReference<LibraryDownload> transfer;
  SmartReference<TextureResource> background;
  SmartReference<TextureResource> bar;
};

}  // namespace orvo
