// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The light record's fields by name, in the order the light files and the scene tools list
// them: "brightness", "color" (3), "useTemperature", "temperature", "type", "spotAngle",
// "spotSharpness", "spotVignette", "shape", "lengthX", "lengthY", "size", "castShadows",
// "twoSided", "normalizeBrightness", "visibleShape", "lensFlare", "lensFlareStrength",
// "gelTiling", "transform" (16). The gel texture is a resource, not a field.
#pragma once

#include <vector>

#include "core/recordfield.h"

namespace orvo {

// Offsets into a Light. Made once; any thread.
const std::vector<RecordField>& lightFields();

}  // namespace orvo
