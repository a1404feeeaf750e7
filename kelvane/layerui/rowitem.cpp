#include "layerui/rowitem.h"

#include <algorithm>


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

void RowItem::drawSelf() {}

void RowItem::onMouseDown(MouseButton p_button, float, float, const Input& p_input) {
  if (p_button == LEFT && onSelect) onSelect(this, false, p_input);
}

void RowItem::onMouseUp(MouseButton p_button, float, float, const Input& p_input) {
  if (p_button == LEFT && onSelect) onSelect(this, true, p_input);
}

}  // namespace orvo
