// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Gives the material surfaces the project facts they ask for: channel defaults, normal-map
// handedness and the workflow of the current texture project, and texture reload events.
#pragma once

namespace orvo {

void installMaterialSurfaceHooks();

}  // namespace orvo
