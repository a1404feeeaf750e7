/*
 * Zeroes the horizontal margin and hands the other spacings back unchanged.
 */
#include "gui/autocontainer.h"

namespace orvo {

AutoContainer::AutoContainer() : AutoWindow(nullptr) {
  setSpacing(0.0f, marginY, itemSpacing, rowSpacing);
  setStretch(true, true);
}

}  // namespace orvo
