// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ToolTargetColorPicker: the transform target of the colour picker tool. It is never empty and
// always locked, its frame is the identity and it ignores every edit, so the picker shows no
// gizmo and edits nothing. Main thread only.
#pragma once

#include <string>

#include "viewport/vptooltransform.h"

namespace orvo {

class ToolTargetColorPicker : public VPToolTransform::Target {
 public:
  bool isEmpty() override { return false; }
  bool isLocked() override { return true; }
  void getTransform(matrix& r_frame, bool) override { r_frame = matrix::identity(); }
  bool setTransform(const matrix&, bool, bool, bool, std::string) override { return false; }
};

}  // namespace orvo
