// Where a point lies on a layer row of the Layers window, as a bit set (local coordinates: x
// from the row's left edge, y up from its bottom edge):
//   0x1 inside the row, 0x2 over the content thumbnail, 0x4 over the mask thumbnail,
//   0x8 upper half, 0x10 lower half, 0x20 within 8 units of the top, 0x40 within 8 of the
//   bottom, 0x80 top quarter, 0x100 bottom quarter (all only with 0x1), and 0x200 outside the
//   row but inside the chin that closes the open group this row heads.
// The thumbnails' places follow the row's depth: the content thumbnail starts 27 + 28 d units
// in, 14 less for each enclosing group reached through content lists; the mask thumbnail sits
// 28 units to its right when the layer has a mask base effect.
#pragma once

#include <cstdint>

#include "gui/guiquad.h"

namespace orvo {

class Layer;
class RowItem;

// Whether the layer is one of the parent's masks.
bool isMaskOfLayer(const Layer* p_layer, const Layer* p_parent);

enum RowZone : uint32_t {
  ZONE_ROW = 0x1,
  ZONE_CONTENT_THUMB = 0x2,
  ZONE_MASK_THUMB = 0x4,
  ZONE_UPPER = 0x8,
  ZONE_LOWER = 0x10,
  ZONE_TOP_EDGE = 0x20,
  ZONE_BOTTOM_EDGE = 0x40,
  ZONE_TOP_QUARTER = 0x80,
  ZONE_BOTTOM_QUARTER = 0x100,
  ZONE_CHIN = 0x200,
};

// What a hovering drag opened on a row, so that leaving undoes it and a drop keeps it.
struct RowSpringState {
  bool springExpanded = false;
  bool springOpened = false;
  int32_t springMaskToggles = 0;
  double lastDragOverTime = -1.0e9;  // GUI clock, seconds
  uint32_t lastZone = 0;             // the zone of the last drag-over
  float lastPointerX = 0.0f;         // its root-space x
};

// The thumbnails in the row's own space; false for the mask thumbnail when it is hidden.
GUIQuad rowContentThumbnail(const RowItem& p_row);
bool rowMaskThumbnail(const RowItem& p_row, GUIQuad& r_quad);
uint32_t rowDropZoneAt(const RowItem& p_row, float p_x, float p_y);
// The same for a point in the row's parent (the list pane's) space.
uint32_t rowDropZoneInParent(const RowItem& p_row, float p_x, float p_y);

}  // namespace orvo
