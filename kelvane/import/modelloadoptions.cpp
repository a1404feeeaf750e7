// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/modelloadoptions.h"

namespace orvo {

double modelUnitSize(int32_t p_unit) {
  static const double s_metres[kModelUnitCount] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344};
  // Every table entry and the fallback are above zero, so modelImportFactor can divide by any
  // result.
  return p_unit >= 0 && p_unit < kModelUnitCount ? s_metres[p_unit] : 1.0;
}

float modelImportFactor(const ModelLoadOptions& p_options) {
  // Feet (5) into a centimetre scene (1) give 0.3048 / 0.01, about 30.48.
  const float ratio = float(modelUnitSize(p_options.importUnits) / modelUnitSize(p_options.sceneUnits));
  return ratio * p_options.scale;
}

}  // namespace orvo
