// PictureImageBox: a pannable, zoomable view of one texture over a checkerboard, with a
// channel mask and an alpha display, on the pointer snapshot of InputSurface.
// STAND-IN for the canvas input surface (kelvane/viewport/canvasinputsurface.h), which the GUI
// layer cannot reach: the texture preview window keeps this image box of its own (the texture,
// a sampler of its own with the mip bias, the channel mask, the alpha display, panning, reset view and the drag
// callback) until it moves onto the canvas input surface. The wheel zooms about the pointer
// within the canvas's zoom range, and the view never pans the picture further out than the
// canvas lets its own picture go: 12 units of it stay inside the box. Main thread only.
#pragma once

#include "cpr/sampler.h"
#include "gui/inputsurface.h"
#include "resource/textureresource.h"

namespace orvo {

class PictureImageBox : public InputSurface {
 public:
  // What the drag callback reads: the dragging button, the movement in GUI units and the
  // canvas's size.
  struct CanvasInputParams {
    MouseButton button = LEFT;
    float dx = 0.0f;
    float dy = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
  };

  PictureImageBox() = default;
  ~PictureImageBox() override;
  void drawSelf() override;
  // Zooms about the pointer: 1 % per wheel unit (12 a notch).
  bool onMouseWheel(float p_delta, const Input& p_input) override;

  void setTexture(SmartReference<TextureResource> p_texture) {
    texture = std::move(p_texture);
    clampView();
  }
  const SmartReference<TextureResource>& getTexture() const { return texture; }
  // The mip bias of the box's own sampler (0 at first).
  float samplerMipBias() const { return mipBias; }
  // Creates the box's own sampler again with that mip bias.
  void recreateSampler(float p_mipBias);
  void setChannelMask(float p_r, float p_g, float p_b, float p_a);
  const float* getChannelMask() const { return channelMask; }
  void setAlphaDisplay(bool p_on) { alphaDisplay = p_on; }
  bool getAlphaDisplay() const { return alphaDisplay; }
  CanvasInputParams getCanvasInputParams() const;
  static constexpr float kMinZoom = 0.1f;
  static constexpr float kMaxZoom = 133.333f;
  static constexpr float kPanMargin = 12.0f;  // GUI units of the picture kept inside the box

  // Moves the view by (dx, dy) in canvas units (1 = the canvas's width or height), as far as
  // the pan limits let it.
  void pan(float p_dx, float p_dy);
  // Sets the zoom (clamped into kMinZoom..kMaxZoom) keeping the picture's point under (x, y)
  // (the control's parent space) where it is.
  void zoomAt(float p_x, float p_y, float p_zoom);
  // Zoom 1, no pan.
  void resetView();
  float panX() const { return viewX; }
  float panY() const { return viewY; }
  float getZoom() const { return zoom; }
  // Where the picture lies in the control's parent space at the current view.
  GUIQuad pictureQuad() const;

 private:
  // The picture's rectangle at zoom 1 without pan: fitted and centred into the box.
  GUIQuad fittedQuad() const;
  void clampView();

  // The sampler the picture is drawn with, the canvas's: linear minification and mips, texels
  // shown as squares when magnified, edges clamped, the mip bias of the slider. The texture's
  // own sampler belongs to the materials that use it: a bias or wrap set here would change how
  // the scene renders it.
  bool ensureSampler();
  cpr::Sampler sampler;
  float mipBias = 0.0f;

  SmartReference<TextureResource> texture;
  float channelMask[4] = {1, 1, 1, 1};
  bool alphaDisplay = false;
  float zoom = 1.0f;
  float viewX = 0.0f;
  float viewY = 0.0f;
};

}  // namespace orvo
