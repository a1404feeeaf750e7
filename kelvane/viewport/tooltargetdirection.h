// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolTargetDirection: a direction that belongs to another object (a layer effect's custom
// direction) edited with the rotation gizmo. The direction is three Euler angles in degrees
// (rotation about X, Y, Z; the frame R_Y R_X R_Z at the world origin) and, where the owner keeps
// one, a fourth value written as 0. Every stored angle lies in [0, 360); a frame that gives no
// finite angle stores 0 for it. Edits name the undo step "Change Direction". The owner and its
// angles are borrowed: the owner outlives the target.
#pragma once

#include "viewport/vptooltransform.h"

namespace orvo {

class ToolTargetDirection : public VPToolTransform::Target {
 public:
  // p_direction: the owner's angles, 4 floats (p_hasFourth) or 3; may be null.
  ToolTargetDirection(void* p_owner, float* p_direction, bool p_hasFourth = true)
      : owner(p_owner), direction(p_direction), hasFourth(p_hasFourth) {}

  bool isEmpty() override { return direction == nullptr || !(flags ? flags[1] : enabled); }
  bool isLocked() override { return flags ? flags[0] : locked; }
  void getTransform(matrix& r_frame, bool p_worldSpace) override;
  bool setTransform(const matrix& p_delta, bool p_relative, bool p_pivotOnly, bool p_scaleOnly,
                    std::string p_undoLabel) override;

  // The frame of three angles (degrees): R_Y(y) R_X(x) R_Z(z), no translation.
  static matrix frameOf(const float p_degrees[3]);
  // A frame's angles in degrees, each in [0, 360) (a non-finite one 0).
  static void anglesOf(const matrix& p_frame, float r_degrees[3]);
  // An angle in degrees brought into [0, 360); a non-finite one is 0.
  static float wrapDegrees(float p_degrees);
  void setFromAngles(float p_x, float p_y, float p_z);
  void setFromMatrix(const matrix& p_frame);

  void* owner;
  float* direction;
  bool hasFourth;
  bool locked = false;
  bool enabled = true;
  // The owner's own locked and enabled flags, when it keeps them (they then stand for the two
  // above and follow the owner's changes).
  const bool* flags = nullptr;
};

}  // namespace orvo
