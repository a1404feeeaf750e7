/*
 * Lays out the colour picker at fixed coordinates, measured from the bottom-left corner with y
 * upwards, and wires its controls to handlers that PickerWindow declares. buildControls creates
 * the picking areas first, then their cursors, the swatches, the number boxes and the sampler
 * controls. The boxes are handed pointers to integer fields of the window, and their change
 * callbacks carry no value, so the fields are what the two sides share. applySampleSource later
 * adjusts the place of the Map list to the field being edited.
 */
#include "gui/colorpickerwindow.h"

#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/imagebox.h"
#include "gui/listbox.h"
#include "gui/textbox.h"
#include "resource/textureresource.h"

namespace orvo {

ColorPickerWindow::ColorPickerWindow() : PickerWindow("Color Picker") {}

void ColorPickerWindow::buildControls() {
  setMinWidth(500.0f);
  setMinHeight(305.0f);
  setPreferredWidth(500.0f);
  setPreferredHeight(305.0f);
  clearDockingFlags();
  // The callbacks below capture this plain pointer, which holds no reference, so they may run only
  // while the window lives.
  PickerWindow* self = this;

  // The square's shading ramp is data, not a skin: its texels are plain values.
  square = addImageBox(false, 10, 40, 266, 296);
  cpr::TextureDesc rampDesc;
  // Clamping keeps filtering at the square's edges from blending in texels of the opposite edge.
  rampDesc.sampler.wrap[0] = rampDesc.sampler.wrap[1] = cpr::WRAP_CLAMP;
  square->setTexture(loadControlImage("colorpickergamma.tga", rampDesc));
  square->setDrawFrame(false);
  square->setDecodeGamma(true);
  square->onPick = [self] { self->onSquarePicked(); };
  squareCursor = addCursor("colorpickercursor.tga", square);

  hueStrip = addImageBox(false, 276, 40, 292, 296);
  hueStrip->setTexture(loadControlImageSRGB("colorpickerhue.tga"));
  hueStrip->onPick = [self] { self->onHuePicked(); };
  saturationStrip = addImageBox(false, 302, 40, 318, 296);
  saturationStrip->setDecodeGamma(true);
  saturationStrip->getQuad().setVertexColour(GUIQuad::TOP_LEFT, 1, 0, 0, 1);
  saturationStrip->getQuad().setVertexColour(GUIQuad::TOP_RIGHT, 1, 0, 0, 1);
  saturationStrip->onPick = [self] { self->onSaturationPicked(); };
  valueStrip = addImageBox(false, 328, 40, 344, 296);
  valueStrip->setDecodeGamma(true);
  // Red top corners and black bottom corners make the strip fade from full value to zero.
  valueStrip->getQuad().setVertexColour(GUIQuad::TOP_LEFT, 1, 0, 0, 1);
  valueStrip->getQuad().setVertexColour(GUIQuad::TOP_RIGHT, 1, 0, 0, 1);
  valueStrip->getQuad().setVertexColour(GUIQuad::BOTTOM_LEFT, 0, 0, 0, 1);
  valueStrip->getQuad().setVertexColour(GUIQuad::BOTTOM_RIGHT, 0, 0, 0, 1);
  valueStrip->onPick = [self] { self->onValuePicked(); };
  hueCursor = addCursor("colorpickerslidercursor.tga", hueStrip);
  saturationCursor = addCursor("colorpickerslidercursor.tga", saturationStrip);
  valueCursor = addCursor("colorpickerslidercursor.tga", valueStrip);

  // The two swatches meet at y = 269.5 with no gap, so the current and previous colours can be
  // compared directly.
  currentSwatch = addImageBox(false, 354, 269.5f, 414, 296);
  currentSwatch->setDecodeGamma(true);
  previousSwatch = addImageBox(false, 354, 243, 414, 269.5f);
  previousSwatch->setDecodeGamma(true);
  previousSwatch->onPick = [self] { self->onPreviousPicked(); };

  buildCommon(291.0f);

  similarButton = addButton("Similar", 354, 211, 414, 227);
  similarButton->clickCallback = [self](Button*) { self->onSimilar(); };
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 5; ++r) {
      // Rows run downwards from y = 210: c = 1, r = 2 gives x0 = 369 and y0 = 165. A 14-unit
      // swatch in a 15-unit step leaves a gap of one unit.
      const float x0 = 354.0f + 15.0f * static_cast<float>(c), y0 = 210.0f - 15.0f * static_cast<float>(r + 1);
      ImageBox* swatch = addImageBox(true, x0, y0, x0 + 14.0f, y0 + 14.0f);
      swatch->setDragPick(false);
      swatch->setDecodeGamma(true);
      // The swatch pointer is captured by value, so the shared handler learns which swatch was
      // picked.
      swatch->onPick = [self, swatch] { self->onSwatchPicked(swatch); };
      // Stored column by column: c = 1, r = 2 goes to index 7, and the last swatch to index 19.
      similarSwatches[c * 5 + r] = swatch;
    }
  }
  saveButton = addButton("Save", 430, 211, 490, 227);
  saveButton->clickCallback = [self](Button*) { self->onSave(); };
  buildSavedSwatches(430.0f, 210.0f, true);

  addLabel("#:", 354, 103, 409, 121);
  hexBox = addNumberBox(370, 103, 425, 121, &hexField, true);
  hexBox->onChange = [self](Control*) { self->onHexEntered(); };
  const char* rgbLabels[3] = {"R:", "G:", "B:"};
  int32_t* rgbFields[3] = {&redField, &greenField, &blueField};
  TextBox** rgbBoxes[3] = {&redBox, &greenBox, &blueBox};
  for (int k = 0; k < 3; ++k) {
    // Boxes 18 units high in steps of 20: k = 2 spans y 39 to 57. The H, S, V rows use the same
    // formula and so line up.
    const float y0 = 79.0f - 20.0f * static_cast<float>(k), y1 = 97.0f - 20.0f * static_cast<float>(k);
    addLabel(rgbLabels[k], 354, y0, 394, y1);
    *rgbBoxes[k] = addNumberBox(370, y0, 410, y1, rgbFields[k], false);
    (*rgbBoxes[k])->onChange = [self](Control*) { self->onRgbEntered(); };
  }
  // The unit sign sits after sixteen blanks, to the right of its box; U+00BA stands for degrees.
  const char* hsvLabels[3] = {"H:                \xC2\xBA", "S:                %", "V:                %"};
  int32_t* hsvFields[3] = {&hueField, &saturationField, &valueField};
  TextBox** hsvBoxes[3] = {&hueBox, &saturationBox, &valueBox};
  for (int k = 0; k < 3; ++k) {
    const float y0 = 79.0f - 20.0f * static_cast<float>(k), y1 = 97.0f - 20.0f * static_cast<float>(k);
    addLabel(hsvLabels[k], 425, y0, 465, y1);
    *hsvBoxes[k] = addNumberBox(441, y0, 481, y1, hsvFields[k], false);
    (*hsvBoxes[k])->onChange = [self](Control*) { self->onHsvEntered(); };
  }

  const float toggle[4] = {10, 10, 30, 30}, from[4] = {40, 10, 180, 30}, map[4] = {290, 10, 418, 30};
  buildSamplerControls(toggle, from, map);

  // The layout request comes last, once the controls it has to place have been added.
  GUIQuad q = quad;
  q.setHeight(getPreferredHeight());
  setQuad(q);
  requestLayout();
}

void ColorPickerWindow::applySampleSource(const ColorSampleSource& p_source) {
  // The base runs first, so the Map list position set below is the one that stays.
  PickerWindow::applySampleSource(p_source);
  if (mapList && p_source.showMapList) {
    // With the From list ending at x = 180, the Map list spans 190 to 344; without it, 40 to 194.
    const float x = p_source.showSourceList ? 190.0f : 40.0f;
    mapList->setQuad(GUIQuad::rect(x, 10, x + 154.0f, 30));
  }
}

}  // namespace orvo
