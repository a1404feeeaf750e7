// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VPToolLayerEraser (LPER, "Erase"): the layer painter with its erase flag set, published to the
// painting engine every frame while it is the active tool, so its strokes remove paint. It
// shares every other operation, panel and setting with the painter.
#pragma once

#include "tools/vptoollayerpainter.h"

namespace orvo {

class VPToolLayerEraser : public VPToolLayerPainter {
 public:
  VPToolLayerEraser();
  uint32_t getTypeCode() const override;
  const char* getName() const override;
};

}  // namespace orvo
