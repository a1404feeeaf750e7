/*
 * Draws a swatch whose opacity follows an integer reached through converter(), and flips that
 * integer on a left press. Beside it sits the shared table of label images, which stays empty
 * until loadColourLabelImages runs with GUIDraw initialised.
 */
#include "app/filtertoggle.h"

#include <string>

#include "gui/guidraw.h"

namespace orvo {

namespace {

SmartReference<TextureResource>* colourLabelTable() {
  static SmartReference<TextureResource> table[8];
  return table;
}

void drawImage(TextureResource* p_image, const GUIQuad& p_rect, float p_alpha) {
  if (!p_image) return;
  GUIQuad q = p_rect;
  q.setColour(1.0f, 1.0f, 1.0f, p_alpha);
  q.setUV(0.0f, 0.0f, 1.0f, 1.0f);
  GUIDraw::bindProgram(&p_image->texture(), 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
}

}  // namespace

TextureResource* colourLabelImage(int p_label) {
  // A label outside 0 to 7 gives null, so callers can pass a node's filter unchecked but must test
  // the result.
  return p_label >= 0 && p_label < 8 ? colourLabelTable()[p_label].get() : nullptr;
}

void loadColourLabelImages() {
  if (!GUIDraw::isInitialized()) return;
  for (int i = 0; i < 8; ++i)
    colourLabelTable()[i] = loadControlImageClamped(("browserfilter" + std::to_string(i) + ".tga").c_str());
}

FilterToggle::FilterToggle(const char*) {
  if (GUIDraw::isInitialized()) {
    // The default swatch, used until setSwatch replaces it.
    swatchImage = loadControlImageClamped("browserfilter7.tga");
    hoverImage = loadControlImageClamped("browserfilterhover.tga");
  }
}

FilterToggle::~FilterToggle() = default;

void FilterToggle::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = 24.0f;
  r_height = 20.0f;
  r_stretchX = r_stretchY = false;
}

float FilterToggle::swatchOpacity() const {
  if (isHovered(true)) return 1.0f;
  // The cast is needed because converter() is not const; the value is only read here.
  const bool on = const_cast<FilterToggle*>(this)->converter().getInt() != 0;
  return on || marked ? 0.8f : 0.1f;
}

void FilterToggle::drawSelf() {
  const float x = quad.left(), y = quad.bottom();
  if (isHovered(true)) drawImage(hoverImage.get(), quad, 1.0f);
  // Drawn after the hover image so that it lies on top; in the 24 x 20 layout size it leaves
  // margins of 4 and 2.
  drawImage(swatchImage.get(), GUIQuad::rect(x + 4.0f, y + 2.0f, x + 20.0f, y + 18.0f), swatchOpacity());
}

void FilterToggle::onMouseDown(MouseButton p_button, float, float, const Input&) {
  if (p_button != LEFT) return;
  // A value of 5 becomes 0, and the next press makes it 1. The write comes first, so onToggle sees
  // the new value.
  converter().setInt(converter().getInt() == 0 ? 1 : 0);
  if (onToggle) onToggle();
}

}  // namespace orvo
