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
  // The plain pick callback: the box, the user pointer given with it, and the pick position
  // (pickU, pickV).
  using PickFunction = void (*)(ImageBox* p_box, void* p_user, const float* p_position);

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
  // The quad in its own vertex colours with no picture, then the frame skin when the frame is
  // shown.
  virtual void drawImmediate();

  // Takes the reference (the argument is left empty); null shows the vertex colours.
  void setTexture(SmartReference<TextureResource>&& p_texture);
  SmartReference<TextureResource> getTexture() const { return texture; }
  void setDragPick(bool p_dragPick) { dragPick = p_dragPick; }
  void setDrawFrame(bool p_drawFrame) { drawFrame = p_drawFrame; }
  void setDecodeGamma(bool p_decode) { decodeGamma = p_decode; }
  void setStraightAlpha() { straightAlpha = true; }
  const float* pick() const { return &pickU; }
  // The address of (pickU, pickV).
  const float* pickPosition() const { return &pickU; }
  // Drags no longer pick; presses still do.
  void disablePicking() { dragPick = false; }
  void hideFrame() { drawFrame = false; }
  // Non-zero draws ordinary colour textures with the gamma-decoding program.
  void setDisplayMode(uint8_t p_mode) { decodeGamma = p_mode != 0; }
  void setFlag(uint8_t p_flag) { flag = p_flag; }
  uint8_t getFlag() const { return flag; }
  // Called with every pick after onPick; null for none.
  void setPickFunction(PickFunction p_function, void* p_user) {
    pickFunction = p_function;
    pickUser = p_user;
  }

  Function<void()> onPick;
  PickFunction pickFunction = nullptr;
  void* pickUser = nullptr;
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
  // A mark owners may set; the box itself does not read it.
  uint8_t flag = 0;

 private:
  static bool isFlatColour(const GUIQuad& p_quad);
  // The quad with the colour that the gamma-decoding program turns into the flat colour's exact
  // sRGB decoding.
  static GUIQuad exactDisplayColour(const GUIQuad& p_quad);
  void drawFrameSkin();
  void pickAt(float p_x, float p_y);
};

}  // namespace orvo
