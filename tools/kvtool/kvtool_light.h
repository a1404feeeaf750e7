// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Lights described in JSON, as kvtool light and the material context read them: an array of
// objects whose keys are the Light field names ("transform": 16 numbers row by row, "color": 3).
#pragma once

#include <vector>

#include "core/smartreference.h"

struct cJSON;

namespace orvo {
class Light;
}

namespace kvtool {

// Appends the array's lights in order; false (reported) on an entry that is not an object, an
// unknown key or a value of the wrong kind. Gel textures need the GPU session to be open.
bool readLightArray(const cJSON* p_array, std::vector<orvo::SmartReference<orvo::Light>>& r_lights);

}  // namespace kvtool
