// PictureWindow: one GPU texture at full resolution in a pannable canvas, with toggles for the
// colour channels and the alpha display, a slider for the mip bias of the canvas's sampler (or,
// for a volume texture, the depth slice every 3D-texture display of the GUI samples), and an
// information line: "NAME:  W x H / BPP bpp / SIZE MB" (all mip levels). Image files dropped
// on it from the desktop are loaded and shown. Shown through a texture handle owned elsewhere
// (showTextureRef), it follows whatever that handle holds until it is cleared or hidden.
// Main thread only.
#pragma once

#include <string>

#include "gui/autowindow.h"
#include "resource/textureresource.h"

namespace orvo {

class PictureImageBox;
class Slider;
class Text;

class PictureWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("PICW");

  PictureWindow();
  ~PictureWindow() override;

  uint32_t typeCode() const override { return kTypeCode; }
  // Places the canvas (12 narrower and 52 lower than the window), then lays the window out.
  void setQuad(const GUIQuad& p_quad) override;
  // Follows the handle, applies the mip bias and the channel toggles.
  void animateSelf() override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onHide() override;

  // Clears the window, then shows the texture; the title is the name, or "Texture Preview".
  void showTexture(SmartReference<TextureResource> p_texture, const char* p_name);
  // showTexture with the handle's texture, then follows the handle.
  void showTextureRef(SmartReference<TextureResource>* p_reference, const char* p_name);
  void clearTexture();
  // The texture in the followed handle when there is one, else the canvas's.
  SmartReference<TextureResource> currentTexture() const;

  // The information line for a texture: the file-name part of its name (of p_name when the
  // texture has none, as a picture made from a dropped file), its size, bit depth and the bytes
  // of all its mip levels in MB.
  static std::string infoFor(const TextureResource& p_texture, const char* p_name = nullptr);

  SmartReference<TextureResource>* textureRef = nullptr;  // not owned
  Slider* getSlider() const { return slider.get(); }
  Text* getInfoText() const { return infoText.get(); }
  PictureImageBox* getCanvas() const { return canvas.get(); }
  // The name the shown texture was given (empty when none).
  const std::string& shownName() const { return textureName; }

  bool showRed = true;
  bool showGreen = true;
  bool showBlue = true;
  bool showAlpha = false;
  float mipBias = 0.0f;

 protected:
  // The slider for the texture's kind (the slice of a volume, else the mip bias) and the
  // information line; "texture" without one.
  void describe(const TextureResource* p_texture);

  SmartReference<PictureImageBox> canvas;
  SmartReference<Text> infoText;
  SmartReference<Slider> slider;
  std::string textureName;
};

}  // namespace orvo
