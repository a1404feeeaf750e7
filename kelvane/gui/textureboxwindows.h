// The two windows every texture box shares, created on first use and registered with the
// editor: the options window "textureoptions" (sRGB, filtering, mipmaps, anisotropy and
// wrapping of the served box's texture, bound to TextureOptionsState) and the preview window
// "texturepreview" (a picture window with its mip-bias slider shown). Also showTexturePreview,
// through which any panel puts a texture into the preview window, and ReadOnlyTextureBox, the
// reduced row for a texture the owner supplies rather than a reference the user edits.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/function.h"
#include "gui/control.h"
#include "gui/picturewindow.h"
#include "resource/textureresource.h"

namespace orvo {

class AutoWindow;
class ImageBox;
class Text;

constexpr const char* kTextureOptionsWindowName = "textureoptions";
constexpr const char* kTexturePreviewWindowName = "texturepreview";

// The preview window: a picture window whose mip-bias slider shows.
class TextureBoxPreview : public PictureWindow {
 public:
  TextureBoxPreview();
  // The shown texture's sampler gets mip bias 0 again (when it had another), and so does the
  // window's value. Returns the shown texture.
  virtual SmartReference<TextureResource> resetMipBias();
};

// Empties the options window (made and registered on first use) and fills it for a box: "sRGB
// Color Space" and "Use Mipmaps" always, "Use Filtering", "Anisotropic Filtering" and
// "Wrapping" when p_showSamplerOptions; every control's change runs applyTextureOptions.
AutoWindow* buildTextureBoxOptions(bool p_showSamplerOptions);
// The options window's lists show the entries of a freshly loaded TextureOptionsState, which
// counts as no change (nothing is applied to the served box).
void syncTextureOptionsWindow();
// The shared windows, made and registered on first use.
AutoWindow* textureOptionsWindow();
TextureBoxPreview* texturePreviewWindow();
// The preview window when it exists (registered), else null; nothing is made.
PictureWindow* findTexturePreviewWindow();

// Shows the texture in the preview window under the title; the options window then serves no
// box. The window is shown when no frame shows it.
void showTexturePreview(SmartReference<TextureResource> p_texture, const char* p_title);

class ReadOnlyTextureBox : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("ROTX");

  // Builds the whole row: thumbnail, enable check box, name, preview button.
  explicit ReadOnlyTextureBox(const char* p_label = nullptr);
  ~ReadOnlyTextureBox() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // The thumbnail gets the text as a key of the UI text database.
  void setTooltip(const char* p_text, bool p_literal) override;
  // An image file dropped on the row is loaded and handed to dropHandler, whose answer is the
  // drop's; without a handler, for other files or when the file does not load, it is refused.
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // Shows the texture ("From Material"; "none" without one) and ticks the box; no callback.
  void setTexture(SmartReference<TextureResource> p_texture);
  // The check box's change: moves the texture between shownTexture and the stash, then onChange.
  void applyEnabled();
  // The preview button: previewSource's texture, else the shown one, into the preview window.
  void previewTexture();

  const SmartReference<TextureResource>& getShownTexture() const { return shownTexture; }
  const SmartReference<TextureResource>& getStashedTexture() const { return stashedTexture; }
  ImageBox* getThumbnail() const { return thumbnail.get(); }
  Text* getNameText() const { return nameText.get(); }

  Function<void()> onChange;
  Function<bool(SmartReference<TextureResource>)> dropHandler;
  Function<SmartReference<TextureResource>()> previewSource;
  bool enabled = true;

 private:
  SmartReference<TextureResource> shownTexture;
  SmartReference<TextureResource> stashedTexture;
  SmartReference<ImageBox> thumbnail;
  SmartReference<Text> nameText;
  SmartReference<TextureResource> emptyImage;
};

}  // namespace orvo
