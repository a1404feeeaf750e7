// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// A layout window that reports its current width and its content height and stretches both
// ways: the container of rows that change with a setting (the projection drawer's method rows).
#pragma once

#include "core/function.h"
#include "gui/autowindow.h"

namespace orvo {

class AutoVerticalStretchyWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("AVSW");

  uint32_t typeCode() const override { return kTypeCode; }
  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;

  // Run with the content height after the rows were rebuilt and sized.
  Function<void(float)> onContentHeight;
};

}  // namespace orvo
