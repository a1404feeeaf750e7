// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolDirection: the rotation gizmo (ROT8, "Rotation": the three rings and the view ring)
// aiming a direction another object owns, through a ToolTargetDirection. The tool's numeric
// rotation and the owner's angles are equal after every edit: the numeric fields start from the
// owner's angles, and each drag step and each typed edit copies the numeric rotation into the
// owner. A press off the rings neither selects nor deselects. After the gizmo it draws the
// direction: a white line along the frame's Y axis and a green one the other way.
//
// buildDirectionFields makes the owner's "Custom Direction" section: X, Y and Z as a number box
// and a spinner each, bound to the owner's angles, each edit calling the owner's callback (which
// copies the angles into the tool and applies them). Main thread only.
#pragma once

#include "core/function.h"
#include "viewport/tooltargetdirection.h"
#include "viewport/vptoolrotationonly.h"

namespace orvo {

class Control;
class Drawer;

class VPToolDirection : public VPToolRotationOnly {
 public:
  explicit VPToolDirection(SmartReference<ToolTargetDirection> p_target);

  bool allowsSelection() override { return false; }
  bool mouseDown(const ToolInput& p_input) override;
  void applyUserTransform() override;
  void dragHandle(const ViewBlock& p_view, const Vector3& p_previousOrigin, const Vector3& p_origin,
                  const Vector3& p_previousDirection, const Vector3& p_direction) override;
  void drawSceneOverlay(const SceneRenderOptions& p_options) override;
  void setActive(bool p_on) override;

  ToolTargetDirection* directionTarget() const { return static_cast<ToolTargetDirection*>(target.get()); }
  // The numeric rotation from the owner's angles (the gizmo's accumulated edit with it).
  void syncFromDirection();

 private:
  void copyToDirection();
};

// The "Custom Direction" drawer over three angles; r_boxes (may be null) gets the X, Y and Z
// number boxes.
SmartReference<Drawer> buildDirectionFields(const Function<void(Control*)>& p_changed, float* p_angles,
                                            SmartReference<Control>* r_boxes = nullptr);

}  // namespace orvo
