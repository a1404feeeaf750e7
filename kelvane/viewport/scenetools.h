// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene tools' registration: the area-selection tools (SASM, SASE, LAPS, LAPL) and the
// light controller (LCON, without a light) become codes the factory makes; a selected light
// offers its light controller and a selected camera its camera, focus and centre tools; a
// selected texture project makes its paint-selection tools through the factory.
// Idempotent; called before the first tool bar is made.
#pragma once

namespace orvo {

void registerSceneTools();

}  // namespace orvo
