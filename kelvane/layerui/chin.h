// The thin bar under the lowest member row of an open group that closes the group's block in
// the Layers window's list. Drags over it are the group row's: they are handed to that row
// unchanged.
#pragma once

#include "gui/control.h"

namespace orvo {

class RowItem;

class Chin : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("CHIN");
  static constexpr float kWidth = 65.0f;
  static constexpr float kHeight = 5.0f;

  explicit Chin(RowItem* p_groupRow);
  uint32_t typeCode() const override { return kTypeCode; }
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragOver(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragLeave(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  RowItem* groupRow;  // not counted: the row outlives its chins
};

}  // namespace orvo
