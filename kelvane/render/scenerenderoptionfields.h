// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The render options' fields by name: the camera block's and the settings' ("fieldOfView",
// "rayTracing", "viewMode", ...), the nested records' as "denoise.X", "upscaler.X",
// "componentView.X" and "componentView.lightingFlags[I].albedo|scatter|refraction". The
// aperture is a resource, not a field.
#pragma once

#include <vector>

#include "core/recordfield.h"

namespace orvo {

// Offsets into a SceneRenderOptions. Made once; any thread.
const std::vector<RecordField>& sceneRenderOptionFields();

}  // namespace orvo
