/*
 * Runs several Slider knobs on one track. The knobs are outside the control tree, so this control
 * does for them what a parent would: it converts points, assigns their quads, draws them from its
 * own origin and forwards input, hover, enabling and leaving the tree. Range, exponent and centre
 * are shared and pushed to the knobs by applyRange. layoutKnobs runs again after a held knob is
 * dragged or released, because the inner knobs' track may depend on where the outer two stand.
 */
#include "gui/multislider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/textlayout.h"

namespace orvo {

MultiSlider::MultiSlider(const char* p_label) {
  frameImage = loadControlImageSRGB("sliderframe.tga");
  if (p_label) text = p_label;
}

MultiSlider::~MultiSlider() { knobs.clear(); }

// After the conversion to the parent's space the quad's corner is subtracted, so (0, 0) is the
// bottom left corner, the same origin the knobs' quads use.
void MultiSlider::localPoint(float& r_x, float& r_y) const {
  toParentLocal(r_x, r_y);
  r_x -= quad.left();
  r_y -= quad.bottom();
}

Slider* MultiSlider::addKnob(const char* p_label, float p_value) {
  SmartReference<Slider> knob(new Slider(p_label));
  if (preciseStyle) knob->setKnobImages("sliderknobprecise.tga", "sliderknobprecisehover.tga");
  return addKnob(std::move(knob), p_value);
}

Slider* MultiSlider::addKnob(SmartReference<Slider> p_knob, float p_value) {
  if (!p_knob) return nullptr;
  SmartReference<Slider> knob = std::move(p_knob);
  knob->setShowCaption(false);
  knob->setDrawFrame(false);
  knob->setDragAnywhere(false);
  knob->setWidthFromCaption(false);
  knob->converter().setFloat(p_value);
  // A knob goes after those of equal value: adding 0.5 to 0.2 and 0.5 puts it third. Later drags
  // do not reorder the list, so an index keeps naming the same knob until another is inserted or
  // removed.
  auto at = std::find_if(knobs.begin(), knobs.end(),
                         [p_value](const SmartReference<Slider>& k) { return k->value() > p_value; });
  // Taken before the move below, which leaves knob empty.
  Slider* raw = knob.get();
  knobs.insert(at, std::move(knob));
  applyRange();
  layoutKnobs();
  return raw;
}

// Labels need not be unique; the first match wins, and a null or unknown label gives null.
Slider* MultiSlider::findKnob(const char* p_label) const {
  if (!p_label) return nullptr;
  for (const SmartReference<Slider>& k : knobs)
    if (std::strcmp(k->getText(), p_label) == 0) return k.get();
  return nullptr;
}

void MultiSlider::setRange(float p_minimum, float p_maximum) {
  rangeMin = p_minimum;
  rangeMax = p_maximum;
  applyRange();
}

void MultiSlider::applyRange() {
  for (const SmartReference<Slider>& k : knobs) {
    k->setRange(rangeMin, rangeMax);
    k->setExponent(knobParamA > 0.0f ? knobParamA : 1.0f);
    k->setCenter(knobParamB);
  }
}

void MultiSlider::setKnobTooltip(const char* p_label, const char* p_key) {
  if (Slider* k = findKnob(p_label)) k->setKnobTooltip(p_key);
  layoutKnobs();
}

void MultiSlider::bindKnob(const char* p_label, float* p_value) {
  if (Slider* k = findKnob(p_label)) k->bindFloat(p_value);
  layoutKnobs();
}

void MultiSlider::setQuad(const GUIQuad& p_quad) {
  Control::setQuad(p_quad);
  layoutKnobs();
}

void MultiSlider::layoutKnobs() {
  GUIQuad track;
  track.setRect(0.0f, 0.0f, quad.width(), quad.height());
  // Every knob gets the full track first, so the outer two are measured on it and not on a
  // narrower one from an earlier layout.
  for (const SmartReference<Slider>& k : knobs) k->setQuad(track);
  if (!confineInner || knobs.size() < 3) return;
  const GUIQuad first = knobs.front()->knobRect(), last = knobs.back()->knobRect();
  float L = std::min(first.left(), last.left());
  // The min and max allow for outer knobs that have passed each other. With left edges at 20 and
  // 80 and a width of 10, the span is 20 to 90, and the inset below makes it 22 to 88.
  float R = std::max(first.left(), last.left()) + first.width();
  const float B = std::min(first.bottom(), last.bottom());
  const float T = std::max(first.bottom(), last.bottom()) + last.height();
  // A span of 4 or less is not inset, since taking 2 from each side would leave no width or a
  // negative one.
  if (R - L > 4.0f) {
    L += 2.0f;
    R -= 2.0f;
  }
  GUIQuad inner;
  inner.setRect(L, B, R, T);
  // Writing i + 1 < size rather than subtracting from the unsigned size leaves out the last knob
  // without a wrap.
  for (size_t i = 1; i + 1 < knobs.size(); ++i) knobs[i]->setQuad(inner);
}

void MultiSlider::getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) {
  r_width = std::max(96.0f, 2.0f * measureTextWidth(textStyle, text.c_str()));
  r_height = preciseStyle ? 16.0f : std::floor(1.25f * textStyle.size);
  r_stretchX = true;
  r_stretchY = stretchY;
}

