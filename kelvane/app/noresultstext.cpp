/*
 * Draws a one-line notice in which two words act as a link. The text is a child control; linkSpan
 * works out where the link lies, and both the underline and the mouse test use it, so the two stay
 * in step.
 */
#include "app/noresultstext.h"

#include <cmath>

#include "gui/guidraw.h"
#include "gui/text.h"
#include "gui/textlayout.h"

namespace orvo {

NoResultsText::NoResultsText(const char*) {
  SmartReference<Text> text(new Text(kText));
  text->setQuad(GUIQuad::rect(0.0f, 0.0f, 130.0f, 16.0f));
  // Keeps the text from taking the mouse, so that the release reaches this control.
  text->setHitTestable(false);
  m_text = text.get();
  addChild(SmartReference<Control>(text.get()));
}

NoResultsText::~NoResultsText() = default;

void NoResultsText::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  float w = 0.0f, h = 0.0f;
  measureText(m_text->getTextStyle(), w, h, kText);
  r_width = w;
  r_height = h;
  r_stretchX = r_stretchY = false;
}

// Measured back from the right edge, so the control must be as wide as its text: at width 130,
// with "?" 6 and the link 60 wide, the span is 64 to 124.
void NoResultsText::linkSpan(float& r_from, float& r_to) const {
  const TextStyle& style = m_text->getTextStyle();
  const float question = std::floor(measureTextWidth(style, "?"));
  const float link = std::floor(measureTextWidth(style, "Clear Filters"));
  r_to = quad.width() - question;
  r_from = r_to - link;
}

void NoResultsText::drawSelf() {
  float from = 0.0f, to = 0.0f;
  linkSpan(from, to);
  GUIQuad line = GUIQuad::rect(quad.left() + from, quad.bottom(), quad.left() + to, quad.bottom() + 1.0f);
  line.setColour(0.6f, 0.6f, 0.6f, 1.0f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(line);
  GUIDraw::flush();
}

void NoResultsText::onMouseUp(MouseButton, float p_x, float p_y, const Input&) {
  toLocal(this, p_x, p_y);
  float from = 0.0f, to = 0.0f;
  linkSpan(from, to);
  if (p_y >= 0.0f && p_y <= quad.height() && p_x >= from && p_x <= to && onClick) onClick();
}

}  // namespace orvo
