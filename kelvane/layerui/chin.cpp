/*
 * Hands drag and drop calls to the group's row with the same coordinates and payload, so the row's
 * own rules decide the outcome. Without a row, drops are refused and drag notices are ignored.
 */
#include "layerui/chin.h"

#include "layerui/rowitem.h"

namespace orvo {

Chin::Chin(RowItem* p_groupRow) : groupRow(p_groupRow) { quad.setRect(0, 0, kWidth, kHeight); }

bool Chin::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  return groupRow && groupRow->acceptsDrop(p_x, p_y, p_payload);
}

bool Chin::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  return groupRow && groupRow->drop(p_x, p_y, p_payload);
}

void Chin::onDragOver(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  if (groupRow) groupRow->onDragOver(p_x, p_y, p_payload);
}

void Chin::onDragLeave(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  if (groupRow) groupRow->onDragLeave(p_x, p_y, p_payload);
}

}  // namespace orvo
