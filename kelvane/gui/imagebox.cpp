/*
 * Shows a texture or plain vertex colours in a framed rectangle and turns mouse positions over it
 * into fractions. Drawing picks a shader program from the texture's type and format, then lays the
 * nine-slice frame on top. Presses and drags both go through pickAt(), which stores the position
 * before it tells the listeners.
 */
#include "gui/imagebox.h"

#include <algorithm>
#include <cmath>

#include "gui/guidraw.h"
#include "cpr/pixelformat.h"
#include "image/srgb.h"

namespace orvo {

ImageBox::ImageBox(bool p_colourWell)
    : frameImage(loadControlImageSRGB(p_colourWell ? "colorpickerwell.tga" : "imageboxframe.tga")) {}

void ImageBox::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  if (!texture) {
    Control::getLayoutSize(r_width, r_height, r_stretchX, r_stretchY);
    return;
  }
  // Each axis falls back on its own: a fixed width of 128 with a fixed height of 0 and a 256 x 64
  // texture gives 128 x 64.
  r_width = fixedWidth != 0.0f ? fixedWidth : static_cast<float>(texture->desc().width);
  r_height = fixedHeight != 0.0f ? fixedHeight : static_cast<float>(texture->desc().height);
  r_stretchX = boxStretchX;
  r_stretchY = boxStretchY;
}

void ImageBox::drawFrameSkin() {
  if (!frameImage) return;
  GUIDraw::bindProgram(&frameImage->texture(), 0);
  // A white copy, so the vertex colours of the box do not tint the frame.
  GUIQuad framed = quad;
  framed.setColour(1, 1, 1, 1);
  GUIDraw::drawNineSlice(framed, static_cast<int>(frameImage->desc().width),
                         static_cast<int>(frameImage->desc().height), true);
  GUIDraw::flush();
}

void ImageBox::drawSelf() {
  GUIDraw::setBlendMode(straightAlpha ? 2 : 0);
  int program = decodeGamma ? 1 : 0;
  const cpr::Texture* shown = nullptr;
  if (texture) {
    shown = &texture->texture();
    const cpr::TextureDesc& desc = texture->desc();
    // The type is tested before the format, so a single-channel cube map still gets the cube
    // program. These choices replace the gamma-decoding one, which is left for ordinary colour
    // textures and for no texture.
    if (desc.type == cpr::TEXTURE_CUBE) {
      program = 5;
    } else if (desc.type == cpr::TEXTURE_3D) {
      program = 6;
    } else if (cpr::isSingleChannelFormat(desc.format)) {
      program = 2;
    }
  }
  GUIDraw::bindProgram(shown, program);
  if (program == 1 && !shown && isFlatColour(quad)) {
    GUIDraw::addQuad(exactDisplayColour(quad));
  } else {
    GUIDraw::addQuad(quad);
  }
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
  if (drawFrame) drawFrameSkin();
}

bool ImageBox::isFlatColour(const GUIQuad& p_quad) {
  for (int i = 1; i < 4; ++i) {
    for (int k = 4; k < 8; ++k) {
      if (p_quad.v[i][k] != p_quad.v[0][k]) return false;
    }
  }
  return true;
}

GUIQuad ImageBox::exactDisplayColour(const GUIQuad& p_quad) {
  // The decoding program raises the colour to 2.2, a near fit of the sRGB curve that misses it
  // by up to two levels at mid tones. A flat colour is handed the value whose 2.2 power is its
  // exact sRGB decoding, so the sRGB target shows the display value itself. Gradients keep their
  // vertex colours: the program interpolates before it decodes.
  GUIQuad exact = p_quad;
  for (int k = 4; k < 7; ++k) {
    // For 0.5 the sRGB decoding is about 0.214, and 0.214 to the power 1/2.2 is about 0.496, which
    // the program turns back into 0.214. Negative input is raised to 0, because a fractional power
    // of a negative number is not a number.
    const float decoded = srgbToLinear(std::max(p_quad.v[0][k], 0.0f));
    const float handed = std::pow(decoded, 1.0f / 2.2f);
    for (int i = 0; i < 4; ++i) exact.v[i][k] = handed;
  }
  return exact;
}

void ImageBox::drawSwatch() {
  GUIDraw::setBlendMode(straightAlpha ? 2 : 0);
  GUIDraw::bindProgram(nullptr, 2);
  GUIDraw::addQuad(quad);
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
  drawFrameSkin();
}

void ImageBox::drawImmediate() {
  GUIDraw::bindProgram(nullptr, 2);
  GUIDraw::addQuad(quad);
  GUIDraw::flush();
  if (drawFrame) drawFrameSkin();
}

void ImageBox::setTexture(SmartReference<TextureResource>&& p_texture) { texture.moveAssign(p_texture); }

void ImageBox::pickAt(float p_x, float p_y) {
  toParentLocal(p_x, p_y);
  const float w = quad.right() - quad.left(), h = quad.top() - quad.bottom();
  // With the quad from 10 to 110, x 35 gives 0.25 and x 130 gives 1, so a drag past the edge holds
  // the edge value. An empty quad gives 0 instead of dividing by zero.
  pickU = w != 0.0f ? std::clamp((p_x - quad.left()) / w, 0.0f, 1.0f) : 0.0f;
  pickV = h != 0.0f ? std::clamp((p_y - quad.bottom()) / h, 0.0f, 1.0f) : 0.0f;
  // A listener may drop the last other reference to the box, whose fields are still read after
  // onPick().
  SmartReference<Control> keep(this);
  onPick();
  // The callback reads two floats from this address, so pickV must stay declared directly after
  // pickU.
  if (pickFunction) pickFunction(this, pickUser, &pickU);
}

void ImageBox::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input&) {
  if (p_button == LEFT) pickAt(p_x, p_y);
}

void ImageBox::onMouseDrag(MouseButton p_button, float p_x, float p_y, float, float, const Input&) {
  if (p_button == LEFT && dragPick) pickAt(p_x, p_y);
}

}  // namespace orvo
