// ImageBox: a rectangle showing a texture (2D colour, single-channel as grey, a cube map as a
// latitude/longitude panorama, or a slice of a 3D texture) inside a skin frame, reporting where
// it was picked as fractions of its size.
#pragma once

#include "core/function.h"
#include "gui/control.h"
#include "resource/textureresource.h"

namespace orvo {

class ImageBox : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("IMBX");

  // A colour well frames itself with "colorpickerwell.tga", other boxes with
  // "imageboxframe.tga".
  explicit ImageBox(bool p_colourWell = false);

  uint32_t typeCode() const override { return kTypeCode; }
  // With a texture: the fixed size, or the texture's pixel size where it is 0, and the box's
  // own stretch flags; without one, the control's.
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) override;
  // The box as a flat colour: its vertex colours, with the frame.
  virtual void drawSwatch();

  // Takes the reference (the argument is left empty); null shows the vertex colours.
  void setTexture(SmartReference<TextureResource>&& p_texture);
  SmartReference<TextureResource> getTexture() const { return texture; }
  void setDragPick(bool p_dragPick) { dragPick = p_dragPick; }
  void setDrawFrame(bool p_drawFrame) { drawFrame = p_drawFrame; }
  void setDecodeGamma(bool p_decode) { decodeGamma = p_decode; }
  void setStraightAlpha() { straightAlpha = true; }
  const float* pick() const { return &pickU; }

  Function<void()> onPick;
  SmartReference<TextureResource> texture;
  float pickU = 0.0f;
  float pickV = 0.0f;
  bool dragPick = true;
  bool drawFrame = true;
  bool decodeGamma = false;
  bool straightAlpha = false;
  SmartReference<TextureResource> frameImage;
  float fixedWidth = 0.0f;
  float fixedHeight = 0.0f;
  bool boxStretchX = false;
  bool boxStretchY = false;

 private:
  void drawFrameSkin();
  void pickAt(float p_x, float p_y);
};

}  // namespace orvo
