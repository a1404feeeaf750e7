#include "layerui/rowitem.h"

#include <algorithm>

#include "cpr/mat.h"
#include "gui/guidraw.h"
#include "gui/textdraw.h"
#include "gui/theme.h"


namespace orvo {

float RowItem::indent() const {
  float units = 0;
  for (const Layer* at = layer; at && at->parent; at = at->parent) {
    const Layer* parent = at->parent;
    const bool inMasks = std::any_of(parent->masks.begin(), parent->masks.end(),
                                     [&](const SmartReference<Layer>& p_mask) { return p_mask.get() == at; });
    if (parent->isGroup() && parent->parent && !inMasks) units += 5;
  }
  return units;
}

void RowItem::drawSelf() {
  if (!layer || !GUIDraw::isQuadVisible(quad)) return;
  const bool isSelected = selected && selected(layer);
  cpr::Mat::push();
  cpr::Mat::translate2D(quad.left(), quad.bottom());
  const float W = quad.width(), H = quad.height();
  GUIQuad q;
  q.setRect(0.0f, 1.0f, W, H);
  const ThemeColor& fill = isSelected ? themeColorGray6C() : hovered ? themeColorGray4D() : themeColorGray26();
  q.setColour(fill.r, fill.g, fill.b, 1.0f);
  GUIDraw::bindProgram(nullptr, 0);
  GUIDraw::addQuad(q);
  GUIDraw::flush();
  TextStyle style = textStyle;
  if (!layer->visible) style.setColor(0.5f, 0.5f, 0.5f, 1.0f);
  cpr::Mat::translate2D(8.0f + 10.0f * float(std::max(0, depth - 1)), 0.5f * (H + style.size) - style.size);
  drawFormattedText(style, "%s", layer->name.c_str());
  cpr::Mat::pop();
}

void RowItem::onMouseDown(MouseButton p_button, float, float, const Input& p_input) {
  if (p_button == LEFT && onSelect) onSelect(this, false, p_input);
}

void RowItem::onMouseUp(MouseButton p_button, float, float, const Input& p_input) {
  if (p_button == LEFT && onSelect) onSelect(this, true, p_input);
}

}  // namespace orvo
