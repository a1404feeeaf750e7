// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// TargetSymmetry: what the symmetry tool's gizmo edits, the world frame of the brush's active
// symmetry plane (placement then base). An edit composes the gizmo's delta after the current
// world frame, expresses the result in the base frame again and stores it into the active
// plane (the mirror plane in mirror mode, else the radial one).
#pragma once

#include "viewport/vptooltransform.h"

namespace orvo {

class VPToolBrushSymmetry;
struct BrushSymmetrySettings;

class TargetSymmetry : public VPToolTransform::Target {
 public:
  // The tool is not counted: it owns the target.
  explicit TargetSymmetry(VPToolBrushSymmetry* p_tool) : tool(p_tool) {}

  bool isEmpty() override { return false; }
  bool isLocked() override { return false; }
  void getTransform(matrix& r_frame, bool p_worldSpace) override;
  bool setTransform(const matrix& p_delta, bool p_relative, bool p_pivotOnly, bool p_scaleOnly,
                    std::string p_undoLabel) override;

  // The world frame of a settings record: its placement then its base.
  static matrix worldFrame(const BrushSymmetrySettings& p_settings);
  // Stores a world frame into the record's active plane (made Custom); false, nothing changed,
  // for a frame that is not finite or whose base cannot be inverted.
  static bool storeWorldFrame(BrushSymmetrySettings& r_settings, const matrix& p_world);

  VPToolBrushSymmetry* tool;
  matrix identity = matrix::identity();
};

}  // namespace orvo
