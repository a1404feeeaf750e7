// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The Materials window ("material") and its palette as the bindings reach them; null while the
// editor has no such window (tools without the window set).
#pragma once

namespace orvo {

class MaterialPalette;
class MaterialWindow;

MaterialWindow* pythonMaterialWindow();
MaterialPalette* pythonMaterialPalette();

}  // namespace orvo
