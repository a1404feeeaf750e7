#include "layerui/rowitem.h"

#include <algorithm>

#include "gui/guidraw.h"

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

}  // namespace orvo
