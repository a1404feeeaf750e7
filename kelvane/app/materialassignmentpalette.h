// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Gives material assignment by drag and drop the Materials window's palette (the object route of
// a drop): the dragged material, or a dropped file imported into the palette, applied to the
// object under the cursor. Installed by the editor; p_install false takes it away again.
#pragma once

namespace orvo {

void installMaterialAssignmentPalette(bool p_install);

}  // namespace orvo
