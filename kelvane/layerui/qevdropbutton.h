// A tool button that also takes dragged layer rows: the drop runs its drop callback with the
// dragged layers (the Layers window's duplicate, group and trash buttons).
#pragma once

#include <functional>
#include <vector>

#include "gui/button.h"

namespace orvo {

class Layer;

class QevDropButton : public Button {
 public:
  static constexpr uint32_t kTypeCode = controlCode("QEVB");

  explicit QevDropButton(const char* p_label = nullptr) : Button(p_label) {}
  uint32_t typeCode() const override { return kTypeCode; }

  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragOver(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void onDragLeave(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  // Shown pressed while it is the drop target of a drag it would take.
  void animateSelf() override;

  std::function<void(const std::vector<SmartReference<Layer>>&)> dropCallback;
  bool dropHighlight = false;
};

}  // namespace orvo
