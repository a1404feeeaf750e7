// The drop target of a texture-project panel: a material dropped anywhere on it is linked to
// its object's project (as a user's pick, refreshing the input maps); anything else is refused.
#pragma once

#include "core/smartreference.h"
#include "gui/autowindow.h"
#include "layerui/panelobjectref.h"

namespace orvo {

class PainterSceneObject;

class PSODropper : public AutoWindow {
 public:
  explicit PSODropper(PainterSceneObject* p_object);
  ~PSODropper() override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // Not counted: a panel left on screen does not keep a deleted object alive.
  PanelObjectRef object;
};

}  // namespace orvo