void MultiSlider::setEnabled(bool p_enabled) {
  enabled = p_enabled;
  for (const SmartReference<Slider>& k : knobs) k->setEnabled(p_enabled);
}

void MultiSlider::setHovered(bool p_hovered) {
  hovered = p_hovered;
  for (const SmartReference<Slider>& k : knobs) k->setHovered(p_hovered);
}

void MultiSlider::onLeaveTree() {
  for (const SmartReference<Slider>& k : knobs) k->onLeaveTree();
}

void MultiSlider::drawSelf() {
  if (!GUIDraw::isQuadVisible(quad)) return;
  if (!preciseStyle) {
    if (frameImage) {
      GUIQuad q = quad;
      if (!enabled) q.setColour(0.5f, 0.5f, 0.5f, 0.5f);
      GUIDraw::bindProgram(&frameImage->texture(), 0);
      GUIDraw::drawNineSlice(q, static_cast<int>(frameImage->desc().width),
                             static_cast<int>(frameImage->desc().height), true);
      GUIDraw::flush();
    }
    const float T = measureTextWidth(textStyle, text.c_str());
    TextStyle style = textStyle;
    if (!enabled) style.setColor(0.0f, 0.0f, 0.0f, 0.5f);
    cpr::Mat::push();
    cpr::Mat::translate2D(std::floor(quad.centreX() - T * 0.5f), std::floor(quad.centreY() - textStyle.size * 0.5f));
    drawFormattedText(style, "%s", text.c_str());
    cpr::Mat::pop();
  }
  cpr::Mat::push();
  // The knobs' quads start at (0, 0), so the origin has to move to this control's corner before
  // they draw.
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  for (const SmartReference<Slider>& k : knobs) k->drawHorizontal();
  cpr::Mat::pop();
}

void MultiSlider::onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (!enabled || knobs.empty()) return;
  SmartReference<Control> keep(this);
  localPoint(p_x, p_y);
  const size_t n = knobs.size();
  // The random start lets knobs lying on the same spot take turns at being picked. With r >> 7
  // equal to 5 and three knobs, the order tried is 2, 0, 1.
  const size_t r = static_cast<size_t>(std::rand());
  for (size_t i = 0; i < n; ++i) {
    SmartReference<Slider> k = knobs[((r >> 7) + i) % n];
    k->onMouseDown(p_button, p_x, p_y, p_input);
    if (k->isDragging()) break;
  }
}

void MultiSlider::onMouseDrag(MouseButton p_button, float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) {
  if (!enabled) return;
  SmartReference<Control> keep(this);
  localPoint(p_x, p_y);
  bool held = false;
  // The copy keeps the loop and its knobs valid if a knob's handler changes the list.
  const std::vector<SmartReference<Slider>> list = knobs;
  for (const SmartReference<Slider>& k : list) {
    held = held || k->isDragging();
    k->onMouseDrag(p_button, p_x, p_y, p_dx, p_dy, p_input);
  }
  if (!held) return;
  layoutKnobs();
  dragCallback.invokeWithSender(this, this);
}

void MultiSlider::onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) {
  if (!enabled) return;
  SmartReference<Control> keep(this);
  localPoint(p_x, p_y);
  bool held = false;
  const std::vector<SmartReference<Slider>> list = knobs;
  for (const SmartReference<Slider>& k : list) {
    // Read before the release is forwarded, because the release may end the knob's drag and the
    // callback below would then be missed.
    held = held || k->isDragging();
    k->onMouseUp(p_button, p_x, p_y, p_input);
  }
  if (!held) return;
  layoutKnobs();
  releaseCallback.invokeWithSender(this, this);
}

void MultiSlider::onMouseMove(float p_x, float p_y, float p_dx, float p_dy, const Input& p_input) {
  if (!enabled) return;
  localPoint(p_x, p_y);
  const std::vector<SmartReference<Slider>> list = knobs;
  for (const SmartReference<Slider>& k : list) k->onMouseMove(p_x, p_y, p_dx, p_dy, p_input);
}

}  // namespace orvo
