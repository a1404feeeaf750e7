/*
 * Draws a labelled chip and forwards its close button's click to closeCallback. The owner sets
 * that callback, sizes the tag with widthFor and places it with setQuad, which also moves the
 * button.
 */
#include "gui/searchtag.h"

#include <cmath>

#include "cpr/mat.h"
#include "gui/button.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

SearchTag::SearchTag(const std::string& p_label) : background(loadControlImageSRGB("browsertag.tga")) {
  text = p_label;
  SmartReference<Button> button(new Button());
  button->setIcon(loadControlImageSRGB("browsertagclose.tga"));
  button->setCompact(true);
  button->setFlat(true);
  // setQuad later reads the width of 8 back from here; the height is replaced to suit the tag.
  button->setQuad(GUIQuad::rect(0.0f, 0.0f, 8.0f, 8.0f));
  button->clickCallback = [this](Button*) {
    // The callback may remove this tag from its parent, so a reference holds it until the call
    // returns.
    SmartReference<Control> keep(this);
    closeCallback();
  };
  closeButton = button.get();
  addChild(SmartReference<Control>(button.get()));
}

SearchTag::~SearchTag() {
  closeButton = nullptr;
  background = nullptr;
}

// The result fits only if p_style measures like the tag's own textStyle, which drawSelf uses.
// Widths of 7, 30.5 and 20 give 64.5, rounded up to 65.
float SearchTag::widthFor(const TextStyle& p_style, const std::string& p_label) {
  return std::ceil(2.0f * measureTextWidth(p_style, "_") + measureTextWidth(p_style, p_label.c_str()) +
                   measureTextWidth(p_style, "_x_"));
}

void SearchTag::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  if (!closeButton) return;
  const float tw = quad.width(), th = quad.height();
  const float bw = closeButton->getQuad().width();
  // Relative to the tag's lower left corner: a tag of 60 by 18 puts the button at 48 to 56 across
  // and 4 to 14 up.
  closeButton->setQuad(GUIQuad::rect(tw - bw - 4.0f, 4.0f, tw - 4.0f, th - 4.0f));
}

void SearchTag::drawSelf() {
  GUIDraw::setBlendMode(0);
  if (background) {
    GUIDraw::bindProgram(&background->texture(), 0);
    GUIDraw::addQuad(quad);
    GUIDraw::flush();
  }
  GUIDraw::setBlendMode(1);
  TextStyle style = textStyle;
  style.setColor(1.0f, 1.0f, 1.0f, 1.0f);
  cpr::Mat::push();
  // y in the bar's space: the label sits centred in the bar's 24-unit height.
  cpr::Mat::translate2D(quad.left() + std::ceil(measureTextWidth(textStyle, "_")), (24.0f - textStyle.size) * 0.5f);
  // Passing the label as an argument keeps a percent sign in it from being read as a format.
  drawFormattedText(style, "%s", text.c_str());
  cpr::Mat::pop();
}

}  // namespace orvo
