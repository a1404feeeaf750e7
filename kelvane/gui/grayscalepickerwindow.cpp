/*
 * Edits a grey as a single number, value, which is sRGB-encoded and runs from 0 to 1.
 * setLinearColor and getLinearColor convert it from and to the active picker's form, and
 * refreshControls spreads it to the number fields, the current swatch and the two cursors. The
 * control callbacks lead to the handlers of the window. The stepped ramp is drawn by drawOverlay,
 * over the image box that takes its clicks.
 */
#include "gui/grayscalepickerwindow.h"

#include <algorithm>
#include <cmath>

#include "cpr/mat.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/textbox.h"
#include "image/srgb.h"

namespace orvo {

namespace {

constexpr float kRampBottom = 10.0f;
constexpr float kRampTop = 244.0f;
// Eleven bands share the 234 units of the ramp, about 21.3 each, for the greys 0, 0.1 and so on up
// to 1.
constexpr float kBand = (kRampTop - kRampBottom) / 11.0f;

// False when no picker is active, so value then passes through unconverted.
bool activeGreysLinear() {
  ColorPicker* active = PickerWindow::getActivePicker();
  return active && active->getSampleSource().linearGray;
}

}  // namespace

GrayscalePickerWindow::GrayscalePickerWindow() : PickerWindow("Grayscale Picker") { grayscale = true; }

void GrayscalePickerWindow::buildControls() {
  setMinWidth(226.0f);
  setMinHeight(253.0f);
  setPreferredWidth(226.0f);
  setPreferredHeight(253.0f);
  clearDockingFlags();
  PickerWindow* self = this;

  rampCursor = addCursor("colorpickercursor.tga", this);
  ramp = addImageBox(false, 10, kRampBottom, 26, kRampTop);
  ramp->setDrawFrame(false);
  ramp->setDecodeGamma(true);
  ramp->onPick = [self] { self->onRampPicked(); };
  valueStrip = addImageBox(false, 36, 10, 52, 244);
  valueStrip->setDecodeGamma(true);
  // White corners at the top and black ones at the bottom make the strip a continuous ramp without
  // a texture.
  valueStrip->getQuad().setVertexColour(GUIQuad::TOP_LEFT, 1, 1, 1, 1);
  valueStrip->getQuad().setVertexColour(GUIQuad::TOP_RIGHT, 1, 1, 1, 1);
  valueStrip->getQuad().setVertexColour(GUIQuad::BOTTOM_LEFT, 0, 0, 0, 1);
  valueStrip->getQuad().setVertexColour(GUIQuad::BOTTOM_RIGHT, 0, 0, 0, 1);
  valueStrip->onPick = [self] { self->onValuePicked(); };
  valueCursor = addCursor("colorpickerslidercursor.tga", valueStrip);
  currentSwatch = addImageBox(false, 62, 217.5f, 132, 244);
  currentSwatch->setDecodeGamma(true);
  previousSwatch = addImageBox(false, 62, 191, 132, 217.5f);
  previousSwatch->setDecodeGamma(true);
  previousSwatch->onPick = [self] { self->onPreviousPicked(); };

  buildCommon(239.0f);

  saveButton = addButton("Save", 156, 159, 216, 175);
  saveButton->clickCallback = [self](Button*) { self->onSave(); };
  buildSavedSwatches(156.0f, 158.0f, false);

  addLabel("#:", 62, 158, 117, 176);
  hexBox = addNumberBox(78, 158, 133, 176, &hexField, true);
  hexBox->onChange = [self](Control*) { self->onHexEntered(); };
  addLabel("G:", 62, 125, 102, 143);
  // Bound to redField although it is the green box: refreshControls gives all three channel fields
  // the same number.
  greenBox = addNumberBox(78, 125, 118, 143, &redField, false);
  greenBox->onChange = [self](Control*) { self->onGrayEntered(); };
  addLabel("V:", 62, 95, 102, 113);
  valueBox = addNumberBox(78, 95, 118, 113, &valueField, false);
  valueBox->onChange = [self](Control*) { self->onGrayValueEntered(); };

  const float toggle[4] = {196, 56, 216, 76}, from[4] = {62, 33, 216, 53}, map[4] = {62, 10, 216, 30};
  buildSamplerControls(toggle, from, map);
}

// Reads only the first channel, so the colour passed in is expected to be grey. For a linear
// picker 0.214 becomes a value of about 0.5.
void GrayscalePickerWindow::setLinearColor(const float* p_rgba) {
  hue = saturation = 0.0f;
  value = activeGreysLinear() ? linearToSrgb(p_rgba[0]) : p_rgba[0];
}

// The inverse of setLinearColor; opacity is always returned as 1.
void GrayscalePickerWindow::getLinearColor(float* r_rgba) {
  const float g = activeGreysLinear() ? srgbToLinear(value) : value;
  r_rgba[0] = r_rgba[1] = r_rgba[2] = g;
  r_rgba[3] = 1.0f;
}

// A value of 0.5 gives 128 in the channel fields (127.5 rounded up) and 50 in valueField. The hex
// field comes after them because it is made from the fields.
void GrayscalePickerWindow::refreshControls() {
  hue = saturation = 0.0f;
  redField = greenField = blueField = static_cast<int32_t>(std::lround(value * 255.0f));
  hueField = saturationField = 0;
  valueField = static_cast<int32_t>(std::lround(value * 100.0f));
  hexField = hexOfFields();
  if (currentSwatch) currentSwatch->getQuad().setColour(value, value, value, 1.0f);
  if (rampCursor) {
    const float band = std::floor(value * 11.0f);
    // Centres the cursor on its band: 0.5 falls in band 5 and gives 5/11 + 1/22 = 0.5. A value of
    // 1 would give band 11, one too many, so the result is capped at 21/22, the middle of the top
    // band.
    const float c = std::min(band / 11.0f + 1.0f / 22.0f, 21.0f / 22.0f);
    const float iw = rampCursor->texture ? static_cast<float>(rampCursor->texture->desc().width) : 0.0f;
    const float ih = rampCursor->texture ? static_cast<float>(rampCursor->texture->desc().height) : 0.0f;
    // This cursor belongs to the window, so the ramp's own offset of 10 is added on both axes.
    rampCursor->getQuad().moveTo(std::floor(8.0f - iw / 2.0f) + 10.0f, std::floor(c * 234.0f - ih / 2.0f) + 10.0f);
  }
  if (valueStrip && valueCursor) {
    const float sw = valueStrip->getQuad().width(), sh = valueStrip->getQuad().height();
    const float cw = valueCursor->getQuad().width(), ch = valueCursor->getQuad().height();
    // This cursor belongs to the strip, so its position is relative to the strip and needs no
    // offset.
    valueCursor->getQuad().moveTo(std::floor(sw / 2.0f - cw / 2.0f), std::floor(sh * value - ch / 2.0f));
  }
}

void GrayscalePickerWindow::drawOverlay() {
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  GUIDraw::setBlendMode(0);
  GUIDraw::bindProgram(nullptr, 1);
  for (int i = 0; i <= 10; ++i) {
    const float g = static_cast<float>(i) / 10.0f;
    GUIQuad band = GUIQuad::rect(10.0f, kRampBottom + kBand * static_cast<float>(i), 26.0f,
                                 kRampBottom + kBand * static_cast<float>(i + 1));
    band.setColour(g, g, g, 1.0f);
    GUIDraw::addQuad(band);
  }
  // The bands are batched, so they are flushed before the blend mode changes and the cursor is
  // drawn on top.
  GUIDraw::flush();
  GUIDraw::setBlendMode(1);
  if (rampCursor && !rampCursor->isHidden()) rampCursor->drawSelf();
  cpr::Mat::pop();
}

}  // namespace orvo
